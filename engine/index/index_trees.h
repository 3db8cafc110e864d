// TIndexTrees: the B+-trees of one index file, each over its own page cache.
//
// Trees and caches are made on first use from the slot as it stands, and
// made anew after a definition change (the key length, compression or order
// of a slot may have changed). Changed pages are written before a cache goes,
// so nothing a tree changed is lost when the trees are rebuilt.
#pragma once

#include <array>
#include <memory>

#include "engine/btree/index_tree.h"
#include "engine/btree/page_cache.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

class TIndexFile;

class TIndexTrees {
 public:
  explicit TIndexTrees(TIndexFile& file) : file_(file) {}
  TIndexTrees(const TIndexTrees&) = delete;
  TIndexTrees& operator=(const TIndexTrees&) = delete;

  // The tree of slot 0..kSysDeletedSlot.
  TIndexTree& Tree(int slot);

  // Writes every changed page of every index, each run of consecutive
  // offsets with one write.
  void WriteBack();
  // Forgets every cached page without writing it (another user changed the
  // file); positions find their keys again.
  void DropAll();
  // Writes back, then forgets every tree and cache; they are made anew from
  // the slots on their next use. No position may be held.
  void Rebuild();
  // Forgets every tree and cache without writing (the file closes).
  void Close();

 private:
  TIndexFile& file_;
  std::array<std::unique_ptr<TPageCache>, kIndexSlotCount> caches_;
  std::array<std::unique_ptr<TIndexTree>, kIndexSlotCount> trees_;
};

}  // namespace kestrel::engine
