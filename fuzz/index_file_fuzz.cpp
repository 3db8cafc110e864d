// Takes arbitrary bytes as the pages of an index file whose index has its
// root at page 1, then walks the tree forward and back, checks it whole,
// searches, inserts and deletes a few keys and writes the pages back.
// Damaged input must end in an engine error, never in a crash, a hang or a
// read out of bounds.
//
// Byte 0 chooses the index: bits 0-1 the key length (5, 14, 300 or 1036),
// bits 2-3 the compression, bit 4 keys ending in a record id, bit 5 a free
// list starting at page 2. The bytes after it are the file from page 1 on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/btree/index_check.h"
#include "engine/btree/index_tree.h"
#include "engine/btree/write_back.h"
#include "engine/errors/engine_error.h"
#include "engine/testing/index_tree_fixture.h"

namespace {

using kestrel::engine::EEngineError;
using kestrel::engine::kIndexPageSize;
using kestrel::engine::TIndexCheck;
using kestrel::engine::TIndexTree;
using kestrel::engine::TTreePosition;
using kestrel::testing::TMemoryPageStore;
using kestrel::testing::TTreeHarness;
using kestrel::testing::TTreeSetting;

constexpr int kMaxSteps = 4000;

template <typename TCall>
void Try(TCall&& call) {
  try {
    call();
  } catch (const EEngineError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 64 * kIndexPageSize) return 0;
  static const uint16_t kKeyLengths[] = {5, 14, 300, 1036};
  TTreeSetting setting;
  setting.key_length = kKeyLengths[data[0] & 3];
  setting.compression = static_cast<uint8_t>((data[0] >> 2) & 3);
  setting.unique = (data[0] & 0x10) == 0;
  setting.slot_number = setting.unique ? 0 : 1;
  setting.cache_pages = 6;

  const size_t pages = (size - 1 + kIndexPageSize - 1) / kIndexPageSize;
  TMemoryPageStore store(pages);
  std::memcpy(store.Bytes().data() + kIndexPageSize, data + 1, size - 1);
  TTreeHarness harness(store, setting);
  harness.slot.root = pages > 0 ? static_cast<uint32_t>(kIndexPageSize) : 0;
  harness.slot.free_head = (data[0] & 0x20) != 0 ? static_cast<uint32_t>(2 * kIndexPageSize) : 0;
  TIndexTree& tree = harness.tree;
  const size_t length = setting.key_length;

  Try([&] { TIndexCheck(tree).Run(); });
  Try([&] {
    TTreePosition at;
    for (int i = 0; i < kMaxSteps && (i == 0 ? tree.First(at) : tree.Next(at)); ++i) {
    }
    for (int i = 0; i < kMaxSteps && (i == 0 ? tree.Last(at) : tree.Prior(at)); ++i) {
    }
  });
  // Keys taken from the input itself, so some of them are present.
  std::vector<uint8_t> key(length);
  for (size_t i = 0; i < length; ++i) key[i] = data[(13 + i * 7) % size];
  Try([&] {
    TTreePosition at;
    const uint32_t count = tree.KeyCount();
    tree.GoToOrdinal(at, count / 2 + 1);
    tree.SeekAtLeast(at, key.data(), length);
    tree.SeekAtMost(at, key.data(), 3);
    tree.CountBelow(key.data(), length);
    tree.CountAtMost(key.data(), 2);
    tree.FindKey(key.data());
  });
  for (int round = 0; round < 3; ++round) {
    key[length - 1] = static_cast<uint8_t>(key[length - 1] + 1);
    Try([&] { tree.InsertKey(key.data(), static_cast<uint32_t>(round + 1)); });
  }
  Try([&] { tree.DeleteKey(key.data()); });
  Try([&] { TIndexCheck(tree).Run(); });
  Try([&] {
    std::array<kestrel::engine::TPageCache*, 1> caches = {&harness.cache};
    kestrel::engine::WriteBackPages(store, caches);
  });
  return 0;
}
