/*
 * Maps file offsets to decoded pages of one index and decides which page object to reuse. Fetch
 * and Create look in by_offset_ first; on a miss they take a vacant, pinned object from TakeSlot
 * and register it with Place. Reading and writing back share buffer_, so its bytes hold only
 * within one step.
 */
#include "engine/btree/page_cache.h"

#include <algorithm>
#include <cassert>

#include "engine/errors/error_codes.h"

namespace kestrel::engine {

TPageCache::TPageCache(TIndexPageStore& store, int index, const TPageFormat& format, size_t capacity)
    : TPinnedCache(capacity), store_(store), index_(index), format_(format) {
  by_offset_.reserve(capacity);
}

TPage* TPageCache::Find(uint32_t offset) const {
  auto found = by_offset_.find(offset);
  return found == by_offset_.end() ? nullptr : found->second;
}

TPageCache::TPin TPageCache::Pin(TPage& page) {
  if (!PinUnit(page, kMaxPagePins)) store_.Fail(kErrIndexBuffers, index_);
  return TPin(this, &page);
}

TPageCache::TPin TPageCache::Fetch(uint32_t offset) {
  if (TPage* cached = Find(offset)) return Pin(*cached);
  if (store_.BeforePageRead()) return TPin();
  // The slot is taken before the read because TakeSlot may encode an evicted page into the same
  // buffer_.
  TPin slot = TakeSlot();
  store_.ReadPages(offset, buffer_.data(), 1);
  // Place follows a good decode only, so bad bytes are never found under their offset.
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
  if (HasRoom()) return Pin(AddUnit(std::make_unique<TPage>(format_)));
  if (TPage* page = LeastRecentlyUsed([](const TPage& p) { return !p.changed_; })) {
    Vacate(*page);
    return Pin(*page);
  }
  // At this point every unpinned page is changed; an empty lru_ means that all are pinned.
  if (lru_.empty()) store_.Fail(kErrIndexBuffers, index_);
  TPage& victim = *lru_.back();
  WritePage(victim);
  Vacate(victim);
  return Pin(victim);
}

void TPageCache::Place(TPage& page, uint32_t offset) {
  assert(page.offset_ == 0 && page.PinCount() > 0 && offset != 0 && Find(offset) == nullptr);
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
  // Cleared after the write, so a write that throws leaves the page marked changed.
  page.changed_ = false;
}

void TPageCache::CollectChanged(std::vector<TPage*>& pages) const {
  for (const TList* list : {&in_use_, &lru_}) {
    for (const auto& page : *list) {
      if (page->changed_) pages.push_back(page.get());
    }
  }
}

bool TPageCache::Forget(uint32_t offset) {
  TPage* page = Find(offset);
  if (page == nullptr) return true;
  if (page->changed_) return false;
  Vacate(*page);
  ++generation_;
  return true;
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
  // Pinned pages are not in lru_, so count_ can stay above the limit while pins are held.
  while (count_ > kPageCacheCapacity && !lru_.empty()) {
    lru_.pop_back();
    --count_;
  }
  capacity_ = kPageCacheCapacity;
}

void TPageCache::Reformat(const TPageFormat& format) {
  // Page objects get their format when TakeSlot builds them, so none may stay pinned across the
  // change.
  assert(in_use_.empty());
  DropAll();
  ForgetUnpinned();
  format_ = format;
}

}  // namespace kestrel::engine
