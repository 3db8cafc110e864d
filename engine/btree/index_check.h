// TIndexCheck: a walk over a whole index that verifies the invariants of
// TIndexTree (index_tree.h, 1 to 7), for tests and the command-line tool.
//
// Pages are read through the tree's cache; a page the cache rejects raises
// its engine error (8965), every other fault is reported as text naming the
// page. A change by another user found while reading starts the walk again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/access/restart.h"
#include "engine/btree/index_tree.h"

namespace kestrel::engine {

struct TIndexCheckReport {
  std::string error;  // the first fault found; empty when the index is sound
  uint32_t key_count = 0;
  size_t depth = 0;                  // levels of the tree, 0 when it is empty
  std::vector<uint32_t> tree_pages;  // every page of the tree, root first
  std::vector<uint32_t> free_pages;  // the index's free list, head first

  bool Sound() const { return error.empty(); }
};

class TIndexCheck {
 public:
  explicit TIndexCheck(TIndexTree& tree) : tree_(tree) {}

  TIndexCheckReport Run();

 private:
  struct TLinks {
    uint32_t prev = 0;
    uint32_t next = 0;
  };

  void RunOnce();
  // Checks the subtree at `offset`; `first` is the key its parent names it by
  // (null for the root) and `upper` the parent's next key (null: none).
  // Returns its number of keys.
  uint32_t CheckPage(uint32_t offset, size_t depth, const uint8_t* first, const uint8_t* upper);
  void CheckLinks();
  void CheckFreeList();
  TPageCache::TPin Read(uint32_t offset);
  void Report(uint32_t offset, const std::string& what);
  std::string Name(uint32_t offset) const;

  TIndexTree& tree_;
  TIndexCheckReport report_;
  std::unordered_set<uint32_t> seen_;
  std::unordered_map<uint32_t, TLinks> links_;
  std::vector<std::vector<uint32_t>> levels_;  // pages of each level, left to right
  size_t leaf_depth_ = 0;
};

}  // namespace kestrel::engine
