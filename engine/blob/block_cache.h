// TBlockCache: the blob file's cached blocks, most recently used first.
//
// Invariants, beside those of every pinned cache (access/pinned_cache.h, with
// kMaxBlockPins pins at most):
//   1. A modified block is evicted only after it was written back (TakeSlot
//      skips it).
//   2. A block holding offset o is the only one found under o. A slot holding
//      no offset (0) is vacant.
//
// Pins are RAII handles (TPin): a block stays in place for as long as a pin on
// it lives. The cache does no I/O; TBlobFile reads, writes and decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/access/pinned_cache.h"
#include "engine/format/blob_block.h"

namespace kestrel::engine {

class TFileHandler;

inline constexpr uint32_t kMaxBlockPins = 64;

class TBlockCache : public TPinnedCache<TBlock> {
 public:
  // A pin on one block; an empty pin holds none. Moving transfers the pin.
  class TPin : public TPinBase {
   public:
    TPin() = default;

    TBlock& operator*() const { return *unit_; }
    TBlock* operator->() const { return unit_; }
    TBlock* Get() const { return unit_; }

   private:
    friend class TBlockCache;
    TPin(TBlockCache* cache, TBlock* block) : TPinBase(cache, block) {}
  };

  // `file` names the file in the errors raised (a 65th pin -> 8963).
  TBlockCache(const TFileHandler& file, size_t capacity, size_t data_size);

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
  // Forgets the block at `offset` when it is cached and not modified; false
  // when it is modified (it stays).
  bool Forget(uint32_t offset);

 private:
  void Vacate(TBlock& block);

  const TFileHandler& file_;
  size_t data_size_;
  std::unordered_map<uint32_t, TBlock*> by_offset_;
  // Every block marked modified since it was last found clean here (some may
  // have been written back or vacated since); pruned as it is read.
  mutable std::vector<TBlock*> dirty_;
};

}  // namespace kestrel::engine
