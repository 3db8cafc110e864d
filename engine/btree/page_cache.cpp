#include "engine/btree/page_cache.h"

#include <algorithm>
#include <cassert>

#include "engine/errors/error_codes.h"

namespace kestrel::engine {

TPageCache::TPin::TPin(TPin&& other) noexcept : cache_(other.cache_), page_(other.page_) {
  other.cache_ = nullptr;
  other.page_ = nullptr;
}

TPageCache::TPin& TPageCache::TPin::operator=(TPin&& other) noexcept {
  if (this != &other) {
    Release();
    cache_ = other.cache_;
    page_ = other.page_;
    other.cache_ = nullptr;
    other.page_ = nullptr;
  }
  return *this;
}

void TPageCache::TPin::Release() {
  if (page_ != nullptr) {
    cache_->Unpin(*page_);
    cache_ = nullptr;
    page_ = nullptr;
  }
}

TPageCache::TPageCache(TIndexPageStore& store, int index, const TPageFormat& format, size_t capacity)
    : store_(store), index_(index), format_(format), capacity_(capacity) {
  by_offset_.reserve(capacity);
}

// Pins hold raw pointers into the lists; none may outlive the cache.
TPageCache::~TPageCache() { assert(in_use_.empty()); }

TPage* TPageCache::Find(uint32_t offset) const {
  auto found = by_offset_.find(offset);
  return found == by_offset_.end() ? nullptr : found->second;
}

TPageCache::TPin TPageCache::Pin(TPage& page) {
  if (page.pin_count_ >= kMaxPagePins) store_.Fail(kErrIndexBuffers, index_);
  TList& from = page.pin_count_ == 0 ? lru_ : in_use_;
  in_use_.splice(in_use_.begin(), from, page.position_);
  ++page.pin_count_;
  return TPin(this, &page);
}

void TPageCache::Unpin(TPage& page) {
  assert(page.pin_count_ > 0);
  if (--page.pin_count_ > 0) return;
  lru_.splice(page.offset_ == 0 ? lru_.end() : lru_.begin(), in_use_, page.position_);
}

TPageCache::TPin TPageCache::Fetch(uint32_t offset) {
  if (TPage* cached = Find(offset)) return Pin(*cached);
  if (store_.BeforePageRead()) return TPin();
  TPin slot = TakeSlot();
  store_.ReadPages(offset, buffer_.data(), 1);
  if (!slot->Decode(buffer_.data())) store_.Fail(kErrIndexBuffers, index_);
  Place(*slot, offset);
  return slot;
}

TPageCache::TPin TPageCache::Create(uint32_t offset) {
  TPage* page = Find(offset);
  TPin pin;
  if (page != nullptr) {
    pin = Pin(*page);
  } else {
    pin = TakeSlot();
    Place(*pin, offset);
  }
  pin->Reset(kLeafPage);
  pin->changed_ = true;
  return pin;
}

TPageCache::TPin TPageCache::TakeSlot() {
  if (pages_ < capacity_) {
    lru_.push_back(std::make_unique<TPage>(format_));
    lru_.back()->position_ = std::prev(lru_.end());
    ++pages_;
    return Pin(*lru_.back());
  }
  for (auto it = lru_.rbegin(); it != lru_.rend(); ++it) {
    TPage& page = **it;
    if (!page.changed_) {
      Vacate(page);
      return Pin(page);
    }
  }
  if (lru_.empty()) store_.Fail(kErrIndexBuffers, index_);
  TPage& victim = *lru_.back();
  WritePage(victim);
  Vacate(victim);
  return Pin(victim);
}

void TPageCache::Place(TPage& page, uint32_t offset) {
  assert(page.offset_ == 0 && page.pin_count_ > 0 && offset != 0 && Find(offset) == nullptr);
  page.offset_ = offset;
  by_offset_.emplace(offset, &page);
}

void TPageCache::Vacate(TPage& page) {
  if (page.offset_ != 0) by_offset_.erase(page.offset_);
  page.offset_ = 0;
  page.changed_ = false;
}

void TPageCache::WritePage(TPage& page) {
  if (page.Overflows()) store_.Fail(kErrIndexBuffers, index_);
  page.Encode(buffer_.data());
  store_.WritePages(page.offset_, buffer_.data(), 1);
  page.changed_ = false;
}

void TPageCache::CollectChanged(std::vector<TPage*>& pages) const {
  for (const TList* list : {&in_use_, &lru_}) {
    for (const auto& page : *list) {
      if (page->changed_) pages.push_back(page.get());
    }
  }
}

void TPageCache::DropAll() {
  for (const TList* list : {&in_use_, &lru_}) {
    for (const auto& page : *list) Vacate(*page);
  }
  by_offset_.clear();
  ++generation_;
}

void TPageCache::Close() {
  DropAll();
  while (pages_ > kPageCacheCapacity && !lru_.empty()) {
    lru_.pop_back();
    --pages_;
  }
  capacity_ = kPageCacheCapacity;
}

void TPageCache::Reformat(const TPageFormat& format) {
  assert(in_use_.empty());
  DropAll();
  lru_.clear();
  pages_ = 0;
  format_ = format;
}

}  // namespace kestrel::engine
