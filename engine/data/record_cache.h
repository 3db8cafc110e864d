// TRecordCache: the data file's cached record buffers, most recently used first.
//
// A buffer is record length + computed area length bytes: the stored record
// as read from the file (unscrambled) followed by the computed area, which is
// never written.
//
// Invariants, beside those of every pinned cache (access/pinned_cache.h, with
// kMaxRecordPins pins at most):
//   1. Only a buffer that is not modified is ever given another number, so a
//      modified one is evicted only after it was written back. Vacant buffers
//      have number 0.
//   2. A buffer holding number n is the only one found under n.
//   3. Buffers are made on demand, so reading a record allocates nothing once
//      the cache is full.
//
// The cache does no I/O: TDataFile reads, writes and decides. Pins are RAII
// handles (TPin).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/access/pinned_cache.h"

namespace kestrel::engine {

class TFileHandler;

enum class TReadDirection { Forward, Backward };

inline constexpr uint32_t kMaxRecordPins = 64;
// About 128 KiB of records, and never more buffers than a 16-bit count.
inline constexpr size_t kRecordCacheBytes = 131070;
inline constexpr size_t kMaxCachedRecords = 65535;

// One cached record buffer.
struct TRecordCacheEntry : TCacheSlot<TRecordCacheEntry> {
  uint32_t number = 0;  // physical record number; 0 = vacant
  bool modified = false;
  bool computed = false;  // the computed fields have been evaluated
  // Read ahead of need for a move through an index and not yet used.
  bool prefetched = false;
  bool listed = false;  // on the cache's list of buffers marked modified
  std::vector<uint8_t> bytes;

  bool Vacant() const { return number == 0; }
};

class TRecordCache : public TPinnedCache<TRecordCacheEntry> {
 public:
  using TEntry = TRecordCacheEntry;

  // A pin on one buffer; an empty pin holds none. Moving transfers the pin.
  class TPin : public TPinBase {
   public:
    TPin() = default;

    // Record length + computed area bytes.
    uint8_t* Data() const { return unit_->bytes.data(); }
    // The physical record number; 0 once the cache was dropped under the pin.
    uint32_t Number() const { return unit_->number; }
    bool Modified() const { return unit_->modified; }
    // The buffer reaches the file at the next write-back.
    void MarkModified() const { static_cast<TRecordCache*>(cache_)->NoteModified(*unit_); }

   private:
    friend class TRecordCache;
    TPin(TRecordCache* cache, TEntry* entry) : TPinBase(cache, entry) {}
  };

  // `file` names the file in the errors raised (a 65th pin -> 8962).
  explicit TRecordCache(const TFileHandler& file) : TPinnedCache(0), file_(file) {}

  // min(131070 / buffer length, 65535), at least 1.
  static size_t CapacityFor(size_t buffer_length);
  // Sizes the cache for buffers of `buffer_length` bytes and forgets every
  // buffer. No pin may be held.
  void Configure(size_t buffer_length);
  size_t BufferLength() const { return buffer_length_; }

  // The buffer cached under `number`, or nullptr. Does not change the order.
  TEntry* Find(uint32_t number) const;
  // Pins `entry` and moves it to the front; 8962 when it has kMaxRecordPins.
  TPin Pin(TEntry& entry);
  // A vacant buffer, pinned: a new one while fewer than Capacity() exist,
  // else the least recently used one that is neither pinned nor modified.
  // An empty pin when there is none.
  TPin TakeSlot();
  // Names the pinned vacant buffer of `pin` by `number` (not cached).
  void Place(const TPin& pin, uint32_t number);

  // The modified buffers in ascending number order, the pinned ones too when
  // `include_pinned`; `out` is reused. Found through the list of buffers
  // marked modified, not by a scan.
  void CollectModified(bool include_pinned, std::vector<TEntry*>* out) const;
  // Forgets every buffer. Pinned buffers lose their number and modification
  // and become vacant when their last pin goes.
  void DropAll();
  // Forgets record n when it is cached and not modified; false when it is
  // modified (it stays).
  bool Forget(uint32_t number);

 private:
  void NoteModified(TEntry& entry);
  void Vacate(TEntry& entry);
  // The open-addressing table from number to buffer (linear probing, removal
  // by backward shift): no allocation per record placed.
  size_t Home(uint32_t number) const;
  void Insert(TEntry* entry);
  void Erase(uint32_t number);

  const TFileHandler& file_;
  size_t buffer_length_ = 0;
  std::vector<TEntry*> table_;
  // Every buffer marked modified since it was last found clean here; pruned
  // as it is read.
  mutable std::vector<TEntry*> dirty_;
  int shift_ = 31;
};

}  // namespace kestrel::engine
