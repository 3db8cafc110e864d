// TPageCache: the decoded pages of one index, most recently used first.
//
// Invariants:
//   1. Every page object is in exactly one of two lists: the in-use list (pin
//      count above 0) or the LRU list (pin count 0), both most recently used
//      first. Vacant objects (offset 0) sit at the back of the LRU list.
//   2. Only a page of the LRU list is ever given another offset, so a pinned
//      page is never evicted. An unchanged page is reused before a changed
//      one; a changed page is written to the store before it is reused.
//   3. A page holding offset o is the only one found under o.
//   4. At most Capacity() page objects exist; they are made on demand.
//   5. A pin count never exceeds kMaxPagePins.
//   6. Generation() moves whenever the pages stop describing what a position
//      taken earlier saw: when the cache is dropped, and when the tree changes
//      (TIndexTree calls Touch()).
//
// A page is decoded once, when it is read into the cache, and encoded when it
// is written back. Pins are RAII handles (TPin).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/btree/index_page_store.h"
#include "engine/btree/page.h"

namespace kestrel::engine {

inline constexpr size_t kPageCacheCapacity = 31;
inline constexpr uint32_t kMaxPagePins = 64;

class TPageCache {
 public:
  // A pin on one page; an empty pin holds none. Moving transfers the pin.
  class TPin {
   public:
    TPin() = default;
    TPin(TPin&& other) noexcept;
    TPin& operator=(TPin&& other) noexcept;
    ~TPin() { Release(); }

    explicit operator bool() const { return page_ != nullptr; }
    TPage& operator*() const { return *page_; }
    TPage* operator->() const { return page_; }
    TPage* Get() const { return page_; }
    void Release();

   private:
    friend class TPageCache;
    TPin(TPageCache* cache, TPage* page) : cache_(cache), page_(page) {}

    TPageCache* cache_ = nullptr;
    TPage* page_ = nullptr;
  };

  // The cache of index `index` (its number in error messages) of `store`,
  // whose pages have `format`. Every pin must be released before the cache
  // goes.
  TPageCache(TIndexPageStore& store, int index, const TPageFormat& format,
             size_t capacity = kPageCacheCapacity);
  TPageCache(const TPageCache&) = delete;
  TPageCache& operator=(const TPageCache&) = delete;
  ~TPageCache();

  TIndexPageStore& Store() const { return store_; }
  int Index() const { return index_; }
  const TPageFormat& Format() const { return format_; }
  size_t Capacity() const { return capacity_; }
  size_t Size() const { return pages_; }
  uint64_t Generation() const { return generation_; }
  void Touch() { ++generation_; }

  // The page cached at `offset`, or nullptr. Does not change the order.
  TPage* Find(uint32_t offset) const;
  // Pins `page` and moves it to the front; 8965 when it has kMaxPagePins.
  TPin Pin(TPage& page);

  // The page at `offset`, pinned: from the cache, else read from the store
  // after BeforePageRead(). An empty pin when BeforePageRead() reported that
  // another user changed the table (every cache is dropped then). 8965 when
  // every page is pinned or the bytes read are no valid page.
  TPin Fetch(uint32_t offset);
  // The page at `offset` without reading it (a new page, or one being freed):
  // pinned, emptied to a leaf without neighbours and marked changed.
  TPin Create(uint32_t offset);

  // Every changed page, pinned or not (pins only keep pages in memory, and
  // their entries are whole between operations).
  void CollectChanged(std::vector<TPage*>& pages) const;
  static void MarkWritten(TPage& page) { page.changed_ = false; }

  // Forgets every page: pinned ones lose their offset and their changes and
  // become vacant when their last pin goes, keeping their entries so that a
  // position can still read the key it stood on.
  void DropAll();
  // Drops every page and cuts the cache back to kPageCacheCapacity pages.
  void Close();
  // Drops every page and takes another page format (index settings changed).
  void Reformat(const TPageFormat& format);

 private:
  using TList = std::list<std::unique_ptr<TPage>>;

  void Unpin(TPage& page);
  // A vacant pinned page object to hold a page; evicts as invariant 2 says.
  TPin TakeSlot();
  void Place(TPage& page, uint32_t offset);
  void Vacate(TPage& page);
  void WritePage(TPage& page);

  TIndexPageStore& store_;
  int index_;
  TPageFormat format_;
  size_t capacity_;
  size_t pages_ = 0;
  uint64_t generation_ = 0;
  TList in_use_;
  TList lru_;
  std::unordered_map<uint32_t, TPage*> by_offset_;
  std::array<uint8_t, kIndexPageSize> buffer_{};
};

}  // namespace kestrel::engine
