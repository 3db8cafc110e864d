#include "engine/blob/block_cache.h"

#include <algorithm>
#include <cassert>

#include "engine/access/file_handler.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

TBlockCache::TPin::TPin(TPin&& other) noexcept : cache_(other.cache_), block_(other.block_) {
  other.cache_ = nullptr;
  other.block_ = nullptr;
}

TBlockCache::TPin& TBlockCache::TPin::operator=(TPin&& other) noexcept {
  if (this != &other) {
    Release();
    cache_ = other.cache_;
    block_ = other.block_;
    other.cache_ = nullptr;
    other.block_ = nullptr;
  }
  return *this;
}

void TBlockCache::TPin::Release() {
  if (block_ != nullptr) {
    cache_->Unpin(*block_);
    cache_ = nullptr;
    block_ = nullptr;
  }
}

TBlockCache::TBlockCache(const TFileHandler& file, size_t capacity, size_t data_size)
    : file_(file), capacity_(capacity), data_size_(data_size) {
  by_offset_.reserve(capacity);
}

// Pins hold raw pointers into the lists; none may outlive the cache.
TBlockCache::~TBlockCache() { assert(in_use_.empty()); }

TBlock* TBlockCache::Find(uint32_t offset) const {
  auto found = by_offset_.find(offset);
  return found == by_offset_.end() ? nullptr : found->second;
}

TBlockCache::TPin TBlockCache::Pin(TBlock& block) {
  if (block.pin_count_ >= kMaxBlockPins) file_.Fail(kErrBlobBuffers);
  TList& from = block.pin_count_ == 0 ? lru_ : in_use_;
  in_use_.splice(in_use_.begin(), from, block.position_);
  ++block.pin_count_;
  return TPin(this, &block);
}

void TBlockCache::Unpin(TBlock& block) {
  assert(block.pin_count_ > 0);
  if (--block.pin_count_ > 0) return;
  // A vacant slot is the first to be reused.
  lru_.splice(block.offset_ == 0 ? lru_.end() : lru_.begin(), in_use_, block.position_);
}

TBlockCache::TPin TBlockCache::TakeSlot() {
  if (count_ < capacity_) {
    lru_.push_back(std::make_unique<TBlock>(data_size_));
    lru_.back()->position_ = std::prev(lru_.end());
    lru_.back()->dirty_ = &dirty_;
    ++count_;
    return Pin(*lru_.back());
  }
  for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
    TBlock& block = **it;
    if (!block.modified_) {
      Vacate(block);
      return Pin(block);
    }
  }
  return TPin();
}

void TBlockCache::Place(TBlock& block, uint32_t offset) {
  assert(block.offset_ == 0 && block.pin_count_ > 0 && offset != 0 && Find(offset) == nullptr);
  block.offset_ = offset;
  block.read_ahead_ = false;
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
    dirty_[kept++] = block;
    if (block->pin_count_ == 0) blocks.push_back(block);
  }
  dirty_.resize(kept);
  std::sort(blocks.begin(), blocks.end(),
            [](const TBlock* a, const TBlock* b) { return a->offset_ < b->offset_; });
  return blocks;
}

void TBlockCache::DropAll() {
  for (auto& block : in_use_) Vacate(*block);
  count_ -= lru_.size();
  lru_.clear();
  by_offset_.clear();
  // The blocks left are vacant and clean.
  for (auto& block : in_use_) block->listed_ = false;
  dirty_.clear();
}

void TBlockCache::Vacate(TBlock& block) {
  if (block.offset_ != 0) by_offset_.erase(block.offset_);
  block.offset_ = 0;
  block.modified_ = false;
  block.read_ahead_ = false;
}

}  // namespace kestrel::engine
