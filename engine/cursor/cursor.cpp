/*
 * Walks a table's records in the order of an index or by record number, optionally limited by a
 * key range and a filter, and keeps a copy of the current record. An indexed move first settles
 * the tree position on a visible key, and Land then reads its record; physical moves step through
 * a bitmap instead. Off a record the cursor stands on a crack, told by bof_ and eof_, both set
 * when nothing is visible. Work on the file runs inside a TOperation, and reads that run into
 * another user's change are tried again.
 */
#include "engine/cursor/cursor.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <utility>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/access/restart.h"
#include "engine/data/record_cache.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

// Operations nest, as public methods call one another. Just the outermost one renews a stale
// bitmap, and the depth is raised first so that the rebuild already counts as inside it.
TCursor::TOperation::TOperation(TCursor& cursor) : cursor_(cursor) {
  if (cursor_.operation_depth_++ == 0) cursor_.EnsureLiveBitmap();
}

// Inner scopes only count down; the outermost tells the file that the operation is over. Nothing
// may escape from a destructor, hence the catch.
TCursor::TOperation::~TOperation() {
  if (--cursor_.operation_depth_ > 0) return;
  // As the protocol's own guards do at the end of a scope: an unlock refused
  // here is given up with the handle at close.
  try {
    cursor_.file_.EndCursorOperation();
  } catch (const EEngineError&) {
  }
}

// The listener is set before the first read, so a change found while the index is being selected
// already reaches this cursor.
TCursor::TCursor(TDataFile& file) : file_(file), record_(file.RecordBufferLength()) {
  file_.SetPositionListener(this);
  SelectIndex(file_.IndexFile().NoPrimary() ? kPhysicalOrder : kPrimarySlot);
}

// The reference is taken before the pointer is moved; moving it leaves the table object where it
// is, so file_ stays valid.
TCursor::TCursor(std::unique_ptr<TDataFile> file) : TCursor(*file) { owned_file_ = std::move(file); }

// Runs while an owned file still exists, since members are destroyed after this body. The file
// must not call back into a cursor that is gone.
TCursor::~TCursor() {
  position_.Clear();
  file_.SetPositionListener(nullptr);
}

// ---------------------------------------------------------------------------
// Index

TIndexTree& TCursor::Tree() const { return file_.IndexFile().Tree(slot_); }

TKeyOrder TCursor::Order() const { return file_.IndexFile().KeyOrder(slot_); }

// Physical order has no key builder, so callers have to rule it out first.
const TKeyBuilder& TCursor::Keys() const {
  assert(!PhysicalOrder());
  return file_.IndexFile().KeyBuilder(slot_);
}

// In physical order the "key" is the 32-bit record number, which gives bookmarks their size of 4
// bytes.
uint16_t TCursor::KeyLength() const { return PhysicalOrder() ? 4 : Keys().KeyLength(); }

void TCursor::BuildKey(const uint8_t* record, uint8_t* key) const {
  file_.IndexFile().BuildKey(slot_, record, key);
}

// Borrows the index file's own selection to turn the name into a slot and puts it back in either
// case. SelectIndex then makes the switch from an unchanged state, and an unknown name leaves the
// cursor as it was.
void TCursor::SelectIndexByName(const std::string& name) {
  TIndexFile& index = file_.IndexFile();
  const int before = index.SelectedIndex();
  try {
    index.SelectIndexByName(name);
  } catch (const EEngineError&) {
    index.SelectIndex(before);
    throw;
  }
  const int slot = index.SelectedIndex();
  index.SelectIndex(before);
  SelectIndex(slot);
}

void TCursor::SelectIndex(int slot) {
  TIndexFile& index = file_.IndexFile();
  // Without a primary index, asking for it means physical order.
  if (slot == kPrimarySlot && index.NoPrimary()) slot = kPhysicalOrder;
  if (slot != kPhysicalOrder && (slot < 0 || slot > index.SecondaryCount())) {
    index.SelectIndex(slot);  // raises 10022 and keeps the selection
  }
  TOperation operation(*this);
  // Both facts are read before the switch, which clears the position and the range they depend on.
  const bool on_record = OnRecord();
  const bool had_range = range_.has_value();
  index.SelectIndex(slot);
  position_.Clear();
  slot_ = slot;
  // The range consists of keys of the old index, and the remembered ordinals count that index's
  // keys, so neither carries over.
  range_.reset();
  ordinal_generation_.reset();
  if (PhysicalOrder()) {
    if (passes_) {
      RebuildFilterBitmap();
    } else {
      BuildLiveBitmap();
    }
  } else if (passes_) {
    // A filter bitmap goes by record number and so suits any order. It needs rebuilding only if it
    // was limited to the range just dropped.
    if (had_range) RebuildFilterBitmap();
  } else {
    // Index order without a filter shows every key, so no bitmap is kept.
    bitmap_.reset();
  }
  // Finds the record again in the new order from the copy in the buffer.
  KeepCurrentRecord(on_record);
}

// ---------------------------------------------------------------------------
// Range checks

bool TCursor::BelowStart(const uint8_t* key) const {
  // Without a range nothing lies below its start, and likewise nothing above its end.
  return range_ && Order().Compare(key, range_->start.data()) < 0;
}

bool TCursor::AboveEnd(const uint8_t* key) const {
  return range_ && Order().Compare(key, range_->end.data()) > 0;
}

// Judges a record rather than a key, for AfterPost, where the record's new key has not been looked
// up yet.
bool TCursor::RecordInRange(const uint8_t* record) const {
  if (!range_ || PhysicalOrder()) return true;
  std::vector<uint8_t> key(KeyLength());
  BuildKey(record, key.data());
  return !BelowStart(key.data()) && !AboveEnd(key.data());
}

// ---------------------------------------------------------------------------
// Cracks and landing

void TCursor::SetCracks(bool bof, bool eof) {
  // Standing on a crack goes with having no tree position, so the flags and the position change
  // together.
  bof_ = bof;
  eof_ = eof;
  position_.Clear();
}

// With nothing visible both cracks are set, which lets a later move in either direction look
// again.
void TCursor::ToBof() { SetCracks(true, CountVisible() == 0); }

void TCursor::ToEof() { SetCracks(CountVisible() == 0, true); }

// Goes on from the present key to the first one inside the range whose record is visible. With a
// range of 10 to 20, the keys 5, 12, 15, 25 and 12 hidden, it steps from 5 to 15. A key past the
// end stops the walk, as later ones are greater still. On failure the position is cleared.
bool TCursor::SettleForward() {
  TIndexTree& tree = Tree();
  for (bool on = position_.OnKey(); on; on = tree.Next(position_)) {
    if (AboveEnd(position_.Key())) break;
    if (!BelowStart(position_.Key()) && Visible(position_.RecordNumber())) return true;
  }
  position_.Clear();
  return false;
}

// The mirror image: keys above the end are stepped over and the first one below the start ends the
// walk.
bool TCursor::SettleBackward() {
  TIndexTree& tree = Tree();
  for (bool on = position_.OnKey(); on; on = tree.Prior(position_)) {
    if (BelowStart(position_.Key())) break;
    if (!AboveEnd(position_.Key()) && Visible(position_.RecordNumber())) return true;
  }
  position_.Clear();
  return false;
}

// Reads several records at once only for a sequential run. After record 7, going forward to 8 or
// backward to 6 is a run, while 9 is read alone. The very first read has no predecessor and is not
// taken for a run.
uint32_t TCursor::ReadAheadFor(uint32_t n, TDirection direction) const {
  if (last_read_ == 0) return 1;
  const bool forward_run = direction == TDirection::kForward && n == last_read_ + 1;
  const bool backward_run = direction == TDirection::kBackward && n + 1 == last_read_;
  return forward_run || backward_run ? kReadAhead : 1;
}

// False means the record could not be had because the table changed, and the caller tries again.
// True with `live` off means a freed slot; buffer and record number then keep the last live
// record, which AfterDelete depends on.
bool TCursor::ReadRecord(uint32_t n, TDirection direction, bool* live) {
  const TReadDirection read =
      direction == TDirection::kForward ? TReadDirection::Forward : TReadDirection::Backward;
  TRecordCache::TPin pin = file_.GetRecord(n, read, ReadAheadFor(n, direction));
  if (!pin) return false;
  last_read_ = n;
  *live = TDataFile::IsLive(pin.Data());
  if (*live) {
    std::memcpy(record_.data(), pin.Data(), record_.size());
    record_number_ = n;
    file_.SetCurrentRecord(n);
  }
  return true;
}

// The last step of an indexed move: reads the record of the settled key and leaves both cracks. An
// empty result from the lambda asks for another round, a value ends it.
bool TCursor::Land(TDirection direction, bool walking) {
  return RepeatUntilComplete([&]() -> std::optional<bool> {
    if (!position_.OnKey()) return false;
    bool live = false;
    // Asked before the read, which brings the record into the cache and would hide the miss.
    const bool missed = walking && !file_.RecordCached(position_.RecordNumber());
    if (ReadRecord(position_.RecordNumber(), direction, &live)) {
      // A key whose record is not live: the index and the data disagree.
      if (!live) file_.Fail(kErrRecordNotFound);
      bof_ = eof_ = false;
      if (missed) ReadLeafAhead(direction);
      return true;
    }
    // Another user changed the table: the key is searched again.
    TIndexTree& tree = Tree();
    // Copied first, because the seek overwrites the position that the key belongs to.
    std::vector<uint8_t> key(position_.Key(), position_.Key() + KeyLength());
    // If the record has gone meanwhile, the search goes on in the direction of the move, so the
    // cursor does not turn back.
    if (direction == TDirection::kForward) {
      tree.SeekAtLeast(position_, key.data(), key.size());
      if (!SettleForward()) return false;
    } else {
      tree.SeekAtMost(position_, key.data(), key.size());
      if (!SettleBackward()) return false;
    }
    return std::nullopt;
  });
}

// Fetches the records of the next keys on the same leaf. Neighbours in an index are seldom
// neighbours in the data file, so the run detection in ReadAheadFor does not help there.
void TCursor::ReadLeafAhead(TDirection direction) {
  // Only while the miss's read access is held: shared, not strict.
  if (file_.StrictChangeDetection() || !file_.Protocol().ReadHeld()) return;
  ahead_.clear();
  position_.LeafNeighbours(direction == TDirection::kForward, kLeafReadAhead, &ahead_);
  file_.PrefetchRecords(ahead_);
}

// Only places the tree position; the record is read when Land is called.
bool TCursor::PlaceFirst() {
  TIndexTree& tree = Tree();
  if (range_) {
    tree.SeekAtLeast(position_, range_->start.data(), range_->start.size());
  } else {
    tree.First(position_);
  }
  return SettleForward();
}

// Starts from the last key not above the range's end, so SettleBackward need not walk through the
// keys beyond it.
bool TCursor::PlaceLast() {
  TIndexTree& tree = Tree();
  if (range_) {
    tree.SeekAtMost(position_, range_->end.data(), range_->end.size());
  } else {
    tree.Last(position_);
  }
  return SettleBackward();
}

bool TCursor::LandPhysicalAtLeast(uint32_t n) {
  // NextSet looks beyond n, so n itself is tested first. It gives 0 when nothing follows, which
  // PhysicalLand answers with false.
  return PhysicalLand(Visible(n) ? n : bitmap_->NextSet(n), TDirection::kForward);
}

// Lands on the first visible record at or after the key, or at the end crack. With a range of 10
// to 20, key 3 is searched from 10, and key 25 ends at the crack.
void TCursor::PlaceNearest(const uint8_t* key) {
  const uint8_t* from = range_ && Order().Compare(key, range_->start.data()) < 0 ? range_->start.data() : key;
  Tree().SeekAtLeast(position_, from, KeyLength());
  if (!SettleForward() || !Land(TDirection::kForward)) ToEof();
}

// Called after index, range or filter changed. If the old record is no longer visible, the next
// visible one takes its place; a cursor that was on no record goes to the start.
void TCursor::KeepCurrentRecord(bool on_record) {
  if (!on_record || record_number_ == 0) {
    First();
    return;
  }
  if (PhysicalOrder()) {
    if (!LandPhysicalAtLeast(record_number_)) ToEof();
    return;
  }
  std::vector<uint8_t> key(KeyLength());
  // The key comes from the buffered copy, which stays usable after the tree position has been
  // cleared.
  BuildKey(record_.data(), key.data());
  PlaceNearest(key.data());
}

// ---------------------------------------------------------------------------
// Moves

void TCursor::First() {
  // Stops at the crack before the first record, not on it: the next Next() lands there. The search
  // only finds out whether anything is visible, so that eof_ can be set as well for an empty view.
  TOperation operation(*this);
  const bool any = PhysicalOrder() ? bitmap_->NextSet(0) != 0 : PlaceFirst();
  SetCracks(true, !any);
}

void TCursor::Last() {
  TOperation operation(*this);
  // PriorSet looks below its argument, so the start is one past the highest number, or the last
  // record would be missed.
  const bool any = PhysicalOrder() ? bitmap_->PriorSet(bitmap_->Highest() + 1) != 0 : PlaceLast();
  SetCracks(!any, true);
}

int TCursor::Next() { return MoveBy(1); }

int TCursor::Prior() { return MoveBy(-1); }

// Returns 0 on a record, otherwise the code of the crack it ran into. A move of 0 just reports the
// present state.
int TCursor::MoveBy(int64_t n) {
  TOperation operation(*this);
  if (n == 0) return Current();
  const TDirection direction = n > 0 ? TDirection::kForward : TDirection::kBackward;
  int64_t steps = n > 0 ? n : -n;
  if (PhysicalOrder()) return PhysicalStep(direction, steps);
  const bool forward = direction == TDirection::kForward;
  const int off_code = forward ? kErrEndOfFile : kErrBeginningOfFile;
  if (!OnRecord()) {
    // Nothing lies beyond the crack a move leaves from; from the other crack
    // (or both) the first (last) visible key is the first step.
    if (forward ? eof_ && !bof_ : bof_ && !eof_) return off_code;
    if (!(forward ? PlaceFirst() : PlaceLast())) {
      SetCracks(true, true);
      return off_code;
    }
    // Placing on the first key is itself a step: moving by 3 from the start crack leaves two more
    // to go.
    --steps;
  }
  if (steps > 0 && !UsesBitmap()) {
    // Without hidden keys a move is one descent to the target ordinal.
    const int64_t target = static_cast<int64_t>(position_.Ordinal()) + (forward ? steps : -steps);
    if (target < FirstOrdinal() || target > LastOrdinal() ||
        !Tree().GoToOrdinal(position_, static_cast<uint32_t>(target))) {
      forward ? ToEof() : ToBof();
      return off_code;
    }
    steps = 0;
  }
  TIndexTree& tree = Tree();
  // With a bitmap some keys are hidden and ordinals count those too, so each step has to be walked
  // and settled by itself.
  for (; steps > 0; --steps) {
    const bool stepped = forward ? tree.Next(position_) : tree.Prior(position_);
    if (!stepped || !(forward ? SettleForward() : SettleBackward())) {
      forward ? ToEof() : ToBof();
      return off_code;
    }
  }
  if (!Land(direction, true)) {
    forward ? ToEof() : ToBof();
    return off_code;
  }
  return 0;
}

// With both cracks set the answer is the beginning of the file.
int TCursor::Current(bool lock) {
  if (bof_) return kErrBeginningOfFile;
  if (eof_) return kErrEndOfFile;
  if (!lock) return 0;
  TOperation operation(*this);
  const uint32_t n = record_number_;
  // Locked before it is read again, so that the buffer holds the record as it stands under the
  // lock.
  file_.LockRecord(n);
  bool live = false;
  try {
    while (!ReadRecord(n, TDirection::kForward, &live)) {
    }
    if (!live) file_.Fail(kErrRecordNotFound);
  } catch (const EEngineError&) {
    // A record that turns out to be deleted or unreadable must not stay locked when the error
    // leaves.
    file_.UnlockRecord(n);
    throw;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Physical order

bool TCursor::PhysicalLand(uint32_t n, TDirection direction) {
  // Record number 0 means there is no candidate left; numbering starts at 1.
  while (n != 0) {
    bool live = false;
    if (!ReadRecord(n, direction, &live)) {
      // The failed read may have marked the bitmap stale. After the renewal n is tried again if it
      // is still visible, otherwise its neighbour in the direction of travel.
      EnsureLiveBitmap();
      if (!Visible(n)) n = direction == TDirection::kForward ? bitmap_->NextSet(n) : bitmap_->PriorSet(n);
      continue;
    }
    if (live) {
      bof_ = eof_ = false;
      return true;
    }
    // A slot freed since the bitmap was made.
    bitmap_->Set(n, false);
    n = direction == TDirection::kForward ? bitmap_->NextSet(n) : bitmap_->PriorSet(n);
  }
  return false;
}

// Steps are counted on the bitmap alone; only the target record is read.
int TCursor::PhysicalStep(TDirection direction, int64_t steps) {
  const bool forward = direction == TDirection::kForward;
  const int off_code = forward ? kErrEndOfFile : kErrBeginningOfFile;
  // Starting at 0 makes record 1 the first candidate going forward from the start crack.
  uint32_t n = 0;
  if (OnRecord()) {
    n = record_number_;
  } else if (forward ? eof_ && !bof_ : bof_ && !eof_) {
    return off_code;
  } else if (!forward) {
    n = bitmap_->Highest() + 1;
  }
  for (; steps > 0 && (n = forward ? bitmap_->NextSet(n) : bitmap_->PriorSet(n)) != 0; --steps) {
  }
  if (n == 0 || !PhysicalLand(n, direction)) {
    // Counted after the attempt, since PhysicalLand may have cleared the last bits.
    if (bitmap_->Count() == 0) {
      SetCracks(true, true);
    } else {
      forward ? ToEof() : ToBof();
    }
    return off_code;
  }
  return 0;
}

void TCursor::EnsureLiveBitmap() {
  if (!live_bitmap_stale_) return;
  // Cleared before the rebuild, so a change found while rebuilding can raise it again.
  live_bitmap_stale_ = false;
  if (!PhysicalOrder()) return;
  if (passes_) {
    RebuildFilterBitmap();
  } else {
    BuildLiveBitmap();
  }
}

void TCursor::BuildLiveBitmap() {
  // Each round starts with a new bitmap and a fresh look at the header: after a change by another
  // user, records already visited may have been freed and new ones added.
  bitmap_ = RepeatUntilComplete([&]() -> std::optional<TRecordBitmap> {
    live_bitmap_stale_ = false;
    const uint32_t highest = file_.Header().NextRecordNumber() - 1;
    TRecordBitmap bitmap(highest);
    for (uint32_t n = 1; n <= highest; ++n) {
      TRecordCache::TPin pin = file_.GetRecord(n, TReadDirection::Forward, kReadAhead);
      if (!pin) return std::nullopt;
      if (TDataFile::IsLive(pin.Data())) bitmap.Set(n, true);
    }
    return bitmap;
  });
}

// In physical order it tests each live record. In index order it walks just the keys of the range,
// so records outside it stay unmarked; that is why a change of range under a filter calls for a
// rebuild.
void TCursor::RebuildFilterBitmap() {
  bitmap_ = RepeatUntilComplete([&]() -> std::optional<TRecordBitmap> {
    live_bitmap_stale_ = false;
    TRecordBitmap bitmap(file_.Header().NextRecordNumber() - 1);
    if (PhysicalOrder()) {
      for (uint32_t n = 1; n <= bitmap.Highest(); ++n) {
        TRecordCache::TPin pin = file_.GetRecord(n, TReadDirection::Forward, kReadAhead);
        if (!pin) return std::nullopt;
        if (TDataFile::IsLive(pin.Data()) && passes_(pin.Data())) bitmap.Set(n, true);
      }
      return bitmap;
    }
    // A position of its own, so that the cursor's place is not disturbed by the walk.
    TTreePosition walk;
    TIndexTree& tree = Tree();
    bool on = range_ ? tree.SeekAtLeast(walk, range_->start.data(), range_->start.size()) : tree.First(walk);
    for (; on && !AboveEnd(walk.Key()); on = tree.Next(walk)) {
      TRecordCache::TPin pin = file_.GetRecord(walk.RecordNumber());
      if (!pin) return std::nullopt;
      if (TDataFile::IsLive(pin.Data()) && passes_(pin.Data())) bitmap.Set(walk.RecordNumber(), true);
    }
    return bitmap;
  });
}

// ---------------------------------------------------------------------------
// Search

bool TCursor::FindRecord(const uint8_t* search_record, size_t field_count, size_t partial_length,
                         bool nearest) {
  if (PhysicalOrder()) file_.Fail(kErrIndexName);
  std::vector<uint8_t> key(KeyLength());
  BuildKey(search_record, key.data());
  return FindKey(key.data(), field_count, partial_length, nearest);
}

// Has two modes. A complete key without `nearest` is looked up exactly; otherwise the cursor goes
// to the first visible record at or after the given prefix. The result tells whether the key
// matched, while the cursor moves in either case.
bool TCursor::FindKey(const uint8_t* key, size_t field_count, size_t partial_length, bool nearest) {
  if (PhysicalOrder()) file_.Fail(kErrIndexName);
  TOperation operation(*this);
  const TKeyBuilder& keys = Keys();
  const size_t parts = keys.Layout().part_count;
  const size_t fields = std::min(field_count, parts);
  // A partial length applies to the part after the complete ones; when every part is given there
  // is none, so 0 is passed.
  const size_t significant = keys.PrefixLength(fields, fields < parts ? partial_length : 0);
  const size_t length = KeyLength();
  TKeyOrder order = Order();
  TIndexTree& tree = Tree();

  if (significant >= length && !nearest) {
    if (BelowStart(key)) {
      ToBof();
      return false;
    }
    if (AboveEnd(key)) {
      ToEof();
      return false;
    }
    // Searching 20 among the keys 10 and 30 lands on 10 and returns false; searching 30 lands on
    // it and returns true. With nothing at or before the key, the cursor goes to the start crack.
    tree.SeekAtMost(position_, key, length);
    if (!SettleBackward() || !Land(TDirection::kBackward)) {
      ToBof();
      return false;
    }
    // Compared after landing, since Land may have moved on to another key if the table changed.
    return order.Compare(position_.Key(), key) == 0;
  }
  // Works on a copy, because the bytes behind the significant prefix are replaced: whatever the
  // caller left there must not steer the search.
  std::vector<uint8_t> search(key, key + length);
  keys.FillAfter(search.data(), significant, false);
  PlaceNearest(search.data());
  return OnRecord() && order.ComparePrefix(position_.Key(), search.data(), significant) == 0;
}

// Empty when the cursor is on no record. It depends on the order in use: a record number in
// physical order, the whole key otherwise.
std::vector<uint8_t> TCursor::Bookmark() const {
  if (!OnRecord()) return {};
  if (PhysicalOrder()) {
    std::vector<uint8_t> bookmark(4);
    base::PutLE32(bookmark.data(), record_number_);
    return bookmark;
  }
  return std::vector<uint8_t>(position_.Key(), position_.Key() + KeyLength());
}

void TCursor::GoToBookmark(const std::vector<uint8_t>& bookmark) {
  // Also turns away the empty bookmark taken off a record, as no order has a key length of 0.
  if (bookmark.size() != KeyLength()) file_.Fail(kErrRecordNotFound);
  TOperation operation(*this);
  if (PhysicalOrder()) {
    if (!LandPhysicalAtLeast(base::GetLE32(bookmark.data()))) ToEof();
    return;
  }
  // If the bookmarked record is gone or hidden, the next visible one is taken.
  PlaceNearest(bookmark.data());
}

// ---------------------------------------------------------------------------
// Ranges, ordinals, counts

void TCursor::SetRange(const uint8_t* start, const uint8_t* end) {
  // A range consists of keys and so needs an index. Both ends belong to it and must be whole keys,
  // as KeyLength() bytes are copied from each.
  if (PhysicalOrder()) file_.Fail(kErrIndexName);
  TOperation operation(*this);
  const bool on_record = OnRecord();
  range_ =
      TRange{std::vector<uint8_t>(start, start + KeyLength()), std::vector<uint8_t>(end, end + KeyLength())};
  ordinal_generation_.reset();
  // The filter bitmap marks only records inside the range. It must be renewed before the cursor is
  // placed, because settling consults it.
  if (passes_) RebuildFilterBitmap();
  KeepCurrentRecord(on_record);
}

void TCursor::CancelRange() {
  if (!range_) return;
  TOperation operation(*this);
  const bool on_record = OnRecord();
  range_.reset();
  ordinal_generation_.reset();
  if (passes_) RebuildFilterBitmap();
  KeepCurrentRecord(on_record);
}

// Turns the range into tree ordinals and keeps them until the page cache's generation moves. Of 10
// keys with 3 below the start and 7 up to the end, the range covers ordinals 4 to 7.
void TCursor::ComputeRangeOrdinals() {
  TIndexTree& tree = Tree();
  const uint64_t generation = tree.Cache().Generation();
  if (ordinal_generation_ == generation) return;
  const uint32_t count = tree.KeyCount();
  if (!range_) {
    first_ordinal_ = count > 0 ? 1 : 0;
    last_ordinal_ = count;
  } else {
    const uint32_t below = tree.CountBelow(range_->start.data(), range_->start.size());
    // A first ordinal of 0 means all keys lie below the start. If the range falls into a gap, with
    // 3 keys below and 3 up to the end, first is 4 and last 3; callers read last < first as empty.
    first_ordinal_ = below < count ? below + 1 : 0;
    last_ordinal_ = tree.CountAtMost(range_->end.data(), range_->end.size());
  }
  // Reading the counts may itself have found another user's change.
  ordinal_generation_ = tree.Cache().Generation();
}

uint32_t TCursor::FirstOrdinal() {
  if (PhysicalOrder()) return 0;
  TOperation operation(*this);
  ComputeRangeOrdinals();
  return first_ordinal_;
}

uint32_t TCursor::LastOrdinal() {
  if (PhysicalOrder()) return 0;
  TOperation operation(*this);
  ComputeRangeOrdinals();
  return last_ordinal_;
}

// In index order n counts from the start of the range: with first ordinal 4, n = 2 goes to tree
// ordinal 5. In physical order n is a record number, and a gap leads to the next visible record.
void TCursor::GoToOrdinal(uint32_t n) {
  TOperation operation(*this);
  if (n == 0) {
    First();
    return;
  }
  if (PhysicalOrder()) {
    if (n > bitmap_->Highest()) {
      ToEof();
    } else if (!LandPhysicalAtLeast(n)) {
      ToEof();
    }
    return;
  }
  const uint32_t first = FirstOrdinal();
  const uint32_t last = LastOrdinal();
  if (first == 0 || last < first || n > last - first + 1 || !Tree().GoToOrdinal(position_, first + n - 1)) {
    ToEof();
    return;
  }
  // The key at that ordinal may be hidden by a filter, so the cursor settles on the next visible
  // one.
  if (!SettleForward() || !Land(TDirection::kForward)) ToEof();
}

uint32_t TCursor::RecordCount() {
  TOperation operation(*this);
  return CountVisible();
}

uint32_t TCursor::CountVisible() {
  // The bitmap already leaves out hidden records; without one each key of the range counts, and
  // the ordinals give the number without a walk.
  if (UsesBitmap()) return bitmap_->Count();
  const uint32_t first = FirstOrdinal();
  const uint32_t last = LastOrdinal();
  return first == 0 || last < first ? 0 : last - first + 1;
}

// Counts from 1, with 0 for a cursor on no record.
uint32_t TCursor::Position() {
  if (!OnRecord()) return 0;
  TOperation operation(*this);
  if (PhysicalOrder()) return bitmap_->CountUpTo(record_number_);
  const uint32_t first = FirstOrdinal();
  // A position taken before a change has an ordinal of its own time: the
  // key is searched again for the ordinal it has now.
  TTreePosition probe;
  Tree().SeekAtLeast(probe, position_.Key(), KeyLength());
  // If no key is left at or after the old one, the place is one past the last.
  const uint32_t ordinal = probe.OnKey() ? probe.Ordinal() : LastOrdinal() + 1;
  // The fresh position is adopted only for the same key; otherwise asking for the place would move
  // the cursor to another record.
  if (probe.OnKey() && Order().Compare(probe.Key(), position_.Key()) == 0) position_ = std::move(probe);
  return ordinal >= first ? ordinal - first + 1 : 0;
}

// ---------------------------------------------------------------------------
// Filters

void TCursor::SetFilter(TRecordTest passes) {
  TOperation operation(*this);
  const bool on_record = OnRecord();
  passes_ = std::move(passes);
  // The test is stored first, since the rebuild calls it for each live record it visits.
  RebuildFilterBitmap();
  KeepCurrentRecord(on_record);
}

void TCursor::SetFilter(TRecordBitmap visible, TRecordTest passes) {
  TOperation operation(*this);
  const bool on_record = OnRecord();
  passes_ = std::move(passes);
  // The caller supplies the finished bitmap, which must already fit the current order and range.
  // The test is still kept, for records posted later and for rebuilds.
  bitmap_ = std::move(visible);
  KeepCurrentRecord(on_record);
}

void TCursor::ClearFilter() {
  if (!passes_) return;
  TOperation operation(*this);
  const bool on_record = OnRecord();
  passes_ = nullptr;
  // Physical order cannot do without a bitmap, so the filtered one is replaced by one of all live
  // records.
  if (PhysicalOrder()) {
    BuildLiveBitmap();
  } else {
    bitmap_.reset();
  }
  KeepCurrentRecord(on_record);
}

// ---------------------------------------------------------------------------
// Repositioning

void TCursor::AfterPost(uint32_t n) {
  // Places the cursor by the posted record's new key. Should the record now fall outside the
  // filter or the range, the next visible one becomes current.
  TOperation operation(*this);
  bool live = false;
  while (!ReadRecord(n, TDirection::kForward, &live)) {
  }
  if (!live) file_.Fail(kErrRecordNotFound);
  // Has to happen before the placing below, which goes by the bitmap: a new record's bit is not
  // set yet, and a changed one may have left the filter.
  if (bitmap_) bitmap_->Set(n, RecordInRange(record_.data()) && (!passes_ || passes_(record_.data())));
  if (PhysicalOrder()) {
    if (!LandPhysicalAtLeast(n)) ToEof();
    return;
  }
  std::vector<uint8_t> key(KeyLength());
  BuildKey(record_.data(), key.data());
  PlaceNearest(key.data());
}

// Moves on to the record after the deleted one. Its bit is cleared first, so the search cannot
// stop there again.
void TCursor::AfterDelete(uint32_t n) {
  TOperation operation(*this);
  if (bitmap_) bitmap_->Set(n, false);
  if (PhysicalOrder()) {
    if (!PhysicalLand(bitmap_->NextSet(n), TDirection::kForward)) ToEof();
    return;
  }
  // The deleted record's key, from the buffer when the cursor stood on it.
  std::vector<uint8_t> key(KeyLength());
  if (record_number_ == n) {
    BuildKey(record_.data(), key.data());
  } else if (position_.OnKey()) {
    // The cursor was on another record than the deleted one, so it stays with the key it has.
    std::memcpy(key.data(), position_.Key(), key.size());
  } else {
    First();
    return;
  }
  PlaceNearest(key.data());
}

void TCursor::Refresh() {
  TOperation operation(*this);
  const bool on_record = OnRecord();
  // Noted before the change check, which may alter the cursor's state.
  const bool bof = bof_;
  file_.ChangeCheck();
  // The operation began before the check, so a bitmap marked stale by it has to be renewed here.
  EnsureLiveBitmap();
  if (on_record) {
    KeepCurrentRecord(true);
  } else if (bof) {
    First();
  } else {
    Last();
  }
}

// ---------------------------------------------------------------------------
// Clone and sync

std::unique_ptr<TCursor> TCursor::Clone() const {
  // The copy gets a table object of its own with the same settings, so the two cursors can move
  // without disturbing each other.
  auto file = std::make_unique<TDataFile>(file_.Session());
  file->SetFileName(file_.FileName());
  file->SetInMemory(file_.InMemory());
  file->SetExclusive(file_.Exclusive());
  file->SetReadOnly(file_.ReadOnly());
  file->SetStrictChangeDetection(file_.StrictChangeDetection());
  file->SetForceBufferFlush(file_.ForceBufferFlush());
  file->SetLockRetryCount(file_.LockRetryCount());
  file->SetLockWaitTime(file_.LockWaitTime());
  // An encrypted table lends its password to the session for the clone's open.
  {
    const TLentPassword password(file_.Session().Passwords(), file_.Header().Password(),
                                 file_.Header().Encrypted());
    file->Open();
  }
  auto clone = std::make_unique<TCursor>(std::move(file));
  // The order matters: selecting an index drops the range, and the filter's bitmap was made for
  // that range, so the filter comes last.
  clone->SelectIndex(slot_);
  if (range_) clone->SetRange(range_->start.data(), range_->end.data());
  if (passes_) clone->SetFilter(*bitmap_, passes_);
  // Selecting the index has left the clone at the start, so only a record or the end crack needs a
  // further move.
  if (OnRecord()) {
    clone->SyncWith(*this);
  } else if (eof_) {
    clone->Last();
  }
  return clone;
}

// Goes to exactly the other cursor's record, never to a nearby one. If this cursor's range or
// filter hides that record, it stays where it was and returns the error code.
int TCursor::SyncWith(const TCursor& other) {
  if (!other.OnRecord()) return kErrRecordNotFound;
  TOperation operation(*this);
  const uint32_t n = other.RecordNumber();
  if (PhysicalOrder()) {
    if (!Visible(n)) return kErrRecordNotFound;
    bool live = false;
    while (!ReadRecord(n, TDirection::kForward, &live)) {
    }
    if (!live) return kErrRecordNotFound;
    bof_ = eof_ = false;
    return 0;
  }
  std::vector<uint8_t> key(KeyLength());
  // The key is built from the other cursor's record with this cursor's index, so the two may use
  // different orders.
  BuildKey(other.Record(), key.data());
  if (BelowStart(key.data()) || AboveEnd(key.data()) || !Visible(n)) return kErrRecordNotFound;
  TTreePosition probe;
  // A separate position is searched first; the cursor's own is replaced only once both key and
  // record number agree.
  if (!Tree().SeekAtLeast(probe, key.data(), key.size()) || Order().Compare(probe.Key(), key.data()) != 0 ||
      probe.RecordNumber() != n) {
    return kErrRecordNotFound;
  }
  position_ = std::move(probe);
  if (!Land(TDirection::kForward)) {
    ToEof();
    return kErrRecordNotFound;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Change check

void TCursor::RememberPosition() {
  // The tree position keeps a copy of its key and finds it again itself
  // after the pages are dropped; in physical order the record number stays.
}

// Only sets the mark and reads nothing: the bitmap is rebuilt by the next outermost operation or
// the next EnsureLiveBitmap. In index order the mark stays off.
void TCursor::RestorePosition() { live_bitmap_stale_ = PhysicalOrder(); }

}  // namespace kestrel::engine
