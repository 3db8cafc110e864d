// TTreeHarness: one index tree over a TMemoryPageStore, with its slot and its
// page cache, for tests of the index trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/btree/index_tree.h"
#include "engine/btree/page_cache.h"
#include "engine/format/index_slot.h"
#include "engine/format/key_order.h"
#include "engine/testing/memory_page_store.h"

namespace kestrel::testing {

struct TTreeSetting {
  uint16_t key_length = 5;
  uint8_t compression = engine::kCompressNone;
  int slot_number = engine::kPrimarySlot;  // 1 to 30 with unique = false: keys end in a record id
  bool unique = true;
  size_t cache_pages = engine::kPageCacheCapacity;
};

inline engine::TIndexSlot SlotFor(const TTreeSetting& setting) {
  engine::TIndexSlot slot;
  slot.name = setting.slot_number == engine::kPrimarySlot ? "" : "Index";
  slot.key_length = setting.key_length;
  slot.compression = setting.compression;
  slot.unique = setting.unique;
  return slot;
}

inline engine::TPageFormat FormatFor(const TTreeSetting& setting) {
  const engine::TIndexSlot slot = SlotFor(setting);
  return {setting.key_length, setting.compression, engine::HasRecordIdSuffix(setting.slot_number, slot)};
}

// One index of `store`, which may hold others.
struct TTreeHarness {
  TTreeHarness(TMemoryPageStore& store, const TTreeSetting& setting)
      : slot(SlotFor(setting)),
        cache(store, setting.slot_number, FormatFor(setting), setting.cache_pages),
        tree(slot, setting.slot_number, cache, engine::TKeyOrder(setting.key_length, false)) {}

  engine::TIndexSlot slot;
  engine::TPageCache cache;
  engine::TIndexTree tree;
};

// A whole key of `length` bytes: the big-endian `n` at its end, 01 in front
// and the rest zero.
inline std::vector<uint8_t> NumberKey(uint32_t n, size_t length) {
  std::vector<uint8_t> key(length);
  key[0] = 1;
  for (size_t i = 0; i < 4 && i + 1 < length; ++i) key[length - 1 - i] = static_cast<uint8_t>(n >> (8 * i));
  return key;
}

}  // namespace kestrel::testing
