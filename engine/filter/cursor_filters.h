// TCursorFilters: the filters of one cursor, at most 128, each made from a
// compiled block or a per-record test, each on or off with the bitmap of the
// records that passed it when it was last switched on.
//
// The cursor's visible bitmap is the live records within its range,
// intersected with the bitmap of every filter that is on; it is handed to
// the cursor whenever a filter is switched on or off (or on Rebuild, after
// an index, range or outside change), together with the test of every
// filter that is on, which judges records written later. Records posted or
// deleted through the cursor go through AfterPost / AfterDelete here, so
// that the filters' own bitmaps follow them too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/cursor/cursor.h"
#include "engine/cursor/record_bitmap.h"
#include "engine/filter/filter_evaluator.h"

namespace kestrel::engine {

class TCursorFilters {
 public:
  static constexpr size_t kMaxFilters = 128;

  // `cursor` must outlive this list.
  explicit TCursorFilters(TCursor& cursor);

  // Adds a filter, off, and returns its handle. 9482 for a 129th filter;
  // 10051 for an empty block or test, or a block that cannot be evaluated;
  // 9985 for a field the data file does not have.
  int Add(std::span<const uint8_t> compiled);
  int Add(TCursor::TRecordTest test);
  // Unknown handles fail with 10051.
  void SwitchOn(int handle);
  void SwitchOff(int handle);
  void Remove(int handle);
  bool IsOn(int handle) const;
  size_t Count() const { return filters_.size(); }
  // The bitmap the filter had when last switched on, kept by posts and deletes.
  const TRecordBitmap& FilterBitmap(int handle) const;

  // Evaluates every filter that is on again and hands the cursor its bitmap.
  void Rebuild();
  // Record n was posted / deleted through the cursor.
  void AfterPost(uint32_t n);
  void AfterDelete(uint32_t n);

 private:
  struct TEntry {
    int handle = 0;
    std::unique_ptr<TFilterEvaluator> expression;
    TCursor::TRecordTest test;
    bool on = false;
    TRecordBitmap bitmap;

    bool Passes(const uint8_t* record) const {
      return expression ? expression->Passes(record) : test(record);
    }
  };

  int Insert(TEntry entry);
  TEntry& Find(int handle);
  const TEntry& Find(int handle) const;
  // The live records inside the cursor's range.
  TRecordBitmap RangeRecords();
  // Every live record from the deleted slots alone, when the slots' keys
  // agree with the primary index; else none, and the keys of an index are read.
  std::optional<TRecordBitmap> LiveRecordsBySlots(uint32_t highest, bool& complete);
  // The index (of the primary and the secondary ones) with the shortest keys;
  // `current` when none is shorter.
  int ShortestIndex(int current);
  void Evaluate(TEntry& entry, const TRecordBitmap& range);
  void Apply(const TRecordBitmap& range);
  // Apply after a filter went off: the range is read only when one stays on.
  void Reapply();

  TCursor& cursor_;
  // Shared with the cursor's test, which keeps the entries that were on
  // when it was made.
  std::vector<std::shared_ptr<TEntry>> filters_;
  int next_handle_ = 1;
};

}  // namespace kestrel::engine
