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

void TIndexTrees::Rebuild() {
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
