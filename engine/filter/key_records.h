// The record numbers of a run of keys of an index, read a leaf at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/btree/index_tree.h"

namespace kestrel::engine {

// Calls `take` with the record number of each key `first`..`last` (1-based
// ordinals) in key order, with one descent per leaf. False when another
// user's change was found on the way: the ordinals no longer describe the
// same keys and what was taken is to be read again.
template <typename TTake>
bool TakeKeyRecords(TIndexTree& tree, uint32_t first, uint32_t last, TTake&& take) {
  const uint64_t generation = tree.Cache().Generation();
  TTreePosition position;
  std::vector<uint32_t> leaf;
  for (uint32_t ordinal = first; first != 0 && ordinal <= last && tree.GoToOrdinal(position, ordinal);) {
    take(position.RecordNumber());
    leaf.clear();
    position.LeafNeighbours(true, last - ordinal, &leaf);
    for (uint32_t n : leaf) take(n);
    ordinal += 1 + static_cast<uint32_t>(leaf.size());
  }
  return tree.Cache().Generation() == generation;
}

}  // namespace kestrel::engine
