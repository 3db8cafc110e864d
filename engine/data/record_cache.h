// TRecordCache: the data file's cached record buffers, most recently used first.
//
// A buffer is record length + computed area length bytes: the stored record
// as read from the file (unscrambled) followed by the computed area, which is
// never written.
//
// Invariants:
//   1. Every buffer is in exactly one of two lists: the in-use list (pin count
//      above 0) or the LRU list (pin count 0), both most recently used first.
//      Vacant buffers (number 0) sit at the back of the LRU list.
//   2. Only a buffer of the LRU list that is not modified is ever given
//      another number, so a pinned buffer is never evicted and a modified one
//      only after it was written back.
//   3. A buffer holding number n is the only one found under n.
//   4. At most Capacity() buffers exist; they are made on demand, so reading a
//      record allocates nothing once the cache is full.
//   5. A pin count never exceeds kMaxRecordPins.
//
// The cache does no I/O: TDataFile reads, writes and decides. Pins are RAII
// handles (TPin).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace kestrel::engine {

class TFileHandler;

enum class TReadDirection { Forward, Backward };

inline constexpr uint32_t kMaxRecordPins = 64;
// About 128 KiB of records, and never more buffers than a 16-bit count.
inline constexpr size_t kRecordCacheBytes = 131070;
inline constexpr size_t kMaxCachedRecords = 65535;

class TRecordCache {
 public:
  struct TEntry {
    uint32_t number = 0;  // physical record number; 0 = vacant
    uint32_t pins = 0;
    bool modified = false;
    bool computed = false;  // the computed fields have been evaluated
    // Read ahead of need for a move through an index and not yet used.
    bool prefetched = false;
    bool listed = false;  // on the cache's list of buffers marked modified
    std::vector<uint8_t> bytes;
    std::list<std::unique_ptr<TEntry>>::iterator position;
  };

  // A pin on one buffer; an empty pin holds none. Moving transfers the pin.
  class TPin {
   public:
    TPin() = default;
    TPin(TPin&& other) noexcept;
    TPin& operator=(TPin&& other) noexcept;
    ~TPin() { Release(); }

    explicit operator bool() const { return entry_ != nullptr; }
    // Record length + computed area bytes.
    uint8_t* Data() const { return entry_->bytes.data(); }
    // The physical record number; 0 once the cache was dropped under the pin.
    uint32_t Number() const { return entry_->number; }
    bool Modified() const { return entry_->modified; }
    // The buffer reaches the file at the next write-back.
    void MarkModified() const { cache_->NoteModified(*entry_); }
    void Release();

   private:
    friend class TRecordCache;
    TPin(TRecordCache* cache, TEntry* entry) : cache_(cache), entry_(entry) {}

    TRecordCache* cache_ = nullptr;
    TEntry* entry_ = nullptr;
  };

  // `file` names the file in the errors raised (a 65th pin -> 8962).
  explicit TRecordCache(const TFileHandler& file) : file_(file) {}
  TRecordCache(const TRecordCache&) = delete;
  TRecordCache& operator=(const TRecordCache&) = delete;
  ~TRecordCache();

  // min(131070 / buffer length, 65535), at least 1.
  static size_t CapacityFor(size_t buffer_length);
  // Sizes the cache for buffers of `buffer_length` bytes and forgets every
  // buffer. No pin may be held.
  void Configure(size_t buffer_length);
  size_t Capacity() const { return capacity_; }
  size_t BufferLength() const { return buffer_length_; }
  size_t Size() const { return count_; }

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

 private:
  using TList = std::list<std::unique_ptr<TEntry>>;

  void Unpin(TEntry& entry);
  void NoteModified(TEntry& entry);
  void Vacate(TEntry& entry);
  // The open-addressing table from number to buffer (linear probing, removal
  // by backward shift): no allocation per record placed.
  size_t Home(uint32_t number) const;
  void Insert(TEntry* entry);
  void Erase(uint32_t number);

  const TFileHandler& file_;
  size_t buffer_length_ = 0;
  size_t capacity_ = 0;
  size_t count_ = 0;
  TList in_use_;
  TList lru_;
  std::vector<TEntry*> table_;
  // Every buffer marked modified since it was last found clean here; pruned
  // as it is read.
  mutable std::vector<TEntry*> dirty_;
  int shift_ = 31;
};

}  // namespace kestrel::engine
