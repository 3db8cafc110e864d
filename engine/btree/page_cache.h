// TPageCache: the decoded pages of one index, most recently used first.
//
// Invariants, beside those of every pinned cache (access/pinned_cache.h, with
// kMaxPagePins pins at most):
//   1. An unchanged page is reused before a changed one; a changed page is
//      written to the store before it is reused.
//   2. A page holding offset o is the only one found under o; a page object
//      holding no offset (0) is vacant.
//   3. Generation() moves whenever the pages stop describing what a position
//      taken earlier saw: when the cache is dropped, and when the tree changes
//      (TIndexTree calls Touch()).
//
// A page is decoded once, when it is read into the cache, and encoded when it
// is written back. Pins are RAII handles (TPin).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/access/pinned_cache.h"
#include "engine/btree/index_page_store.h"
#include "engine/btree/page.h"

namespace kestrel::engine {

inline constexpr size_t kPageCacheCapacity = 31;
inline constexpr uint32_t kMaxPagePins = 64;

class TPageCache : public TPinnedCache<TPage> {
 public:
  // A pin on one page; an empty pin holds none. Moving transfers the pin.
  class TPin : public TPinBase {
   public:
    TPin() = default;

    TPage& operator*() const { return *unit_; }
    TPage* operator->() const { return unit_; }
    TPage* Get() const { return unit_; }

   private:
    friend class TPageCache;
    TPin(TPageCache* cache, TPage* page) : TPinBase(cache, page) {}
  };

  // The cache of index `index` (its number in error messages) of `store`,
  // whose pages have `format`. Every pin must be released before the cache
  // goes.
  TPageCache(TIndexPageStore& store, int index, const TPageFormat& format,
             size_t capacity = kPageCacheCapacity);

  TIndexPageStore& Store() const { return store_; }
  int Index() const { return index_; }
  const TPageFormat& Format() const { return format_; }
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
  // Forgets the page at `offset` when it is cached and unchanged (positions
  // find their keys again); false when it is changed (it stays).
  bool Forget(uint32_t offset);
  // Drops every page and cuts the cache back to kPageCacheCapacity pages.
  void Close();
  // Drops every page and takes another page format (index settings changed).
  void Reformat(const TPageFormat& format);

 private:
  // A vacant pinned page object to hold a page; evicts as invariant 2 says.
  TPin TakeSlot();
  void Place(TPage& page, uint32_t offset);
  void Vacate(TPage& page);
  void WritePage(TPage& page);

  TIndexPageStore& store_;
  int index_;
  TPageFormat format_;
  uint64_t generation_ = 0;
  std::unordered_map<uint32_t, TPage*> by_offset_;
  std::array<uint8_t, kIndexPageSize> buffer_{};
};

}  // namespace kestrel::engine
