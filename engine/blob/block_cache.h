// TBlockCache: the blob file's cached blocks, most recently used first.
//
// Invariants:
//   1. Every block is in exactly one of two lists: the in-use list (pin count
//      above 0) or the LRU list (pin count 0). Both are ordered most recently
//      used first.
//   2. Only a block of the LRU list is ever given a new offset, so a pinned
//      block is never evicted, and a modified one is evicted only after it was
//      written back (TakeSlot skips it).
//   3. A block holding offset o is the only one found under o. A slot holding
//      no offset (0) is vacant and sits at the back of the LRU list.
//   4. At most `capacity` blocks exist; they are made on demand.
//   5. A pin count never exceeds kMaxBlockPins.
//
// Pins are RAII handles (TPin): a block stays in place for as long as a pin on
// it lives. The cache does no I/O; TBlobFile reads, writes and decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/format/blob_block.h"

namespace kestrel::engine {

class TFileHandler;

inline constexpr uint32_t kMaxBlockPins = 64;

class TBlockCache {
 public:
  // A pin on one block; an empty pin holds none. Moving transfers the pin.
  class TPin {
   public:
    TPin() = default;
    TPin(TPin&& other) noexcept;
    TPin& operator=(TPin&& other) noexcept;
    ~TPin() { Release(); }

    explicit operator bool() const { return block_ != nullptr; }
    TBlock& operator*() const { return *block_; }
    TBlock* operator->() const { return block_; }
    TBlock* Get() const { return block_; }
    void Release();

   private:
    friend class TBlockCache;
    TPin(TBlockCache* cache, TBlock* block) : cache_(cache), block_(block) {}

    TBlockCache* cache_ = nullptr;
    TBlock* block_ = nullptr;
  };

  // `file` names the file in the errors raised (a 65th pin -> 8963).
  TBlockCache(const TFileHandler& file, size_t capacity, size_t data_size);
  TBlockCache(const TBlockCache&) = delete;
  TBlockCache& operator=(const TBlockCache&) = delete;
  ~TBlockCache();

  size_t Capacity() const { return capacity_; }
  size_t DataSize() const { return data_size_; }

  // The block cached at `offset`, or nullptr. Does not change the order.
  TBlock* Find(uint32_t offset) const;
  // Pins `block` and moves it to the front; 8963 when it has kMaxBlockPins.
  TPin Pin(TBlock& block);

  // A slot for a new block, pinned and vacant: a new block while fewer than
  // `capacity` exist, else the least recently used block that is neither
  // pinned nor modified. An empty pin when there is none.
  TPin TakeSlot();
  // Names the pinned vacant slot `block` by `offset` (not cached).
  void Place(TBlock& block, uint32_t offset);

  // The modified blocks that are not pinned, in ascending offset order.
  // Found through the list of blocks marked modified, not by a scan.
  std::vector<TBlock*> ModifiedUnpinned() const;
  // Forgets every block. Pinned blocks lose their offset and modification and
  // become vacant when their last pin goes.
  void DropAll();

 private:
  using TList = std::list<std::unique_ptr<TBlock>>;

  void Unpin(TBlock& block);
  void Vacate(TBlock& block);

  const TFileHandler& file_;
  size_t capacity_;
  size_t data_size_;
  size_t count_ = 0;
  TList in_use_;
  TList lru_;
  std::unordered_map<uint32_t, TBlock*> by_offset_;
  // Every block marked modified since it was last found clean here (some may
  // have been written back or vacated since); pruned as it is read.
  mutable std::vector<TBlock*> dirty_;
};

}  // namespace kestrel::engine
