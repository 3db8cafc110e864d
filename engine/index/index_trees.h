// TIndexTrees: the B+-trees of one index file, each over its own page cache.
//
// Trees and caches are made on first use from the slot as it stands, and
// made anew after a definition change (the key length, compression or order
// of a slot may have changed). Changed pages are written before a cache goes,
// so nothing a tree changed is lost when the trees are rebuilt.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "engine/btree/index_page_store.h"
#include "engine/btree/index_tree.h"
#include "engine/btree/page_cache.h"
#include "engine/format/index_slot.h"
#include "engine/format/key_order.h"

namespace kestrel::engine {

class TIndexTrees {
 public:
  // The key order of a slot as the file describes it now.
  using TKeyOrderOf = std::function<TKeyOrder(int slot)>;

  // The pages come from `store`; `slots` are the file's header slots, whose
  // roots and free-list heads the trees change.
  TIndexTrees(TIndexPageStore& store, std::array<TIndexSlot, kIndexSlotCount>& slots, TKeyOrderOf key_order)
      : store_(store), slots_(slots), key_order_(std::move(key_order)) {}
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
  // Forgets the pages of every index that overlap [offset, offset + length)
  // (see TPageCache::Forget); false when one of them is changed.
  bool ForgetPages(int64_t offset, int64_t length);
  // Writes back, then forgets every tree and cache; they are made anew from
  // the slots on their next use. No position may be held.
  void Rebuild();
  // Forgets every tree and cache without writing (the file closes).
  void Close();

 private:
  TIndexPageStore& store_;
  std::array<TIndexSlot, kIndexSlotCount>& slots_;
  TKeyOrderOf key_order_;
  std::array<std::unique_ptr<TPageCache>, kIndexSlotCount> caches_;
  std::array<std::unique_ptr<TIndexTree>, kIndexSlotCount> trees_;
};

}  // namespace kestrel::engine
