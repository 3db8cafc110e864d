/*
 * Keeps fixed-length keys in a tree of pages whose inner entries hold a child's first key, its
 * offset and the number of keys below it, so ordinals and counts come from one descent. Public
 * operations run under Retry: while nothing has changed, a page that cannot be pinned throws
 * TRestart and the work begins again at the root; once modifying_ is set it is an error instead.
 * Inserts and deletes descend along path_, correct the counts above the leaf, then split or
 * rebalance from the leaf upwards. Positions keep their key beside the pinned leaf, so they can be
 * found again after the cache's generation moves.
 */
#include "engine/btree/index_tree.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

namespace {

// Clears the flag of a change under way however the change ends.
class TChangeScope {
 public:
  // The constructor does not raise the flag. Each operation does so itself after the checks that
  // may still fail or restart, and the scope lowers it on return and on exceptions alike.
  explicit TChangeScope(bool& modifying) : modifying_(modifying) {}
  ~TChangeScope() { modifying_ = false; }
  TChangeScope(const TChangeScope&) = delete;
  TChangeScope& operator=(const TChangeScope&) = delete;

 private:
  bool& modifying_;
};

}  // namespace

// The page format is taken from the cache, so the cache and the slot must describe the same index;
// the asserts check key length, compression and record id suffix.
TIndexTree::TIndexTree(TIndexSlot& slot, int slot_number, TPageCache& cache, const TKeyOrder& order)
    : slot_(slot), slot_number_(slot_number), cache_(cache), format_(cache.Format()), order_(order) {
  assert(format_.key_length == slot.key_length && format_.compression == slot.compression);
  assert(format_.record_id_suffix == HasRecordIdSuffix(slot_number, slot));
}

template <typename TOperation>
auto TIndexTree::Retry(TOperation&& operation) {
  // Dropping the path between attempts lets the next one begin without pins from the attempt that
  // was cut short.
  return RetryOnRestart(operation, [this] { ReleasePath(); });
}

void TIndexTree::Fail(int code) const {
  cache_.Store().Fail(code, slot_number_);
  std::abort();  // a store whose Fail returns breaks its contract
}

// Checks a page against the role its link gives it, so callers may rely on a root or child having
// at least one entry and on a free page having none.
TPageCache::TPin TIndexTree::Load(uint32_t offset, TRole role) {
  if (offset == 0 || offset % kIndexPageSize != 0) Fail(kErrIndexBuffers);
  TPageCache::TPin pin = cache_.Fetch(offset);
  if (!pin) {
    // Starting over here would apply a half-made change a second time, for example raise the
    // subtree counts twice, so this is an error and not a restart.
    if (modifying_) Fail(kErrIndexBuffers);
    throw TRestart{};
  }
  const TPage& page = *pin;
  switch (role) {
    case TRole::kRoot:
      if (!page.IsRoot() || page.Count() == 0) Fail(kErrIndexBuffers);
      break;
    case TRole::kChild:
      if (page.IsRoot() || page.Count() == 0) Fail(kErrIndexBuffers);
      break;
    case TRole::kFree:
      if (page.Count() != 0) Fail(kErrIndexBuffers);
      break;
  }
  return pin;
}

// A sibling must be another page of the same sort, leaf beside leaf or inner beside inner, because
// callers move entries between the two or step from one to the other.
TPageCache::TPin TIndexTree::LoadSibling(uint32_t offset, const TPage& of) {
  if (offset == of.Offset()) Fail(kErrIndexBuffers);
  TPageCache::TPin pin = Load(offset, TRole::kChild);
  if (pin->HasChildren() != of.HasChildren()) Fail(kErrIndexBuffers);
  return pin;
}

void TIndexTree::ReleasePath() {
  for (size_t i = 0; i < depth_; ++i) path_[i].pin.Release();
  depth_ = 0;
  while (reserved_count_ > 0) reserved_[--reserved_count_].Release();
}

// ---------------------------------------------------------------------------
// Descents

TPageCache::TPin TIndexTree::DescendToLeaf(const uint8_t* key, size_t length, TFollow follow,
                                           uint32_t& left) {
  // Collects the number of keys in the subtrees passed on the left, so the ordinal of entry i in
  // the leaf returned is left + i + 1. An empty tree gives an empty pin and 0.
  left = 0;
  if (slot_.root == 0) return {};
  TPageCache::TPin pin = Load(slot_.root, TRole::kRoot);
  for (size_t depth = 1; pin->HasChildren(); ++depth) {
    // Bounds the loop when damaged child links form a circle.
    if (depth >= kMaxTreeDepth) Fail(kErrIndexBuffers);
    const TPage& page = *pin;
    // Among child keys 10, 20 and 30, a search for 20 takes child 0 with kLastBelow (LowerBound is
    // 1) and child 1 with kLastAtMost (UpperBound is 2).
    size_t i = follow == TFollow::kLastBelow ? page.LowerBound(key, order_, length)
                                             : page.UpperBound(key, order_, length);
    // A key below all entries goes to the first child, the place where it would be inserted.
    i = i == 0 ? 0 : i - 1;
    for (size_t j = 0; j < i; ++j) left += page.SubtreeCount(j);
    pin = Load(page.Value(i), TRole::kChild);
  }
  return pin;
}

// Pins the whole way from root to leaf. path_[level].index is the entry that leads to the page at
// level + 1; the leaf's own index is not set here. depth_ grows after a page is loaded, so it
// counts filled steps.
void TIndexTree::DescendPath(const uint8_t* key) {
  ReleasePath();
  uint32_t offset = slot_.root;
  for (;;) {
    if (depth_ >= kMaxTreeDepth) Fail(kErrIndexBuffers);
    TStep& step = path_[depth_];
    step.pin = Load(offset, depth_ == 0 ? TRole::kRoot : TRole::kChild);
    ++depth_;
    const TPage& page = *step.pin;
    if (!page.HasChildren()) return;
    const size_t i = page.UpperBound(key, order_, format_.key_length);
    step.index = i == 0 ? 0 : i - 1;
    offset = page.Value(step.index);
  }
}

// ---------------------------------------------------------------------------
// Keys

bool TIndexTree::FindKey(const uint8_t* key) {
  return Retry([&] {
    uint32_t left = 0;
    TPageCache::TPin leaf = DescendToLeaf(key, format_.key_length, TFollow::kLastAtMost, left);
    if (!leaf) return false;
    const size_t i = leaf->LowerBound(key, order_, format_.key_length);
    // The search may end past the last entry, so the bound is tested before the key is compared.
    return i < leaf->Count() && order_.Compare(leaf->Key(i), key) == 0;
  });
}

void TIndexTree::CheckUnique(const uint8_t* key) {
  if (FindKey(key)) Fail(kErrDuplicateKey);
}

void TIndexTree::InsertKey(const uint8_t* key, uint32_t record) {
  Retry([&] { InsertOnce(key, record); });
  ReleasePath();
}

// The order protects the tree: the duplicate test and the page reservation come before the first
// change to a page on the path, so a failure in either leaves the keys and counts as they were.
void TIndexTree::InsertOnce(const uint8_t* key, uint32_t record) {
  TChangeScope scope(modifying_);
  if (slot_.root == 0) {
    modifying_ = true;
    cache_.Touch();
    TPageCache::TPin root = AllocatePage();
    root->Reset(kRootLeaf);
    root->Insert(0, key, record, 0);
    SetRoot(root->Offset());
    return;
  }
  DescendPath(key);
  TStep& leaf_step = path_[depth_ - 1];
  TPage& leaf = *leaf_step.pin;
  const size_t at = leaf.LowerBound(key, order_, format_.key_length);
  if (at < leaf.Count() && order_.Compare(leaf.Key(at), key) == 0) Fail(kErrDuplicateKey);

  ReservePages(PagesForSplits(leaf, at, key));
  modifying_ = true;
  cache_.Touch();
  // Each inner page on the path gains one key below the entry that was followed. The leaf holds
  // the key itself and is left out.
  for (size_t level = 0; level + 1 < depth_; ++level) {
    TPage& page = *path_[level].pin;
    page.SetSubtreeCount(path_[level].index, page.SubtreeCount(path_[level].index) + 1);
    page.MarkChanged();
  }
  // The leaf may run above its capacity here; the loop below splits it.
  leaf.Insert(at, key, record, 0);
  leaf.MarkChanged();
  leaf_step.index = at;
  // The descent picks children whose first key is at most the new key, so position 0 means the new
  // key is the smallest in the tree and the entries above must take it.
  if (at == 0) PropagateFirstKey(depth_ - 1);
  // A split adds an entry to the parent, which may overflow in turn. After a split of level 0 the
  // break keeps the unsigned level from wrapping below 0.
  for (size_t level = depth_ - 1; path_[level].pin->Overflows(); --level) {
    Split(level);
    if (level == 0) break;
  }
  while (reserved_count_ > 0) FreePage(*reserved_[--reserved_count_]);
}

// Counts one page per level that will split, plus one if the root does. With three levels, an
// overflowing leaf and a full parent under a root with room need 2 pages; if the root is full as
// well, 3 siblings and a new root make 4.
size_t TIndexTree::PagesForSplits(const TPage& leaf, size_t at, const uint8_t* key) const {
  if (!leaf.OverflowsAfterInsert(at, key)) return 0;
  size_t pages = 1;
  for (size_t level = depth_ - 1;; --level) {
    if (level == 0) return pages + 1;  // a new root
    const TPage& parent = *path_[level - 1].pin;
    if (parent.Count() + 1 <= parent.Capacity()) return pages;
    ++pages;
  }
}

void TIndexTree::ReservePages(size_t pages) {
  // The right side of the assignment runs before reserved_count_ is raised, so after a failure the
  // count covers just the pages really held.
  try {
    while (reserved_count_ < pages) reserved_[reserved_count_++] = AllocatePage();
  } catch (const EEngineError&) {
    // Back onto the free list in reverse, which restores its order.
    while (reserved_count_ > 0) FreePage(*reserved_[--reserved_count_]);
    throw;
  }
}

// Uses the reserved pages first, last one first, and allocates when none is left.
TPageCache::TPin TIndexTree::TakePage() {
  if (reserved_count_ == 0) return AllocatePage();
  return std::move(reserved_[--reserved_count_]);
}

void TIndexTree::DeleteKey(const uint8_t* key) {
  Retry([&] { DeleteOnce(key); });
  ReleasePath();
}

// A missing key is reported before anything changes. Then the counts on the path drop by one, the
// entry goes, and Rebalance repairs the levels from the leaf up.
void TIndexTree::DeleteOnce(const uint8_t* key) {
  TChangeScope scope(modifying_);
  if (slot_.root == 0) Fail(kErrKeyNotFound);
  DescendPath(key);
  TPage& leaf = *path_[depth_ - 1].pin;
  const size_t at = leaf.LowerBound(key, order_, format_.key_length);
  if (at == leaf.Count() || order_.Compare(leaf.Key(at), key) != 0) Fail(kErrKeyNotFound);

  modifying_ = true;
  cache_.Touch();
  for (size_t level = 0; level + 1 < depth_; ++level) {
    TPage& page = *path_[level].pin;
    page.SetSubtreeCount(path_[level].index, page.SubtreeCount(path_[level].index) - 1);
    page.MarkChanged();
  }
  leaf.Remove(at);
  leaf.MarkChanged();
  // An emptied leaf has no first key to hand up; Rebalance removes it or refills it and corrects
  // the parents then.
  if (at == 0 && leaf.Count() > 0) PropagateFirstKey(depth_ - 1);
  Rebalance(depth_ - 1);
}

void TIndexTree::ReplaceKey(const uint8_t* old_key, const uint8_t* new_key, uint32_t record) {
  // Looked up before the delete, so a duplicate leaves the old key in place. Equal keys skip the
  // lookup, which would find the old key itself; delete and insert then just store the new record.
  if (order_.Compare(old_key, new_key) != 0 && FindKey(new_key)) Fail(kErrDuplicateKey);
  DeleteKey(old_key);
  InsertKey(new_key, record);
}

// Writes the page's first key into its parent's entry and climbs on while that entry is the
// parent's first. Under entry 2 one write is enough, as the parent's own first key has not
// changed.
void TIndexTree::PropagateFirstKey(size_t level) {
  const uint8_t* key = path_[level].pin->Key(0);
  while (level > 0) {
    --level;
    TPage& parent = *path_[level].pin;
    parent.SetKey(path_[level].index, key);
    parent.MarkChanged();
    if (path_[level].index != 0) return;
  }
}

// ---------------------------------------------------------------------------
// Splits

void TIndexTree::Split(size_t level) {
  // The page at this level keeps its offset and the lower half of its entries, so the link from
  // its left neighbour and its parent's entry stay valid. The upper half goes to a new page on its
  // right.
  TPage& old = *path_[level].pin;
  const bool was_root = old.IsRoot();
  const bool children = old.HasChildren();
  TPageCache::TPin fresh = TakePage();
  TPage& page = *fresh;
  page.Reset(children ? kInnerPage : kLeafPage);
  old.SetKind(children ? kInnerPage : kLeafPage);

  const size_t n = old.Count();
  // Rounds up: of 5 entries the old page keeps 3 and 2 move.
  const size_t keep = (n + 1) / 2;
  old.MoveEntries(keep, n - keep, page, 0);
  // Half the entries need not be half the bytes in a compressed leaf, so entries pass one by one
  // over the boundary, in key order, until both sides fit the entry area.
  if (old.IsCompressedLeaf()) {
    while (page.UsedBytes() > kPageEntryArea && page.Count() > 1) page.MoveEntries(0, 1, old, old.Count());
    while (old.UsedBytes() > kPageEntryArea && old.Count() > 1) old.MoveEntries(old.Count() - 1, 1, page, 0);
    if (old.Overflows() || page.Overflows()) Fail(kErrIndexBuffers);
  }

  // The old root becomes an ordinary page with no neighbour but the new one, so links it may carry
  // are cleared before they are copied below.
  if (was_root) {
    old.SetPrev(0);
    old.SetNext(0);
  } else if (old.Next() != 0) {
    TPageCache::TPin right = LoadSibling(old.Next(), old);
    if (right.Get() == &page) Fail(kErrIndexBuffers);
    right->SetPrev(page.Offset());
    right->MarkChanged();
  }
  page.SetPrev(old.Offset());
  // Must read old.Next() before the next line overwrites it, or the new page would link to itself.
  page.SetNext(old.Next());
  old.SetNext(page.Offset());
  old.MarkChanged();
  page.MarkChanged();

  if (was_root) {
    // This is the extra page PagesForSplits counts when the root splits.
    TPageCache::TPin root = TakePage();
    root->Reset(kRootWithChildren);
    root->Insert(0, old.Key(0), old.Offset(), old.KeyCount());
    root->Insert(1, page.Key(0), page.Offset(), page.KeyCount());
    SetRoot(root->Offset());
    return;
  }
  TPage& parent = *path_[level - 1].pin;
  const size_t at = path_[level - 1].index;
  // The insert already raised this entry's count for both halves together; now it is divided
  // between the two entries. The new one goes in at at + 1, never at 0, so the parent's first key
  // stays and nothing has to be propagated.
  parent.SetSubtreeCount(at, old.KeyCount());
  parent.Insert(at + 1, page.Key(0), page.Offset(), page.KeyCount());
  parent.MarkChanged();
}

// ---------------------------------------------------------------------------
// Underflow

void TIndexTree::Rebalance(size_t level) {
  for (;; --level) {
    TPage& page = *path_[level].pin;
    if (level == 0) {
      // The root may hold any number of entries above zero. An empty one leaves an empty tree,
      // marked by root 0.
      if (page.Count() == 0) {
        FreePage(page);
        SetRoot(0);
      } else if (page.HasChildren()) {
        CollapseRoot();
      }
      return;
    }
    if (page.IsCompressedLeaf()) {
      // Compressed leaves are not joined with neighbours; they stay until their last key is gone.
      if (page.Count() > 0) return;
      Unlink(page);
      RemoveFromParent(level);
      continue;
    }
    const size_t capacity = page.Capacity();
    if (page.Count() >= capacity / 2) return;

    TPage& parent = *path_[level - 1].pin;
    const size_t j = path_[level - 1].index;
    if (j > 0) {
      // Joined with the previous page.
      if (parent.Value(j - 1) != page.Prev()) Fail(kErrIndexBuffers);
      TPageCache::TPin pin = LoadSibling(page.Prev(), page);
      TPage& prev = *pin;
      const size_t total = prev.Count() + page.Count();
      // Joins just when the result keeps room for one more entry. With capacity 10, pages of 5 and
      // 4 become one, while 6 and 4 are evened out to 5 and 5.
      if (total < capacity) {
        if (page.Count() > 0) page.MoveEntries(0, page.Count(), prev, prev.Count());
        parent.SetSubtreeCount(j - 1, prev.KeyCount());
        // Unlink comes before RemoveFromParent, which frees the page and so resets the kind and
        // links that Unlink reads.
        Unlink(page);
        RemoveFromParent(level);
        prev.MarkChanged();
        continue;
      }
      // With 9 entries in the previous page and 4 here, total is 13 and want_prev 7: entries 7 and
      // 8 move to the front of this page, leaving 7 and 6.
      const size_t want_prev = (total + 1) / 2;
      if (prev.Count() > want_prev) {
        prev.MoveEntries(want_prev, prev.Count() - want_prev, page, 0);
      } else if (prev.Count() < want_prev) {
        page.MoveEntries(0, want_prev - prev.Count(), prev, prev.Count());
      }
      parent.SetSubtreeCount(j - 1, prev.KeyCount());
      parent.SetSubtreeCount(j, page.KeyCount());
      // Entry j is not the parent's first, so no level above needs the new key.
      parent.SetKey(j, page.Key(0));
      parent.MarkChanged();
      prev.MarkChanged();
      page.MarkChanged();
      return;
    }
    if (parent.Count() > 1) {
      // The first child: joined with the next page.
      if (parent.Value(1) != page.Next()) Fail(kErrIndexBuffers);
      TPageCache::TPin pin = LoadSibling(page.Next(), page);
      TPage& next = *pin;
      const size_t total = next.Count() + page.Count();
      if (total < capacity) {
        if (page.Count() > 0) page.MoveEntries(0, page.Count(), next, 0);
        parent.SetSubtreeCount(1, next.KeyCount());
        // The next page now begins with this page's entries. Its parent entry needs the new key
        // before RemoveFromParent, which makes it entry 0 and carries that key further up.
        parent.SetKey(1, next.Key(0));
        next.MarkChanged();
        Unlink(page);
        RemoveFromParent(level);
        continue;
      }
      const size_t want_page = total / 2;
      if (page.Count() < want_page) {
        next.MoveEntries(0, want_page - page.Count(), page, page.Count());
      } else if (page.Count() > want_page) {
        page.MoveEntries(want_page, page.Count() - want_page, next, 0);
      }
      parent.SetSubtreeCount(0, page.KeyCount());
      parent.SetSubtreeCount(1, next.KeyCount());
      parent.SetKey(1, next.Key(0));
      // If the delete emptied this page or took its first key, the parent's entry may be out of
      // date; it is set here and handed up below.
      parent.SetKey(0, page.Key(0));
      parent.MarkChanged();
      next.MarkChanged();
      page.MarkChanged();
      PropagateFirstKey(level - 1);
      return;
    }
    // The only child of its parent (keys of 1011 bytes or more): nothing to
    // join under the same parent. It stays as it is until it is empty, and is
    // then removed like an empty compressed leaf; counts and first keys were
    // kept right on the way down.
    if (page.Count() > 0) return;
    Unlink(page);
    RemoveFromParent(level);
  }
}

// Joins the two neighbours to each other and leaves the page's own links alone. Either side may be
// absent, shown by 0.
void TIndexTree::Unlink(TPage& page) {
  if (page.Prev() != 0) {
    TPageCache::TPin prev = LoadSibling(page.Prev(), page);
    prev->SetNext(page.Next());
    prev->MarkChanged();
  }
  if (page.Next() != 0) {
    TPageCache::TPin next = LoadSibling(page.Next(), page);
    next->SetPrev(page.Prev());
    next->MarkChanged();
  }
}

// Frees the page at `level` and takes its entry out of the parent. If that was entry 0, the next
// entry supplies the parent's first key, which must go up; an emptied parent has none and is left
// to the next round of Rebalance.
void TIndexTree::RemoveFromParent(size_t level) {
  FreePage(*path_[level].pin);
  TPage& parent = *path_[level - 1].pin;
  const size_t j = path_[level - 1].index;
  parent.Remove(j);
  parent.MarkChanged();
  if (j == 0 && parent.Count() > 0) PropagateFirstKey(level - 1);
}

void TIndexTree::CollapseRoot() {
  TStep& top = path_[0];
  // Repeats because the promoted child may have a single child too. With an inner capacity below 4
  // the half is at most 1 and the root stays, even with one child.
  while (top.pin->HasChildren() && top.pin->Count() == 1 && 1 < format_.InnerCapacity() / 2) {
    // Read before FreePage resets the old root.
    const uint32_t child_offset = top.pin->Value(0);
    TPageCache::TPin child = Load(child_offset, TRole::kChild);
    if (child.Get() == top.pin.Get()) Fail(kErrIndexBuffers);
    FreePage(*top.pin);
    child->SetKind(child->HasChildren() ? kRootWithChildren : kRootLeaf);
    child->SetPrev(0);
    child->SetNext(0);
    child->MarkChanged();
    SetRoot(child_offset);
    top.pin = std::move(child);
  }
}

// ---------------------------------------------------------------------------
// Pages

TPageCache::TPin TIndexTree::AllocatePage() {
  if (slot_.free_head == 0) return cache_.Create(cache_.Store().TakeNewPage());
  const uint32_t offset = slot_.free_head;
  TPageCache::TPin pin = Load(offset, TRole::kFree);
  if (pin->Next() == offset) Fail(kErrIndexBuffers);
  // The next link is read before Reset prepares the page for use.
  slot_.free_head = pin->Next();
  cache_.Store().MarkHeaderChanged();
  pin->Reset(kLeafPage);
  pin->MarkChanged();
  return pin;
}

// Puts the page at the head of the list, so the page freed last is reused first.
void TIndexTree::FreePage(TPage& page) {
  page.Reset(kLeafPage);
  page.SetNext(slot_.free_head);
  page.MarkChanged();
  slot_.free_head = page.Offset();
  cache_.Store().MarkHeaderChanged();
}

void TIndexTree::SetRoot(uint32_t offset) {
  slot_.root = offset;
  cache_.Store().MarkHeaderChanged();
}

// Works in two phases: a walk that collects offsets and may restart, then a pass that frees them
// without reading a page. A page reached twice is an error, since freeing it twice would loop the
// free list.
void TIndexTree::FreeAllPages() {
  std::vector<uint32_t> pages;
  Retry([&] {
    pages.clear();
    if (slot_.root == 0) return;
    std::unordered_set<uint32_t> seen;
    std::vector<std::pair<uint32_t, size_t>> pending = {{slot_.root, 0}};
    while (!pending.empty()) {
      const auto [offset, depth] = pending.back();
      pending.pop_back();
      if (depth >= kMaxTreeDepth || !seen.insert(offset).second) Fail(kErrIndexBuffers);
      pages.push_back(offset);
      TPageCache::TPin pin = Load(offset, depth == 0 ? TRole::kRoot : TRole::kChild);
      if (!pin->HasChildren()) continue;
      for (size_t i = 0; i < pin->Count(); ++i) pending.emplace_back(pin->Value(i), depth + 1);
    }
  });
  TChangeScope scope(modifying_);
  modifying_ = true;
  cache_.Touch();
  for (uint32_t offset : pages) {
    // The old content is no longer needed, so the page is taken with Create and not loaded.
    TPageCache::TPin pin = cache_.Create(offset);
    FreePage(*pin);
  }
  SetRoot(0);
}

// ---------------------------------------------------------------------------
// Positions

uint32_t TIndexTree::KeyCount() {
  return Retry([&]() -> uint32_t {
    if (slot_.root == 0) return 0;
    return Load(slot_.root, TRole::kRoot)->KeyCount();
  });
}

// Copies the key as well as keeping the pin: the key is what Next and Prior search for once the
// generation differs.
void TIndexTree::Assign(TTreePosition& position, TPlace& place) const {
  const TPage& leaf = *place.leaf;
  position.key_.resize(format_.key_length);
  std::memcpy(position.key_.data(), leaf.Key(place.entry), format_.key_length);
  position.record_ = leaf.Value(place.entry);
  position.entry_ = place.entry;
  position.ordinal_ = place.ordinal;
  position.generation_ = cache_.Generation();
  position.leaf_ = std::move(place.leaf);
}

bool TIndexTree::First(TTreePosition& position) {
  return Retry([&] {
    if (slot_.root == 0) {
      position.Clear();
      return false;
    }
    TPageCache::TPin pin = Load(slot_.root, TRole::kRoot);
    for (size_t depth = 1; pin->HasChildren(); ++depth) {
      if (depth >= kMaxTreeDepth) Fail(kErrIndexBuffers);
      pin = Load(pin->Value(0), TRole::kChild);
    }
    // Ordinals start at 1, entries at 0.
    TPlace place{std::move(pin), 0, 1};
    Assign(position, place);
    return true;
  });
}

bool TIndexTree::Last(TTreePosition& position) {
  return Retry([&] {
    if (slot_.root == 0) {
      position.Clear();
      return false;
    }
    TPageCache::TPin pin = Load(slot_.root, TRole::kRoot);
    uint32_t left = 0;
    for (size_t depth = 1; pin->HasChildren(); ++depth) {
      if (depth >= kMaxTreeDepth) Fail(kErrIndexBuffers);
      const size_t last = pin->Count() - 1;
      for (size_t j = 0; j < last; ++j) left += pin->SubtreeCount(j);
      pin = Load(pin->Value(last), TRole::kChild);
    }
    // Taken before the pin is moved away. With 200 keys to the left and 15 in the last leaf, entry
    // is 14 and the ordinal 215.
    const size_t entry = pin->Count() - 1;
    TPlace place{std::move(pin), entry, static_cast<uint32_t>(left + entry + 1)};
    Assign(position, place);
    return true;
  });
}

// `entry` and `ordinal` describe the key stepped from. At the last key it returns false and leaves
// `place` untouched.
bool TIndexTree::StepForward(TPlace& place, TPage& leaf, size_t entry, uint32_t ordinal) {
  if (entry + 1 < leaf.Count()) {
    place.leaf = cache_.Pin(leaf);
    place.entry = entry + 1;
  } else {
    if (leaf.Next() == 0) return false;
    TPageCache::TPin next = LoadSibling(leaf.Next(), leaf);
    if (next->HasChildren()) Fail(kErrIndexBuffers);
    place.leaf = std::move(next);
    place.entry = 0;
  }
  place.ordinal = ordinal + 1;
  return true;
}

bool TIndexTree::StepBack(TPlace& place, TPage& leaf, size_t entry, uint32_t ordinal) {
  if (entry > 0) {
    place.leaf = cache_.Pin(leaf);
    place.entry = entry - 1;
  } else {
    if (leaf.Prev() == 0) return false;
    TPageCache::TPin prev = LoadSibling(leaf.Prev(), leaf);
    if (prev->HasChildren()) Fail(kErrIndexBuffers);
    // The count is read before the pin moves into `place`.
    place.entry = prev->Count() - 1;
    place.leaf = std::move(prev);
  }
  place.ordinal = ordinal - 1;
  return true;
}

bool TIndexTree::SeekAtLeastPlace(TPlace& place, const uint8_t* key, size_t length) {
  // Over a whole key, an inner entry equal to it starts the subtree holding
  // it; over a prefix, keys with that prefix may also end the subtree before.
  const bool whole = length >= format_.key_length;
  uint32_t left = 0;
  TPageCache::TPin leaf =
      DescendToLeaf(key, length, whole ? TFollow::kLastAtMost : TFollow::kLastBelow, left);
  if (!leaf) return false;
  const size_t i = leaf->LowerBound(key, order_, length);
  if (i < leaf->Count()) {
    place.ordinal = left + static_cast<uint32_t>(i) + 1;
    place.entry = i;
    place.leaf = std::move(leaf);
    return true;
  }
  // All keys of this leaf are below the search key, so the answer is the next leaf's first entry.
  // With 40 keys to the left and 10 here, the step goes from ordinal 50 to 51.
  return StepForward(place, *leaf, leaf->Count() - 1, left + static_cast<uint32_t>(leaf->Count()));
}

bool TIndexTree::SeekAtMostPlace(TPlace& place, const uint8_t* key, size_t length) {
  uint32_t left = 0;
  TPageCache::TPin leaf = DescendToLeaf(key, length, TFollow::kLastAtMost, left);
  if (!leaf) return false;
  // A key that begins with the given prefix counts as equal, so this finds the last such key.
  const size_t i = leaf->UpperBound(key, order_, length);
  if (i > 0) {
    place.ordinal = left + static_cast<uint32_t>(i);
    place.entry = i - 1;
    place.leaf = std::move(leaf);
    return true;
  }
  // Reached when the key lies before the leaf's first entry, whose ordinal is left + 1.
  return StepBack(place, *leaf, 0, left + 1);
}

bool TIndexTree::SeekAtLeast(TTreePosition& position, const uint8_t* key, size_t length) {
  return Retry([&] {
    TPlace place;
    if (!SeekAtLeastPlace(place, key, length)) {
      position.Clear();
      return false;
    }
    Assign(position, place);
    return true;
  });
}

bool TIndexTree::SeekAtMost(TTreePosition& position, const uint8_t* key, size_t length) {
  return Retry([&] {
    TPlace place;
    if (!SeekAtMostPlace(place, key, length)) {
      position.Clear();
      return false;
    }
    Assign(position, place);
    return true;
  });
}

// Subtracts the counts of the subtrees it passes. For counts 40, 35 and 50, n = 80 leaves 40, then
// 5, and goes into child 2; in a leaf, 5 means entry 4.
bool TIndexTree::GoToOrdinal(TTreePosition& position, uint32_t n) {
  return Retry([&] {
    if (slot_.root == 0 || n == 0) {
      position.Clear();
      return false;
    }
    TPageCache::TPin pin = Load(slot_.root, TRole::kRoot);
    uint32_t rest = n;
    for (size_t depth = 1; pin->HasChildren(); ++depth) {
      if (depth >= kMaxTreeDepth) Fail(kErrIndexBuffers);
      size_t i = 0;
      while (i < pin->Count() && rest > pin->SubtreeCount(i)) rest -= pin->SubtreeCount(i++);
      if (i == pin->Count()) {
        // At the root this just means n is larger than the number of keys, a normal miss.
        if (depth == 1) {
          position.Clear();
          return false;
        }
        Fail(kErrIndexBuffers);  // the counts above promised more keys
      }
      pin = Load(pin->Value(i), TRole::kChild);
    }
    if (rest > pin->Count()) {
      if (pin->IsRoot()) {
        position.Clear();
        return false;
      }
      Fail(kErrIndexBuffers);
    }
    TPlace place{std::move(pin), rest - 1, n};
    Assign(position, place);
    return true;
  });
}

bool TIndexTree::Next(TTreePosition& position) {
  if (!position.OnKey()) return false;
  return Retry([&] {
    TPlace place;
    // An unchanged generation means the pinned leaf and entry still stand. Otherwise the saved key
    // is sought again; if it is gone, the first key above it already is the next one and no
    // further step is taken.
    if (position.generation_ != cache_.Generation()) {
      TPlace found;
      if (!SeekAtLeastPlace(found, position.key_.data(), format_.key_length)) return false;
      if (order_.Compare(found.leaf->Key(found.entry), position.key_.data()) != 0) {
        Assign(position, found);
        return true;
      }
      if (!StepForward(place, *found.leaf, found.entry, found.ordinal)) {
        // There is no next key, but the position takes the place just found, so it is current
        // again while staying on its key.
        Assign(position, found);
        return false;
      }
    } else if (!StepForward(place, *position.leaf_, position.entry_, position.ordinal_)) {
      return false;
    }
    Assign(position, place);
    return true;
  });
}

// Mirrors Next: if the saved key is gone, the last key below it is the answer without another
// step.
bool TIndexTree::Prior(TTreePosition& position) {
  if (!position.OnKey()) return false;
  return Retry([&] {
    TPlace place;
    if (position.generation_ != cache_.Generation()) {
      TPlace found;
      if (!SeekAtMostPlace(found, position.key_.data(), format_.key_length)) return false;
      if (order_.Compare(found.leaf->Key(found.entry), position.key_.data()) != 0) {
        Assign(position, found);
        return true;
      }
      if (!StepBack(place, *found.leaf, found.entry, found.ordinal)) {
        Assign(position, found);
        return false;
      }
    } else if (!StepBack(place, *position.leaf_, position.entry_, position.ordinal_)) {
      return false;
    }
    Assign(position, place);
    return true;
  });
}

uint32_t TIndexTree::CountBelow(const uint8_t* key, size_t length) {
  return Retry([&]() -> uint32_t {
    uint32_t left = 0;
    // Follows the last child starting below the key: keys with the given prefix may begin in an
    // earlier subtree, and passing that one whole would count them too.
    TPageCache::TPin leaf = DescendToLeaf(key, length, TFollow::kLastBelow, left);
    if (!leaf) return 0;
    return left + static_cast<uint32_t>(leaf->LowerBound(key, order_, length));
  });
}

// Subtracting CountBelow for the same prefix gives the number of keys that start with it.
uint32_t TIndexTree::CountAtMost(const uint8_t* key, size_t length) {
  return Retry([&]() -> uint32_t {
    uint32_t left = 0;
    TPageCache::TPin leaf = DescendToLeaf(key, length, TFollow::kLastAtMost, left);
    if (!leaf) return 0;
    return left + static_cast<uint32_t>(leaf->UpperBound(key, order_, length));
  });
}

}  // namespace kestrel::engine
