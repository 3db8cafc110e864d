/*
 * Keeps record buffers findable by number through an open-addressing table, while pin counts and
 * the order of use come from the base class. A buffer goes from TakeSlot, which returns it vacant
 * and pinned, to Place, which gives it a number and enters it in the table, and back to vacant
 * through Vacate. Configure must run before the first TakeSlot, since it sets the buffer length,
 * capacity and table size. Modified buffers are also kept on a list that is cleaned up only when
 * CollectModified reads it.
 */
#include "engine/data/record_cache.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/access/file_handler.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

size_t TRecordCache::CapacityFor(size_t buffer_length) {
  // Buffers of 306 bytes give 131070 / 306 = 428. A length of 0 counts as 1, which avoids the
  // division by zero, and a buffer above the whole budget still gets one slot.
  return std::clamp<size_t>(kRecordCacheBytes / std::max<size_t>(buffer_length, 1), 1, kMaxCachedRecords);
}

void TRecordCache::Configure(size_t buffer_length) {
  assert(in_use_.empty());
  ForgetUnpinned();
  dirty_.clear();
  buffer_length_ = buffer_length;
  capacity_ = CapacityFor(buffer_length);
  // At most half full, so probes stay short.
  table_.assign(std::bit_ceil(capacity_ * 2), nullptr);
  // Leaves as many top bits as the table size needs: 4 buffers give 8 places and a shift of 29, so
  // Home yields 0 to 7.
  shift_ = 32 - std::countr_zero(table_.size());
}

size_t TRecordCache::Home(uint32_t number) const {
  // Fibonacci hashing spreads runs of consecutive numbers.
  return static_cast<size_t>((number * 2654435769u) >> shift_);
}

TRecordCache::TEntry* TRecordCache::Find(uint32_t number) const {
  // Number 0 marks vacant buffers, which are not in the table. The probe below ends because at
  // least half the places are empty.
  if (table_.empty() || number == 0) return nullptr;
  for (size_t i = Home(number);; i = (i + 1) & (table_.size() - 1)) {
    TEntry* entry = table_[i];
    if (entry == nullptr) return nullptr;
    if (entry->number == number) return entry;
  }
}

void TRecordCache::Insert(TEntry* entry) {
  size_t i = Home(entry->number);
  while (table_[i] != nullptr) i = (i + 1) & (table_.size() - 1);
  table_[i] = entry;
}

// The number must be in the table, as the search for it does not stop at an empty place.
void TRecordCache::Erase(uint32_t number) {
  const size_t mask = table_.size() - 1;
  size_t hole = Home(number);
  while (table_[hole]->number != number) hole = (hole + 1) & mask;
  table_[hole] = nullptr;
  // Moves back every entry of the cluster that the hole would cut off from its home.
  for (size_t i = (hole + 1) & mask; table_[i] != nullptr; i = (i + 1) & mask) {
    const size_t home = Home(table_[i]->number);
    // An entry may stay if its home lies after the hole and up to its own place, counted around
    // the end. With 8 places, hole 7 and an entry at 0, home 6 moves it back to 7 and home 0
    // leaves it.
    const bool reachable = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (!reachable) {
      table_[hole] = table_[i];
      table_[i] = nullptr;
      hole = i;
    }
  }
}

TRecordCache::TPin TRecordCache::Pin(TEntry& entry) {
  if (!PinUnit(entry, kMaxRecordPins)) file_.Fail(kErrRecordBuffers);
  return TPin(this, &entry);
}

TRecordCache::TPin TRecordCache::TakeSlot() {
  if (HasRoom()) {
    auto entry = std::make_unique<TEntry>();
    entry->bytes.assign(buffer_length_, 0);
    return Pin(AddUnit(std::move(entry)));
  }
  if (TEntry* entry = LeastRecentlyUsed([](const TEntry& e) { return !e.modified; })) {
    // Vacating leaves the bytes alone, so a reused buffer still holds its former record, unlike a
    // new one, which is zeroed. The caller has to fill it.
    Vacate(*entry);
    return Pin(*entry);
  }
  return TPin();
}

void TRecordCache::Place(const TPin& pin, uint32_t number) {
  TEntry& entry = *pin.unit_;
  assert(entry.number == 0 && number != 0 && Find(number) == nullptr);
  entry.number = number;
  entry.computed = false;
  entry.prefetched = false;
  Insert(&entry);
}

void TRecordCache::NoteModified(TEntry& entry) {
  entry.modified = true;
  // A buffer cleaned and marked again before the next collection is still on the list; the flag
  // keeps it from being added twice.
  if (entry.listed) return;
  entry.listed = true;
  dirty_.push_back(&entry);
}

void TRecordCache::CollectModified(bool include_pinned, std::vector<TEntry*>* out) const {
  out->clear();
  size_t kept = 0;
  for (TEntry* entry : dirty_) {
    if (!entry->modified) {
      entry->listed = false;
      continue;
    }
    // Compacts the list in place. Pinned buffers stay on it even when they are left out of the
    // result, so a later call finds them.
    dirty_[kept++] = entry;
    if (include_pinned || entry->PinCount() == 0) out->push_back(entry);
  }
  dirty_.resize(kept);
  std::sort(out->begin(), out->end(), [](const TEntry* a, const TEntry* b) { return a->number < b->number; });
}

void TRecordCache::DropAll() {
  for (auto& entry : in_use_) Vacate(*entry);
  ForgetUnpinned();
  std::fill(table_.begin(), table_.end(), nullptr);
  // The buffers left are vacant and clean.
  for (auto& entry : in_use_) entry->listed = false;
  dirty_.clear();
}

bool TRecordCache::Forget(uint32_t number) {
  TEntry* entry = Find(number);
  if (entry == nullptr) return true;
  if (entry->modified) return false;
  Vacate(*entry);
  return true;
}

void TRecordCache::Vacate(TEntry& entry) {
  // The table entry goes first, because Erase finds it by the number that the next line clears.
  if (entry.number != 0) Erase(entry.number);
  entry.number = 0;
  entry.modified = false;
  entry.computed = false;
  entry.prefetched = false;
}

}  // namespace kestrel::engine
