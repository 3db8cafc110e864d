/*
 * Builds each slot's page cache and tree as a pair on first use, and passes write-back and
 * forgetting on to the caches that exist.
 */
#include "engine/index/index_trees.h"

#include <vector>

#include "engine/btree/write_back.h"

namespace kestrel::engine {

TIndexTree& TIndexTrees::Tree(int slot) {
  if (!trees_[slot]) {
    TIndexSlot& s = slots_[slot];
    const TPageFormat format{s.key_length, s.compression, HasRecordIdSuffix(slot, s)};
    caches_[slot] = std::make_unique<TPageCache>(store_, slot, format);
    trees_[slot] = std::make_unique<TIndexTree>(s, slot, *caches_[slot], key_order_(slot));
  }
  return *trees_[slot];
}

void TIndexTrees::WriteBack() {
  std::vector<TPageCache*> caches;
  for (const auto& cache : caches_) {
    if (cache) caches.push_back(cache.get());
  }
  WriteBackPages(store_, caches);
}

void TIndexTrees::DropAll() {
  for (const auto& cache : caches_) {
    if (cache) cache->DropAll();
  }
}

bool TIndexTrees::ForgetPages(int64_t offset, int64_t length) {
  bool all = true;
  // Rounds down to a page start, so a range beginning mid-page covers that page too: with
  // 4096-byte pages, offset 5000 would give 4096.
  const int64_t first = offset / int64_t{kIndexPageSize} * int64_t{kIndexPageSize};
  for (int64_t page = first; page < offset + length; page += int64_t{kIndexPageSize}) {
    for (const auto& cache : caches_) {
      // Forget stands left of && so that it still runs after an earlier cache returned false.
      if (cache) all = cache->Forget(static_cast<uint32_t>(page)) && all;
    }
  }
  return all;
}

void TIndexTrees::Rebuild() {
  // Has to come first, since Close discards changed pages unwritten.
  WriteBack();
  Close();
}

void TIndexTrees::Close() {
  for (int slot = 0; slot < kIndexSlotCount; ++slot) {
    trees_[slot].reset();
    caches_[slot].reset();
  }
}

}  // namespace kestrel::engine
