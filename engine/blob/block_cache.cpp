/*
 * Keeps a bounded set of blob blocks in memory and finds them by file offset. A caller looks up an
 * offset with Find and pins the hit, or on a miss takes a pinned slot from TakeSlot and names it
 * with Place. Vacate undoes Place, and eviction, Forget and DropAll go through it.
 */
#include "engine/blob/block_cache.h"

#include <algorithm>
#include <cassert>

#include "engine/access/file_handler.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

TBlockCache::TBlockCache(const TFileHandler& file, size_t capacity, size_t data_size)
    : TPinnedCache(capacity), file_(file), data_size_(data_size) {
  by_offset_.reserve(capacity);
}

TBlock* TBlockCache::Find(uint32_t offset) const {
  auto found = by_offset_.find(offset);
  return found == by_offset_.end() ? nullptr : found->second;
}

TBlockCache::TPin TBlockCache::Pin(TBlock& block) {
  if (!PinUnit(block, kMaxBlockPins)) file_.Fail(kErrBlobBuffers);
  return TPin(this, &block);
}

TBlockCache::TPin TBlockCache::TakeSlot() {
  if (HasRoom()) {
    TBlock& block = AddUnit(std::make_unique<TBlock>(data_size_));
    block.dirty_ = &dirty_;
    return Pin(block);
  }
  if (TBlock* block = LeastRecentlyUsed([](const TBlock& b) { return !b.modified_; })) {
    Vacate(*block);
    return Pin(*block);
  }
  return TPin();
}

void TBlockCache::Place(TBlock& block, uint32_t offset) {
  assert(block.offset_ == 0 && block.PinCount() > 0 && offset != 0 && Find(offset) == nullptr);
  block.offset_ = offset;
  block.read_ahead_ = false;
  // emplace keeps an existing entry, so a duplicate offset would leave this block unreachable by
  // Find.
  by_offset_.emplace(offset, &block);
}

std::vector<TBlock*> TBlockCache::ModifiedUnpinned() const {
  std::vector<TBlock*> blocks;
  size_t kept = 0;
  for (TBlock* block : dirty_) {
    if (!block->modified_) {
      block->listed_ = false;
      continue;
    }
    // Compacts in place: of modified A, clean B and modified C, C moves to index 1 and the resize
    // to 2 cuts the tail. Pinned modified blocks stay listed but are not returned.
    dirty_[kept++] = block;
    if (block->PinCount() == 0) blocks.push_back(block);
  }
  dirty_.resize(kept);
  std::sort(blocks.begin(), blocks.end(),
            [](const TBlock* a, const TBlock* b) { return a->offset_ < b->offset_; });
  return blocks;
}

void TBlockCache::DropAll() {
  for (auto& block : in_use_) Vacate(*block);
  ForgetUnpinned();
  by_offset_.clear();
  // The blocks left are vacant and clean.
  for (auto& block : in_use_) block->listed_ = false;
  dirty_.clear();
}

bool TBlockCache::Forget(uint32_t offset) {
  TBlock* block = Find(offset);
  if (block == nullptr) return true;
  if (block->modified_) return false;
  Vacate(*block);
  return true;
}

void TBlockCache::Vacate(TBlock& block) {
  // The key comes from offset_, so the erase must precede the reset to 0.
  if (block.offset_ != 0) by_offset_.erase(block.offset_);
  block.offset_ = 0;
  block.modified_ = false;
  block.read_ahead_ = false;
}

}  // namespace kestrel::engine
