// The moves of TEngineTable: first, last, next, prior, to an ordinal, and
// refresh, with the cracks and the record shown.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/open_table.h"

namespace kestrel::engine {

void TEngineTable::CheckBrowseMode() {
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) return;
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

void TEngineTable::ShowCursorRecord() {
  std::vector<uint8_t>& buffer = open_->buffer;
  const TCursor& cursor = *open_->cursor;
  if (cursor.OnRecord()) {
    std::memcpy(buffer.data(), cursor.Record(), buffer.size());
  } else {
    std::fill(buffer.begin(), buffer.end(), 0);
  }
}

void TEngineTable::Shown(bool bof, bool eof) {
  const bool empty = !open_->cursor->OnRecord();
  bof_ = bof || empty;
  eof_ = eof || empty;
  ShowCursorRecord();
}

void TEngineTable::SettleOnRecord() {
  TCursor& cursor = *open_->cursor;
  if (!cursor.OnRecord()) {
    // Ran off the end (a deleted last record, a hidden one): the last
    // visible record; from the start: the first.
    if (cursor.Eof()) {
      cursor.Prior();
    } else {
      cursor.Next();
    }
  }
  Shown(false, false);
}

void TEngineTable::DoFirst() {
  TCursor& cursor = *open_->cursor;
  cursor.First();
  cursor.Next();
  Shown(true, false);
}

void TEngineTable::DoLast() {
  TCursor& cursor = *open_->cursor;
  cursor.Last();
  cursor.Prior();
  Shown(false, true);
}

void TEngineTable::First() {
  RequireOpen();
  CheckBrowseMode();
  DoFirst();
  NotifyDataSetChanged();
}

void TEngineTable::Last() {
  RequireOpen();
  CheckBrowseMode();
  DoLast();
  NotifyDataSetChanged();
}

void TEngineTable::Next() {
  RequireOpen();
  CheckBrowseMode();
  TCursor& cursor = *open_->cursor;
  if (cursor.Next() == 0) {
    Shown(false, false);
    NotifyRecordMoved();
    return;
  }
  // Past the last record: stay on it with Eof set.
  cursor.Prior();
  Shown(bof_, true);
}

void TEngineTable::Prior() {
  RequireOpen();
  CheckBrowseMode();
  TCursor& cursor = *open_->cursor;
  if (cursor.Prior() == 0) {
    Shown(false, false);
    NotifyRecordMoved();
    return;
  }
  cursor.Next();
  Shown(true, eof_);
}

bool TEngineTable::IsEmpty() const { return !open_ || !open_->cursor->OnRecord(); }

uint32_t TEngineTable::RecordCount() const { return open_ ? open_->cursor->RecordCount() : 0; }

uint32_t TEngineTable::RecNo() const {
  if (!open_ || state_ == TTableState::Insert) return 0;
  return open_->cursor->Position();
}

void TEngineTable::SetRecNo(uint32_t position) {
  RequireOpen();
  CheckBrowseMode();
  open_->cursor->GoToOrdinal(position);
  SettleOnRecord();
  NotifyDataSetChanged();
}

void TEngineTable::Refresh() {
  RequireOpen();
  CheckBrowseMode();
  open_->cursor->Refresh();
  // Other users' records are judged again.
  if (open_->expression_filter != 0 || open_->test_filter != 0) open_->filters->Rebuild();
  SettleOnRecord();
  NotifyDataSetChanged();
}

}  // namespace kestrel::engine
