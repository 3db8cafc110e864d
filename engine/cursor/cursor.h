// TCursor: where an open table handle stands, which index it follows, how it
// moves, finds keys and counts.
//
// The cursor follows one index of the handle's index file (slot 0 primary,
// 1..30 secondary) or, for a table without a primary index and no secondary
// selected, physical record-number order. It stands at the BOF crack, on a
// key (a TTreePosition with its leaf pinned, and the key's ordinal: its
// 1-based rank among all keys of the index) or at the EOF crack; an index or
// range without a visible record has both cracks set. Landing on a key reads
// that record into the cursor's record buffer and makes it the data file's
// current record; at a crack the buffer keeps the record last landed on.
//
//   BOF  --Next (first visible key of the range)------------------> on key
//   EOF  --Prior (last visible key of the range)-----------------> on key
//   on key --Next / Prior / MoveBy (visible keys only)------------> on key
//   on key --Next / MoveBy past the range's end-------------------> EOF
//   on key --Prior / MoveBy before the range's start--------------> BOF
//   any  --First--> BOF        any --Last--> EOF
//   any  --FindKey / GoToOrdinal / GoToBookmark / SyncWith--------> on key | BOF | EOF
//   any  --SelectIndex*, SetRange / CancelRange, SetFilter / ClearFilter,
//          AfterPost, AfterDelete, Refresh (the current record's key
//          searched nearest in the index as it is now)------------> on key | EOF
//   (any state with an empty range: Bof() and Eof() both true)
//
// Invariants:
//   1. On a key, the key lies inside the range and its record's bit is set
//      whenever the visible-record bitmap is in use (a filter is active, or
//      the cursor walks physical order); Record() holds that record.
//   2. The bitmap, when in use, holds exactly the live records that lie in
//      the range and pass the active filter; Count() is the record count.
//   3. Range ordinals are those of the tree as it is now: they are computed
//      again whenever the tree's cache generation has moved.
//   4. Another user's change found by a change check keeps the position:
//      the tree position finds its key again, the physical-order bitmap is
//      rebuilt before the next move, a record read that was cut short by
//      the check is read again from the position found again.
//
// Moves return 0 or the codes 8706 (end of file) / 8705 (beginning of file),
// which are no failures: the table object turns them into Eof and Bof.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/access_protocol.h"
#include "engine/btree/index_tree.h"
#include "engine/cursor/record_bitmap.h"
#include "engine/data/data_file.h"
#include "engine/format/key_builder.h"

namespace kestrel::engine {

class TCursor : public TPositionListener {
 public:
  static constexpr int kPhysicalOrder = TIndexFile::kNoIndex;
  // Records read with one read when a forward or backward walk is seen.
  static constexpr uint32_t kReadAhead = 64;
  // Records of the keys ahead in the leaf read when a move through an index
  // in shared mode misses: they come under the read access of that miss.
  static constexpr size_t kLeafReadAhead = 128;

  // Whether a record passes the active filter.
  using TRecordTest = std::function<bool(const uint8_t* record)>;

  // On the open `file` (which must outlive the cursor), on the primary index
  // (physical order when the table has none), at the BOF crack.
  explicit TCursor(TDataFile& file);
  // As above, owning `file` (the handle of a clone).
  explicit TCursor(std::unique_ptr<TDataFile> file);
  ~TCursor() override;
  TCursor(const TCursor&) = delete;
  TCursor& operator=(const TCursor&) = delete;

  TDataFile& File() const { return file_; }

  // ---- Index
  int Index() const { return slot_; }
  bool PhysicalOrder() const { return slot_ == kPhysicalOrder; }
  // "" = the primary index (physical order without one); other names ignore
  // letter case. Unknown: 10022, nothing changed. Clears the range and keeps
  // the current record (its key searched nearest in the new index).
  void SelectIndexByName(const std::string& name);
  // Slot 0..secondary count, or kPhysicalOrder; 10022 for another number.
  void SelectIndex(int slot);
  // The current index's keys (not in physical order).
  const TKeyBuilder& Keys() const;
  uint16_t KeyLength() const;

  // ---- Position
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool OnRecord() const { return !bof_ && !eof_; }
  // The record buffer (RecordBufferLength bytes) of the record last landed
  // on, and its physical number (0 before the first landing).
  const uint8_t* Record() const { return record_.data(); }
  uint32_t RecordNumber() const { return record_number_; }
  // The key stood on and its ordinal (index order, on a key; else 0).
  const uint8_t* Key() const { return position_.Key(); }
  uint32_t Ordinal() const { return OnRecord() && !PhysicalOrder() ? position_.Ordinal() : 0; }

  // To the BOF / EOF crack (both when the range holds no visible record).
  void First();
  void Last();
  // One visible record forward / back, read into Record(): 0, or 8706 / 8705
  // with the cursor at the EOF / BOF crack. From BOF, Next gives the first
  // record; from EOF, Prior gives the last.
  int Next();
  int Prior();
  // |n| visible records forward (n > 0) or back; hidden keys passed over
  // still count in ordinals. Running off the range sets the crack: 8706 / 8705.
  int MoveBy(int64_t n);
  // The record under the cursor: 0, 8705 at BOF, 8706 at EOF. With `lock`
  // the record is locked (data file record lock) and read again.
  int Current(bool lock = false);

  // ---- Search
  // Places the cursor by `key` (KeyLength() bytes) over its first
  // `field_count` key fields and, when `partial_length` > 0, that many
  // characters of the next one. Over the whole key of the primary or a
  // unique index: exact search (on the equal key, else the last key below)
  // or nearest (on the equal key, else the first above). Over a prefix
  // (fewer fields, a partial length, or any search of a secondary index
  // whose keys end in the record id) always nearest. True when the key
  // stood on equals `key` over the significant bytes and is visible.
  bool FindKey(const uint8_t* key, size_t field_count, size_t partial_length, bool nearest);
  // FindKey with the key built from a search record (a record buffer with
  // the searched values in their fields).
  bool FindRecord(const uint8_t* search_record, size_t field_count, size_t partial_length, bool nearest);

  // A bookmark: the current key, or the 4-byte record number in physical
  // order; empty at a crack. Going to one searches it nearest.
  std::vector<uint8_t> Bookmark() const;
  void GoToBookmark(const std::vector<uint8_t>& bookmark);

  // ---- Ranges (index order only)
  // Keys between `start` and `end` (whole keys, both included); cancelling
  // makes the range the whole index. Either keeps the current record when
  // it is still reachable.
  void SetRange(const uint8_t* start, const uint8_t* end);
  void CancelRange();
  bool HasRange() const { return range_.has_value(); }
  // Ordinal of the first key >= start / last key <= end; 0 when none.
  uint32_t FirstOrdinal();
  uint32_t LastOrdinal();
  // Whether `record` (a record buffer) keys inside the range.
  bool RecordInRange(const uint8_t* record) const;

  // ---- Ordinals and counts
  // To the n-th key of the range (record number n in physical order): 0 ->
  // BOF, beyond the range -> EOF; a hidden key moves on to the next visible.
  void GoToOrdinal(uint32_t n);
  // The records the cursor can visit: the bitmap's set bits while it is in
  // use, else last ordinal - first ordinal + 1.
  uint32_t RecordCount();
  // 1-based: ordinal - first ordinal + 1 (hidden keys counted), the rank
  // among the visible records in physical order; 0 at a crack.
  uint32_t Position();

  // ---- Visible-record bitmap of a filter
  // Switches a filter on with the records that pass it and lie in the range
  // (`visible`), or, without a bitmap, builds one by walking the range with
  // `passes`. `passes` judges records written later. The cursor stays on its
  // record when it passes, else moves to the next visible one.
  void SetFilter(TRecordTest passes);
  void SetFilter(TRecordBitmap visible, TRecordTest passes);
  void ClearFilter();
  bool FilterActive() const { return static_cast<bool>(passes_); }
  // The bitmap while in use (filter or physical order), else null.
  const TRecordBitmap* Bitmap() const { return bitmap_ ? &*bitmap_ : nullptr; }

  // ---- Repositioning after a change of this handle
  // Record n was inserted or updated: its bit follows range and filter, and
  // the cursor lands on it (on the next visible record when it is hidden).
  void AfterPost(uint32_t n);
  // Record n was deleted: its bit is cleared and the cursor lands on the
  // first key above the deleted record's, or at the EOF crack.
  void AfterDelete(uint32_t n);
  // Takes other users' changes and stands on the same key again (the next
  // one when that record is gone).
  void Refresh();

  // ---- Clone and sync
  // A second handle on the same files (same names and modes, read-only when
  // this one is), on the same index, range and filter, on the same record.
  std::unique_ptr<TCursor> Clone() const;
  // Onto the record `other` stands on, by its key in this cursor's index:
  // 0, or 8710 when this cursor cannot reach it (position unchanged).
  int SyncWith(const TCursor& other);

  // TPositionListener: the change check of the data file.
  void RememberPosition() override;
  void RestorePosition() override;

 private:
  // Ends the read access a page or record read took for one operation.
  class TOperation {
   public:
    explicit TOperation(TCursor& cursor);
    ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

   private:
    TCursor& cursor_;
  };
  struct TRange {
    std::vector<uint8_t> start;
    std::vector<uint8_t> end;
  };
  enum class TDirection { kForward, kBackward };

  TIndexTree& Tree() const;
  TKeyOrder Order() const;
  bool UsesBitmap() const { return bitmap_.has_value(); }
  bool Visible(uint32_t n) const { return !bitmap_ || bitmap_->Test(n); }
  bool BelowStart(const uint8_t* key) const;
  bool AboveEnd(const uint8_t* key) const;
  void BuildKey(const uint8_t* record, uint8_t* key) const;

  void SetCracks(bool bof, bool eof);
  void ToBof();
  void ToEof();
  // From the position (on a key or not) forward / back to the nearest
  // visible key inside the range; false when there is none.
  bool SettleForward();
  bool SettleBackward();
  // Reads the record under the position; when a change check cut the read
  // short, finds the position again and settles in `direction` first.
  // `walking`: a move through the index, which reads the next keys' records
  // ahead when the record stood on is not cached.
  bool Land(TDirection direction, bool walking = false);
  void ReadLeafAhead(TDirection direction);
  // Reads record n into the buffer; false when the change check found the
  // table changed. `live` tells whether the record is live.
  bool ReadRecord(uint32_t n, TDirection direction, bool* live);
  uint32_t ReadAheadFor(uint32_t n, TDirection direction) const;

  // Visible records of the range, without an operation scope of its own.
  uint32_t CountVisible();
  bool PlaceFirst();
  bool PlaceLast();
  // Stands on the first visible key at or above `key` (whole key), else EOF.
  void PlaceNearest(const uint8_t* key);
  // After a change of index, range or filter: the current record's key again.
  void KeepCurrentRecord(bool on_record);

  int PhysicalStep(TDirection direction, int64_t steps);
  bool PhysicalLand(uint32_t n, TDirection direction);
  // On the first visible record from n on.
  bool LandPhysicalAtLeast(uint32_t n);
  void EnsureLiveBitmap();
  void BuildLiveBitmap();
  void RebuildFilterBitmap();
  void ComputeRangeOrdinals();

  std::unique_ptr<TDataFile> owned_file_;
  TDataFile& file_;
  int slot_ = kPhysicalOrder;
  TTreePosition position_;
  bool bof_ = true;
  bool eof_ = true;
  std::vector<uint8_t> record_;
  uint32_t record_number_ = 0;
  // The record read last and the direction of that read (read-ahead).
  uint32_t last_read_ = 0;
  // Record numbers of the keys read ahead (reused).
  std::vector<uint32_t> ahead_;
  std::optional<TRange> range_;
  uint32_t first_ordinal_ = 0;
  uint32_t last_ordinal_ = 0;
  // Cache generation the range ordinals were computed for; nullopt = never.
  std::optional<uint64_t> ordinal_generation_;
  std::optional<TRecordBitmap> bitmap_;
  TRecordTest passes_;
  // Another user's change was found: the live-record bitmap is out of date.
  bool live_bitmap_stale_ = false;
  // Nesting of TOperation scopes: only the outermost ends the read access.
  int operation_depth_ = 0;
};

}  // namespace kestrel::engine
