// The changes of TEngineTable: append, edit, post, cancel and delete.
#include "engine/EngineTable.h"
#include "engine/blob/blob_file.h"
#include "engine/errors/database_error.h"
#include "engine/open_table.h"

namespace kestrel::engine {

// Carries a record change from start to store. Append fills the buffer with a fresh record, Edit
// locks and rereads the stored one, and Post then writes the buffer or Cancel drops it. The paths
// back to Browse release the blobs, clear edit_record and modified_ and show a settled record
// before SetState, and notify the views last. Append first settles a pending change through
// CheckBrowseMode, because it overwrites the buffer.
void TEngineTable::Append() {
  RequireOpen();
  CheckBrowseMode();
  RequireWritable();
  open_->file.InitRecordBuffer(open_->buffer.data());
  modified_ = false;
  bof_ = false;
  eof_ = true;
  SetState(TTableState::Insert);
  NotifyDataSetChanged();
}

void TEngineTable::Edit() {
  if (state_ == TTableState::Edit || state_ == TTableState::Insert) return;
  RequireOpen();
  RequireWritable();
  if (IsEmpty()) {
    Append();
    return;
  }
  TCursor& cursor = *open_->cursor;
  // Locks the record and reads it again, so the edit starts from what is stored now.
  cursor.Current(true);
  ShowCursorRecord();
  // Post writes to this number and Cancel unlocks by it, wherever the cursor stands by then.
  open_->edit_record = cursor.RecordNumber();
  modified_ = false;
  SetState(TTableState::Edit);
}

void TEngineTable::Post() {
  RequireOpen();
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) Fail(kMsgNotEditing);
  NotifyAboutToPost();
  TDataFile& file = open_->file;
  uint8_t* buffer = open_->buffer.data();
  uint8_t value[256];
  // Runs before anything is stored: a null required field throws here with the state still Edit or
  // Insert, so the caller can fill it and post again.
  for (const TFieldDef& def : file.FieldDefs()) {
    if (def.required && !file.GetField(def, buffer, value)) {
      FailPlain(FormatMessage(kMsgFieldRequired, {def.name}));
    }
  }
  uint32_t n;
  if (state_ == TTableState::Insert) {
    file.InsertRecord(buffer);
    n = file.CurrentRecord();
  } else {
    n = open_->edit_record;
    file.SetCurrentRecord(n);
    file.UpdateRecord(buffer, true);
  }
  // A failing insert or update throws past this line and is not counted.
  ++own_changes_;
  // Must follow the write, since the memos of the buffer live in these open blobs.
  ReleaseBlobs();
  open_->edit_record = 0;
  modified_ = false;
  open_->filters->AfterPost(n);
  SettleOnRecord();
  SetState(TTableState::Browse);
  NotifyDataSetChanged();
}

void TEngineTable::Cancel() {
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) return;
  ReleaseBlobs();
  // Needs the number before it is reset to 0; Insert has no stored record to unlock.
  if (state_ == TTableState::Edit) open_->file.UnlockRecord(open_->edit_record);
  open_->edit_record = 0;
  modified_ = false;
  Shown(false, false);
  SetState(TTableState::Browse);
  NotifyDataSetChanged();
}

void TEngineTable::Delete() {
  RequireOpen();
  if (state_ == TTableState::Insert) {
    Cancel();
    return;
  }
  if (IsEmpty()) Fail(kMsgDataSetEmpty);
  RequireWritable();
  TDataFile& file = open_->file;
  TCursor& cursor = *open_->cursor;
  ReleaseBlobs();
  // Taken before the delete, because the unlock and AfterDelete still need it afterwards.
  const uint32_t n = cursor.RecordNumber();
  file.SetCurrentRecord(n);
  file.DeleteRecord();
  ++own_changes_;
  if (state_ == TTableState::Edit) file.UnlockRecord(n);
  open_->edit_record = 0;
  modified_ = false;
  open_->filters->AfterDelete(n);
  SettleOnRecord();
  SetState(TTableState::Browse);
  NotifyDataSetChanged();
}

void TEngineTable::ReleaseBlobs() {
  // Streams let go first, before the blobs they work on are released.
  for (TBlobStream* stream : streams_) stream->Detach();
  streams_.clear();
  if (!open_) return;
  if (TBlobFile* blobs = open_->file.BlobFile()) blobs->ReleaseAllBlobs();
}

void TEngineTable::DropLocateClone() {
  if (!open_) return;
  open_->locate_clone.reset();
  open_->locate_fields.clear();
}

}  // namespace kestrel::engine
