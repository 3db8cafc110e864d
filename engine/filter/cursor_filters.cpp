/*
 * Combines the filters switched on for a cursor into a bitmap of visible records and a test for
 * single records. Switching on and rebuilding first read the records of the cursor's range,
 * evaluate filters over them, then pass the intersection to the cursor in Apply. Switching off or
 * removing reuses the bitmaps the remaining filters already hold, so nothing is evaluated again.
 * Reads of records and keys that report themselves incomplete return no value, and
 * RepeatUntilComplete runs the whole step again from an empty bitmap.
 */
#include "engine/filter/cursor_filters.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/access/restart.h"
#include "engine/data/data_file.h"
#include "engine/errors/error_codes.h"
#include "engine/filter/key_records.h"

namespace kestrel::engine {

TCursorFilters::TCursorFilters(TCursor& cursor) : cursor_(cursor) {}

int TCursorFilters::Add(std::span<const uint8_t> compiled) {
  // The limit is tested before the block is looked at, so a full list reports itself even for a
  // bad block. Insert comes last: a failure before it leaves the list unchanged.
  if (filters_.size() >= kMaxFilters) cursor_.File().Fail(kErrTooManyFilters);
  if (compiled.empty()) cursor_.File().Fail(kErrFilterExpression);
  TEntry entry;
  entry.expression = TFilterEvaluator::FromCompiled(compiled, cursor_.File());
  return Insert(std::move(entry));
}

int TCursorFilters::Add(TCursor::TRecordTest test) {
  if (filters_.size() >= kMaxFilters) cursor_.File().Fail(kErrTooManyFilters);
  if (!test) cursor_.File().Fail(kErrFilterExpression);
  TEntry entry;
  entry.test = std::move(test);
  return Insert(std::move(entry));
}

int TCursorFilters::Insert(TEntry entry) {
  // Handles count up and are not given out again after Remove, so an old handle fails in Find
  // instead of reaching a newer filter.
  entry.handle = next_handle_++;
  filters_.push_back(std::make_shared<TEntry>(std::move(entry)));
  return filters_.back()->handle;
}

TCursorFilters::TEntry& TCursorFilters::Find(int handle) {
  // The cast only takes off the const that calling the other overload added; the list holds
  // non-const entries.
  return const_cast<TEntry&>(static_cast<const TCursorFilters&>(*this).Find(handle));
}

const TCursorFilters::TEntry& TCursorFilters::Find(int handle) const {
  const auto found = std::find_if(filters_.begin(), filters_.end(),
                                  [&](const auto& entry) { return entry->handle == handle; });
  // Fail must not return here, since the next line dereferences the iterator.
  if (found == filters_.end()) cursor_.File().Fail(kErrFilterExpression);
  return **found;
}

bool TCursorFilters::IsOn(int handle) const { return Find(handle).on; }

const TRecordBitmap& TCursorFilters::FilterBitmap(int handle) const { return Find(handle).bitmap; }

// The entry is marked on only after Evaluate has succeeded, so a failing evaluation leaves a
// filter that was off still off. A filter already on is evaluated afresh; the others keep their
// bitmaps and are only intersected with the new range.
void TCursorFilters::SwitchOn(int handle) {
  TEntry& entry = Find(handle);
  const TRecordBitmap range = RangeRecords();
  Evaluate(entry, range);
  entry.on = true;
  Apply(range);
}

void TCursorFilters::SwitchOff(int handle) {
  TEntry& entry = Find(handle);
  if (!entry.on) return;
  entry.on = false;
  Reapply();
}

void TCursorFilters::Remove(int handle) {
  // Read before the erase, as the entry is no longer in the list afterwards. The cursor's test may
  // still share it until Reapply replaces that test.
  const bool was_on = Find(handle).on;
  std::erase_if(filters_, [&](const auto& entry) { return entry->handle == handle; });
  if (was_on) Reapply();
}

void TCursorFilters::Reapply() {
  // With no filter left on the cursor shows every record of its range: no
  // range needs to be read for that.
  const bool any_on =
      std::any_of(filters_.begin(), filters_.end(), [](const auto& entry) { return entry->on; });
  if (!any_on) {
    cursor_.ClearFilter();
    return;
  }
  Apply(RangeRecords());
}

void TCursorFilters::Rebuild() {
  // One reading of the range serves every filter. Those that are off are skipped, because SwitchOn
  // evaluates them anyway.
  const TRecordBitmap range = RangeRecords();
  for (auto& entry : filters_)
    if (entry->on) Evaluate(*entry, range);
  Apply(range);
}

void TCursorFilters::Evaluate(TEntry& entry, const TRecordBitmap& range) {
  if (entry.expression) {
    entry.bitmap = entry.expression->Evaluate(range);
    return;
  }
  TDataFile& file = cursor_.File();
  entry.bitmap = RepeatUntilComplete([&]() -> std::optional<TRecordBitmap> {
    TRecordBitmap bitmap(range.Highest());
    // Record numbers start at 1, so 0 serves both as the starting point and as the end mark.
    // Numbers outside the range are not read and stay clear.
    for (uint32_t n = range.NextSet(0); n != 0; n = range.NextSet(n)) {
      TRecordCache::TPin pin = file.GetRecord(n, TReadDirection::Forward, TCursor::kReadAhead);
      if (!pin) return std::nullopt;
      // The range was read in an earlier step, so a record deleted since is left out here and the
      // test does not see it.
      if (TDataFile::IsLive(pin.Data()) && entry.test(pin.Data())) bitmap.Set(n, true);
    }
    return bitmap;
  });
}

void TCursorFilters::Apply(const TRecordBitmap& range) {
  std::vector<std::shared_ptr<const TEntry>> on;
  for (const auto& entry : filters_)
    if (entry->on) on.push_back(entry);
  if (on.empty()) {
    cursor_.ClearFilter();
    return;
  }
  TRecordBitmap visible = range;
  // With range {1, 2, 3, 4} and bitmaps {2, 4} and {1, 2}, only record 2 stays visible.
  for (const auto& entry : on) visible.Intersect(entry->bitmap);
  // The test holds its own copy of the list of shared entries, so it can outlive a Remove without
  // dangling.
  cursor_.SetFilter(std::move(visible), [on](const uint8_t* record) {
    return std::all_of(on.begin(), on.end(), [record](const auto& entry) { return entry->Passes(record); });
  });
}

TRecordBitmap TCursorFilters::RangeRecords() {
  TDataFile& file = cursor_.File();
  return RepeatUntilComplete([&]() -> std::optional<TRecordBitmap> {
    // Read inside the repeated step, so another pass sees a file that has grown. A next number of
    // 1 gives 0, an empty bitmap.
    const uint32_t highest = file.Header().NextRecordNumber() - 1;
    if (cursor_.PhysicalOrder()) {
      TRecordBitmap records(highest);
      for (uint32_t n = 1; n <= records.Highest(); ++n) {
        TRecordCache::TPin pin = file.GetRecord(n, TReadDirection::Forward, TCursor::kReadAhead);
        if (!pin) return std::nullopt;
        if (TDataFile::IsLive(pin.Data())) records.Set(n, true);
      }
      return records;
    }
    if (!cursor_.HasRange()) {
      bool complete = true;
      std::optional<TRecordBitmap> live = LiveRecordsBySlots(highest, complete);
      // An incomplete reading is repeated. No bitmap after a complete reading means the slots
      // cannot answer, and the index keys below are read instead.
      if (live || !complete) return live;
    }
    // Every key of the index is a live record: the range is read from keys alone.
    TRecordBitmap records(highest);
    int slot = cursor_.Index();
    uint32_t first = cursor_.FirstOrdinal();
    uint32_t last = cursor_.LastOrdinal();
    if (!cursor_.HasRange()) {
      // Then every live record is in range, and every index holds a key of
      // each: the one with the shortest keys has the fewest pages to read.
      slot = ShortestIndex(slot);
      last = file.IndexFile().Tree(slot).KeyCount();
      // An empty index has no ordinal 1, so its range is 0 to 0.
      first = last == 0 ? 0 : 1;
    }
    if (!TakeKeyRecords(file.IndexFile().Tree(slot), first, last, [&](uint32_t n) { records.Set(n, true); }))
      return std::nullopt;
    return records;
  });
}

std::optional<TRecordBitmap> TCursorFilters::LiveRecordsBySlots(uint32_t highest, bool& complete) {
  // "Sys Deleted" holds one key per slot, live ones (state 0) first: every
  // slot but those of the deleted keys is live. Deletes are mostly followed
  // by inserts that take their slots again, so the deleted keys are few.
  complete = true;
  TIndexFile& index = cursor_.File().IndexFile();
  if (index.NoPrimary()) return std::nullopt;
  TIndexTree& slots = index.Tree(kSysDeletedSlot);
  TIndexTree& primary = index.Tree(kPrimarySlot);
  // Generations are taken before the counts and positions that depend on them; comparing them
  // later shows whether the cached pages changed in between.
  const uint64_t primary_generation = primary.Cache().Generation();
  const uint32_t live = primary.KeyCount();
  const uint32_t keys = slots.KeyCount();
  // Clearing deleted slots from a full bitmap works only if each number up to the highest has its
  // key. The caller then falls back to an index, as complete is still true.
  if (keys != highest) return std::nullopt;
  TRecordBitmap records(highest);
  records.SetAll();
  const uint8_t deleted_state = 1;
  TTreePosition position;
  const uint64_t slots_generation = slots.Cache().Generation();
  // Deleted keys form the tail of the index. With 10 slots and 3 deleted, the seek lands on
  // ordinal 8, ordinals 8 to 10 are cleared, and the 7 left must equal the primary key count. If
  // the seek finds nothing, no slot is deleted.
  if (slots.SeekAtLeast(position, &deleted_state, 1)) {
    complete = slots_generation == slots.Cache().Generation() &&
               TakeKeyRecords(slots, position.Ordinal(), keys, [&](uint32_t n) { records.Set(n, false); });
  }
  complete = complete && primary.Cache().Generation() == primary_generation;
  // A table whose slots and primary keys disagree is read the long way.
  if (!complete || records.Count() != live) return std::nullopt;
  return records;
}

int TCursorFilters::ShortestIndex(int current) {
  TIndexFile& index = cursor_.File().IndexFile();
  int shortest = current;
  for (int slot = index.NoPrimary() ? 1 : kPrimarySlot; slot <= index.SecondaryCount(); ++slot) {
    // The strict comparison keeps the current index on a tie.
    if (index.Tree(slot).KeyLength() < index.Tree(shortest).KeyLength()) shortest = slot;
  }
  return shortest;
}

void TCursorFilters::AfterPost(uint32_t n) {
  TDataFile& file = cursor_.File();
  TRecordCache::TPin pin = RepeatUntilComplete([&]() -> std::optional<TRecordCache::TPin> {
    TRecordCache::TPin read = file.GetRecord(n);
    if (!read) return std::nullopt;
    return read;
  });
  for (auto& entry : filters_)
    if (entry->on) entry->bitmap.Set(n, TDataFile::IsLive(pin.Data()) && entry->Passes(pin.Data()));
  pin.Release();
  cursor_.AfterPost(n);
}

void TCursorFilters::AfterDelete(uint32_t n) {
  // Unlike a post, this also clears the bit in filters that are off: a deleted record passes none,
  // so no record has to be read.
  for (auto& entry : filters_) entry->bitmap.Set(n, false);
  cursor_.AfterDelete(n);
}

}  // namespace kestrel::engine
