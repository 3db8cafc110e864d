/*
 * Walks an index tree depth first from its root, checking each page against what its parent says
 * about it, then compares the sibling links level by level and last follows the free list. The
 * walk fills seen_, links_ and levels_, which the two later passes read, so the passes depend on
 * that order. The first fault ends the check and is the one kept in the report. A page that cannot
 * be pinned throws TRestart, and Run then begins again with empty state.
 */
#include "engine/btree/index_check.h"

namespace kestrel::engine {

TIndexCheckReport TIndexCheck::Run() {
  return RetryOnRestart(
      [this] {
        RunOnce();
        return std::move(report_);
      },
      [] {});
}

// Clears all state first, because an attempt cut short by a restart leaves pages in seen_ that
// would otherwise count as reached twice.
void TIndexCheck::RunOnce() {
  report_ = TIndexCheckReport();
  seen_.clear();
  links_.clear();
  levels_.clear();
  leaf_depth_ = 0;
  const uint32_t root = tree_.slot_.root;
  if (root != 0) {
    report_.key_count = CheckPage(root, 0, nullptr, nullptr);
    report_.depth = levels_.size();
    if (report_.Sound()) CheckLinks();
  }
  // Runs for an empty tree too. seen_ still holds the tree's pages, so a page that is both in the
  // tree and on the free list is found here.
  if (report_.Sound()) CheckFreeList();
}

std::string TIndexCheck::Name(uint32_t offset) const { return "page " + std::to_string(offset); }

void TIndexCheck::Report(uint32_t offset, const std::string& what) {
  if (report_.Sound()) report_.error = Name(offset) + ": " + what;
}

TPageCache::TPin TIndexCheck::Read(uint32_t offset) {
  TPageCache::TPin pin = tree_.cache_.Fetch(offset);
  if (!pin) throw TRestart{};
  return pin;
}

// Returns 0 after a fault, so callers test Sound before they trust the count.
uint32_t TIndexCheck::CheckPage(uint32_t offset, size_t depth, const uint8_t* first, const uint8_t* upper) {
  if (!report_.Sound()) return 0;
  if (offset == 0 || offset % kIndexPageSize != 0) {
    Report(offset, "no page offset");
    return 0;
  }
  if (depth >= kMaxTreeDepth) {
    Report(offset, "deeper than any tree");
    return 0;
  }
  if (!seen_.insert(offset).second) {
    Report(offset, "reached twice");
    return 0;
  }
  report_.tree_pages.push_back(offset);
  if (levels_.size() <= depth) levels_.resize(depth + 1);
  levels_[depth].push_back(offset);

  const TKeyOrder& order = tree_.order_;
  const size_t length = tree_.format_.key_length;
  TPageCache::TPin pin = Read(offset);
  const TPage& page = *pin;
  links_[offset] = {page.Prev(), page.Next()};
  if (page.IsRoot() != (depth == 0)) {
    Report(offset, "kind " + std::to_string(page.Kind()) + (depth == 0 ? " at the root" : " below the root"));
    return 0;
  }
  if (page.Count() == 0) {
    Report(offset, "no entries");
    return 0;
  }
  // A compressed leaf is limited by the bytes its entries take, other pages by their number of
  // entries.
  if (page.IsCompressedLeaf() ? page.UsedBytes() > kPageEntryArea : page.Count() > page.Capacity()) {
    Report(offset, "above its capacity");
    return 0;
  }
  if (first != nullptr && order.Compare(page.Key(0), first) != 0) {
    Report(offset, "first key differs from its parent's entry");
    return 0;
  }
  for (size_t i = 1; i < page.Count(); ++i) {
    // Equal neighbours are a fault as well: keys have to rise strictly.
    if (order.Compare(page.Key(i - 1), page.Key(i)) >= 0) {
      Report(offset, "keys " + std::to_string(i - 1) + " and " + std::to_string(i) + " out of order");
      return 0;
    }
  }
  if (upper != nullptr && order.Compare(page.Key(page.Count() - 1), upper) >= 0) {
    Report(offset, "last key not below the parent's next entry");
    return 0;
  }
  if (!page.HasChildren()) {
    // Stored as depth + 1 so that 0 can mean no leaf met yet; a root that is itself a leaf gives
    // 1.
    if (leaf_depth_ == 0) leaf_depth_ = depth + 1;
    if (leaf_depth_ != depth + 1) Report(offset, "leaf on another level than the first leaf");
    return static_cast<uint32_t>(page.Count());
  }

  // Copy what the children need so the walk pins one page at a time.
  const size_t count = page.Count();
  std::vector<uint8_t> keys(page.Key(0), page.Key(0) + count * length);
  std::vector<std::pair<uint32_t, uint32_t>> children;
  for (size_t i = 0; i < count; ++i) children.emplace_back(page.Value(i), page.SubtreeCount(i));
  pin.Release();

  uint32_t total = 0;
  for (size_t i = 0; i < count && report_.Sound(); ++i) {
    // With keys 10 and 20 and an upper bound of 30, child 0 is checked from 10 to below 20 and
    // child 1 from 20 to below 30. The pointers refer to `keys`, which lives until the recursion
    // returns.
    const uint8_t* next_key = i + 1 < count ? keys.data() + (i + 1) * length : upper;
    const uint32_t below = CheckPage(children[i].first, depth + 1, keys.data() + i * length, next_key);
    if (report_.Sound() && below != children[i].second) {
      Report(offset, "entry " + std::to_string(i) + " counts " + std::to_string(children[i].second) +
                         " keys, its subtree holds " + std::to_string(below));
    }
    total += below;
  }
  return total;
}

void TIndexCheck::CheckLinks() {
  // Children are visited in entry order, so each level lists its pages from left to right and
  // neighbours in the list must link to each other.
  for (const std::vector<uint32_t>& level : levels_) {
    for (size_t i = 0; i < level.size(); ++i) {
      const TLinks& links = links_[level[i]];
      const uint32_t prev = i == 0 ? 0 : level[i - 1];
      const uint32_t next = i + 1 == level.size() ? 0 : level[i + 1];
      if (links.prev != prev)
        return Report(level[i], "previous link " + std::to_string(links.prev) + ", the page before is " +
                                    std::to_string(prev));
      if (links.next != next)
        return Report(level[i], "next link " + std::to_string(links.next) + ", the page after is " +
                                    std::to_string(next));
    }
  }
}

void TIndexCheck::CheckFreeList() {
  for (uint32_t offset = tree_.slot_.free_head; offset != 0;) {
    if (offset % kIndexPageSize != 0) return Report(offset, "no page offset in the free list");
    // Also ends the loop when the free list runs in a circle.
    if (!seen_.insert(offset).second) return Report(offset, "reached twice (free list)");
    report_.free_pages.push_back(offset);
    TPageCache::TPin pin = Read(offset);
    if (pin->Count() != 0) return Report(offset, "free page with entries");
    offset = pin->Next();
  }
}

}  // namespace kestrel::engine
