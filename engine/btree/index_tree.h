// TIndexTree: the B+-tree of one index, over that index's page cache.
//
// Invariants (between operations; TIndexCheck verifies 1 to 7):
//   1. The slot's root is 0 exactly when the index holds no key. The root has
//      kind 0 (with children) or 3 (leaf), every other page kind 1 or 2; no
//      page of the tree is empty, and every leaf is on the same level.
//   2. Leaves hold every key of the index once, in ascending key order within
//      a page and from page to page along the next links.
//   3. An entry of a page with children carries the smallest key of its
//      child's subtree and the number of keys in that subtree.
//   4. The pages of one level are linked left to right: the first has no
//      previous page, the last no next page.
//   5. Pages with children and uncompressed leaves hold at most their
//      capacity in entries; compressed leaves at most 4083 used bytes.
//   6. A freed page has 0 entries and sits on the free list of the index it
//      belonged to (slot free head, then next links); it is taken again only
//      by that index, before the file grows.
//   7. No page is reached twice, neither in the tree nor in the free list.
//   8. A change to the tree moves the cache's generation, and so does a drop
//      of the cache: a TTreePosition taken before is found again from its key.
//   9. A change reads every page of its descent before it alters any; when a
//      page read during a descent finds that another user changed the table
//      (the store dropped every cache), the operation starts again from the
//      root. Once a change has begun, pages are read only under the write
//      lock, where the store reports no change; a change reported then fails
//      with 8965 instead of going on over dropped pages.
//
// Positions: a cursor holds a TTreePosition, which keeps the leaf it stands on
// pinned, so stepping inside the leaf reads no page. Ordinals are 1-based
// ranks among all keys of the index and come from the subtree counts: one
// descent each, never a scan.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/access/restart.h"
#include "engine/btree/page_cache.h"
#include "engine/format/index_slot.h"
#include "engine/format/key_order.h"

namespace kestrel::engine {

// Deeper than any tree the file can hold (capacity 3 at the longest keys and
// at most 2,000,000,000 / 4096 pages); a deeper descent means a damaged file.
inline constexpr size_t kMaxTreeDepth = 48;

// Where a cursor stands: on one key of one tree, with that key's leaf pinned.
// Move-only; it must be released (or destroyed) before its tree's cache.
class TTreePosition {
 public:
  bool OnKey() const { return static_cast<bool>(leaf_); }
  // The key, record number and 1-based ordinal of the key stood on (OnKey()).
  const uint8_t* Key() const { return key_.data(); }
  uint32_t RecordNumber() const { return record_; }
  uint32_t Ordinal() const { return ordinal_; }
  // The leaf page and the entry in it (0-based).
  uint32_t LeafOffset() const { return leaf_ ? leaf_->Offset() : 0; }
  size_t Entry() const { return entry_; }
  // Appends the record numbers of up to `count` entries after (forward) or
  // before the one stood on, as far as its leaf reaches.
  void LeafNeighbours(bool forward, size_t count, std::vector<uint32_t>* out) const {
    if (!leaf_) return;
    const TPage& page = *leaf_;
    if (forward) {
      for (size_t i = entry_ + 1; i < page.Count() && count > 0; ++i, --count) out->push_back(page.Value(i));
    } else {
      for (size_t i = entry_; i > 0 && count > 0; --i, --count) out->push_back(page.Value(i - 1));
    }
  }
  void Clear() {
    leaf_.Release();
    ordinal_ = 0;
  }

 private:
  friend class TIndexTree;

  TPageCache::TPin leaf_;
  size_t entry_ = 0;
  uint32_t ordinal_ = 0;
  uint32_t record_ = 0;
  uint64_t generation_ = 0;
  std::vector<uint8_t> key_;
};

class TIndexTree {
 public:
  // The tree of the index in `slot` (number `slot_number`), whose pages are
  // cached in `cache` (with the store of the index file). `slot` and `cache`
  // must outlive the tree; changes of the root or free head are made in
  // `slot` and reported through MarkHeaderChanged().
  TIndexTree(TIndexSlot& slot, int slot_number, TPageCache& cache, const TKeyOrder& order);
  TIndexTree(const TIndexTree&) = delete;
  TIndexTree& operator=(const TIndexTree&) = delete;

  uint16_t KeyLength() const { return format_.key_length; }
  TPageCache& Cache() const { return cache_; }
  const TIndexSlot& Slot() const { return slot_; }

  // Keys passed in are KeyLength() bytes.
  bool FindKey(const uint8_t* key);
  // 9729 when the index holds `key`.
  void CheckUnique(const uint8_t* key);
  // Adds `key` for `record` (9729 when present; nothing changes then).
  void InsertKey(const uint8_t* key, uint32_t record);
  // Removes `key` (8708 when absent; nothing changes then).
  void DeleteKey(const uint8_t* key);
  // Deletes `old_key` and inserts `new_key`; 8708 when `old_key` is absent and
  // 9729 when `new_key` is another key already present, both before any change.
  void ReplaceKey(const uint8_t* old_key, const uint8_t* new_key, uint32_t record);
  // Frees every page of the tree onto the index's own free list and sets the
  // root to 0 (removing an index keeps the list for the slot's next index).
  void FreeAllPages();

  // The number of keys, from the root's subtree counts.
  uint32_t KeyCount();
  // Cursor placement; each returns whether `position` stands on a key (when
  // not, it is cleared). `length` is the significant prefix of `key`
  // (KeyLength() for a whole key).
  bool First(TTreePosition& position);
  bool Last(TTreePosition& position);
  // The first key whose prefix is not below `key`'s / the last one not above.
  bool SeekAtLeast(TTreePosition& position, const uint8_t* key, size_t length);
  bool SeekAtMost(TTreePosition& position, const uint8_t* key, size_t length);
  // The n-th key (1-based); false when n is 0 or above KeyCount().
  bool GoToOrdinal(TTreePosition& position, uint32_t n);
  // One key forward / back across sibling links, the ordinal kept. False at
  // the end / start, with `position` left where it was. A position taken
  // before a change (invariant 8) is found again from its key first: when its
  // key is gone, the step lands on the key that took its place.
  bool Next(TTreePosition& position);
  bool Prior(TTreePosition& position);
  // Keys whose prefix is below / not above `key`'s prefix: the rank of the
  // first key at or after `key` is CountBelow + 1, the last ordinal of a range
  // ending at `key` is CountAtMost.
  uint32_t CountBelow(const uint8_t* key, size_t length);
  uint32_t CountAtMost(const uint8_t* key, size_t length);

 private:
  friend class TIndexCheck;

  enum class TRole { kRoot, kChild, kFree };
  enum class TFollow { kLastBelow, kLastAtMost };
  struct TStep {
    TPageCache::TPin pin;
    size_t index = 0;  // entry followed, or the entry's place in the leaf
  };
  // A leaf and an entry in it, before it is handed to a position.
  struct TPlace {
    TPageCache::TPin leaf;
    size_t entry = 0;
    uint32_t ordinal = 0;
  };

  // Runs `operation` until no page read reports another user's change.
  template <typename TOperation>
  auto Retry(TOperation&& operation);
  [[noreturn]] void Fail(int code) const;

  TPageCache::TPin Load(uint32_t offset, TRole role);
  // A page beside `of` on its level (not `of` itself, same kind of page).
  TPageCache::TPin LoadSibling(uint32_t offset, const TPage& of);

  // Read-only descent to a leaf; `left` gets the number of keys in the leaves
  // before it. An empty pin for an empty tree.
  TPageCache::TPin DescendToLeaf(const uint8_t* key, size_t length, TFollow follow, uint32_t& left);
  // Descent for a change: fills path_ from the root to the leaf.
  void DescendPath(const uint8_t* key);
  void ReleasePath();

  bool SeekAtLeastPlace(TPlace& place, const uint8_t* key, size_t length);
  bool SeekAtMostPlace(TPlace& place, const uint8_t* key, size_t length);
  void Assign(TTreePosition& position, TPlace& place) const;
  bool StepForward(TPlace& place, TPage& leaf, size_t entry, uint32_t ordinal);
  bool StepBack(TPlace& place, TPage& leaf, size_t entry, uint32_t ordinal);

  void InsertOnce(const uint8_t* key, uint32_t record);
  void DeleteOnce(const uint8_t* key);
  // Copies the first key of the page at `level` into its ancestors while the
  // entry changed is the first of its page.
  void PropagateFirstKey(size_t level);
  void Split(size_t level);
  void Rebalance(size_t level);
  void CollapseRoot();
  // Takes `page` out of its level's links.
  void Unlink(TPage& page);
  // Frees the page at `level` and removes its entry from the parent.
  void RemoveFromParent(size_t level);

  // The pages the splits of inserting `key` at `at` of `leaf` will take.
  size_t PagesForSplits(const TPage& leaf, size_t at, const uint8_t* key) const;
  // Takes those pages before anything changes, so that a full file or a bad
  // free page fails with the tree untouched.
  void ReservePages(size_t pages);
  // A reserved page, else a newly allocated one.
  TPageCache::TPin TakePage();
  TPageCache::TPin AllocatePage();
  void FreePage(TPage& page);
  void SetRoot(uint32_t offset);

  TIndexSlot& slot_;
  int slot_number_;
  TPageCache& cache_;
  TPageFormat format_;
  TKeyOrder order_;
  bool modifying_ = false;
  std::array<TStep, kMaxTreeDepth> path_;
  size_t depth_ = 0;
  std::array<TPageCache::TPin, kMaxTreeDepth + 1> reserved_;
  size_t reserved_count_ = 0;
};

}  // namespace kestrel::engine
