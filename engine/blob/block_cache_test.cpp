/*
 * Tests which blocks a four-slot cache may evict, its pin limit and what DropAll leaves behind.
 * Load stands in for a miss, filling and placing a slot without any file access. A test that keeps
 * the returned pin protects the block, while one that discards it leaves the block evictable
 * unless it is modified.
 */
#include "engine/blob/block_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/access/file_handler.h"
#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {
namespace {

constexpr size_t kCapacity = 4;
constexpr size_t kData = 46;

class BlockCacheTest : public ::testing::Test {
 protected:
  BlockCacheTest() : file_(session_), cache_(file_, kCapacity, kData) {}

  // Caches the block at `offset` in a fresh slot and returns its pin.
  TBlockCache::TPin Load(uint32_t offset) {
    TBlockCache::TPin slot = cache_.TakeSlot();
    if (!slot) return slot;
    slot->Clear();
    slot->owner = offset;
    cache_.Place(*slot, offset);
    return slot;
  }

  // The order matters: file_ is built from session_ and cache_ from file_, and the cache keeps a
  // reference to file_, so it must be destroyed first.
  TFileSession session_;
  TFileHandler file_;
  TBlockCache cache_;
};

TEST_F(BlockCacheTest, PinnedBlockSurvivesFillingTheCacheManyTimesOver) {
  TBlockCache::TPin held = Load(512);
  held->Data()[0] = 0x42;
  // The 40 loads cover offsets 576 to 3072. Each pin dies right after its check, so the three
  // slots beside 512 are reused in turn.
  for (uint32_t i = 1; i <= 10 * kCapacity; ++i) ASSERT_NE(Load(512 + i * 64).Get(), nullptr) << i;
  EXPECT_EQ(cache_.Find(512), held.Get());
  EXPECT_EQ(held->owner, 512u);
  EXPECT_EQ(held->Data()[0], 0x42);
  // The least recently used of the others went first.
  EXPECT_EQ(cache_.Find(512 + 1 * 64), nullptr);
  EXPECT_NE(cache_.Find(512 + 10 * kCapacity * 64), nullptr);
}

TEST_F(BlockCacheTest, ModifiedAndPinnedBlocksAreNeverTakenAsSlots) {
  TBlockCache::TPin a = Load(512);
  TBlockCache::TPin b = Load(576);
  // These pins end with their statements, so only the modified mark protects 640 and 704.
  Load(640)->SetModified();
  Load(704)->SetModified();
  EXPECT_EQ(cache_.TakeSlot().Get(), nullptr) << "every block is pinned or modified";

  std::vector<TBlock*> modified = cache_.ModifiedUnpinned();
  ASSERT_EQ(modified.size(), 2u);
  EXPECT_EQ(modified[0]->Offset(), 640u);
  EXPECT_EQ(modified[1]->Offset(), 704u);

  // Once clean, 704 is the only block that can be evicted: 512 and 576 are pinned and 640 is still
  // modified.
  modified[1]->SetModified(false);
  TBlockCache::TPin slot = cache_.TakeSlot();
  ASSERT_NE(slot.Get(), nullptr);
  EXPECT_EQ(cache_.Find(704), nullptr);
  EXPECT_NE(cache_.Find(640), nullptr);
}

TEST_F(BlockCacheTest, SixtyFifthPinFails) {
  std::vector<TBlockCache::TPin> pins;
  // The pin from Load is the first, so the loop adds 63.
  pins.push_back(Load(512));
  while (pins.size() < kMaxBlockPins) pins.push_back(cache_.Pin(*pins.front()));
  EXPECT_EQ(pins.front()->PinCount(), kMaxBlockPins);
  try {
    cache_.Pin(*pins.front());
    FAIL() << "no error";
  } catch (const EEngineError& error) {
    EXPECT_EQ(error.Code(), kErrBlobBuffers);
  }
  EXPECT_EQ(pins.front()->PinCount(), kMaxBlockPins);
  pins.clear();
  EXPECT_EQ(cache_.Find(512)->PinCount(), 0u);
}

TEST_F(BlockCacheTest, DropAllKeepsPinnedBlocksAliveUntilReleased) {
  TBlockCache::TPin held = Load(512);
  held->SetModified();
  Load(576);
  cache_.DropAll();
  EXPECT_EQ(cache_.Find(512), nullptr);
  EXPECT_EQ(cache_.Find(576), nullptr);
  EXPECT_EQ(held->owner, 512u) << "a holder still reads its block";
  EXPECT_FALSE(held->Modified());
  held.Release();
  // The block was modified before DropAll, so this checks that it did not stay listed.
  EXPECT_TRUE(cache_.ModifiedUnpinned().empty());
  for (uint32_t i = 0; i < kCapacity; ++i) EXPECT_NE(Load(1024 + i * 64).Get(), nullptr);
}

}  // namespace
}  // namespace kestrel::engine
