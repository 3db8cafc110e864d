/*
 * Checks which pages the cache keeps, evicts, writes and reads again, using a small cache over an
 * in-memory store that records reads and writes. Most cases fill the three slots and then ask for
 * one more page. The last test puts two caches over one store and checks how WriteBackPages groups
 * their changed pages into writes.
 */
#include "engine/btree/page_cache.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "engine/btree/write_back.h"
#include "engine/errors/error_codes.h"
#include "engine/testing/error_code.h"
#include "engine/testing/memory_page_store.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::TMemoryPageStore;

constexpr TPageFormat kFormat{5, kCompressNone, false};

// Tests count pages from 1, because offset 0 marks a vacant page object.
uint32_t PageAt(size_t n) { return static_cast<uint32_t>(n * kIndexPageSize); }

// A cache of `capacity` pages over a file of 8 empty leaves.
class PageCacheTest : public ::testing::Test {
 protected:
  explicit PageCacheTest(size_t capacity = 3) : store_(8), cache_(store_, 0, kFormat, capacity) {}

  TMemoryPageStore store_;
  TPageCache cache_;
};

TEST_F(PageCacheTest, APinnedPageIsNeverEvicted) {
  TPageCache::TPin held = cache_.Fetch(PageAt(1));
  // Page 1 holds one of the three slots, so these seven pages pass through the other two.
  for (size_t n = 2; n <= 8; ++n) cache_.Fetch(PageAt(n));
  EXPECT_EQ(cache_.Find(PageAt(1)), held.Get());
  EXPECT_EQ(cache_.Size(), 3u);
  held.Release();
  // Pages 1, 7 and 8 are cached now; three misses replace all of them.
  for (size_t n = 2; n <= 4; ++n) cache_.Fetch(PageAt(n));
  EXPECT_EQ(cache_.Find(PageAt(1)), nullptr);
}

TEST_F(PageCacheTest, AnUnchangedPageIsReusedBeforeAChangedOne) {
  // The temporary pin ends with the statement, which leaves page 1 changed but open to eviction.
  cache_.Fetch(PageAt(1))->MarkChanged();  // least recently used, changed
  cache_.Fetch(PageAt(2));
  cache_.Fetch(PageAt(3));
  // The cache is full with 1, 2 and 3. Page 1 is the oldest but changed, so page 2 gives up its
  // slot and nothing is written.
  cache_.Fetch(PageAt(4));
  EXPECT_NE(cache_.Find(PageAt(1)), nullptr);
  EXPECT_EQ(cache_.Find(PageAt(2)), nullptr);
  EXPECT_TRUE(store_.writes.empty());

  // With only changed pages unpinned, the least recently used one is written
  // and then reused.
  cache_.Fetch(PageAt(3))->MarkChanged();
  cache_.Fetch(PageAt(4))->MarkChanged();
  cache_.Fetch(PageAt(5));
  EXPECT_EQ(store_.writes, (std::vector<std::pair<uint32_t, size_t>>{{PageAt(1), 1}}));
  EXPECT_EQ(cache_.Find(PageAt(1)), nullptr);
}

TEST_F(PageCacheTest, PinLimitsFailWithIndexBuffers) {
  std::vector<TPageCache::TPin> pins;
  // The pin from Fetch is gone after this line, so the loop below can take all 64 pins itself.
  TPage& page = *cache_.Fetch(PageAt(1));
  for (uint32_t i = 0; i < kMaxPagePins; ++i) pins.push_back(cache_.Pin(page));
  EXPECT_EQ(CodeOf([&] { cache_.Pin(page); }), kErrIndexBuffers);
  EXPECT_EQ(page.PinCount(), kMaxPagePins);

  // Pages 1, 2 and 3 now pin every slot, so both a read and a Create must fail, although Create
  // reads nothing.
  pins.push_back(cache_.Fetch(PageAt(2)));
  pins.push_back(cache_.Fetch(PageAt(3)));
  EXPECT_EQ(CodeOf([&] { cache_.Fetch(PageAt(4)); }), kErrIndexBuffers);
  EXPECT_EQ(CodeOf([&] { cache_.Create(PageAt(9)); }), kErrIndexBuffers);
}

TEST_F(PageCacheTest, ABadPageFailsAndLeavesNothingCached) {
  store_.Bytes()[PageAt(2)] = 7;  // kind 7
  EXPECT_EQ(CodeOf([&] { cache_.Fetch(PageAt(2)); }), kErrIndexBuffers);
  EXPECT_EQ(cache_.Find(PageAt(2)), nullptr);
  EXPECT_TRUE(cache_.Fetch(PageAt(3)));
}

TEST_F(PageCacheTest, DroppedPagesAreReadAgainAndPinnedOnesKeepTheirEntries) {
  // Create marks the page changed without writing it, so the insert below exists only in memory.
  TPageCache::TPin held = cache_.Create(PageAt(1));
  const uint8_t key[5] = {1, 2, 3, 4, 5};
  held->Insert(0, key, 42, 0);
  const uint64_t generation = cache_.Generation();
  cache_.DropAll();
  EXPECT_NE(cache_.Generation(), generation);
  EXPECT_EQ(held->Offset(), 0u);
  EXPECT_FALSE(held->Changed());
  EXPECT_EQ(held->Value(0), 42u);
  const size_t reads = store_.page_reads;
  EXPECT_EQ(cache_.Fetch(PageAt(1))->Count(), 0u);  // the file never got the change
  EXPECT_EQ(store_.page_reads, reads + 1);
}

TEST_F(PageCacheTest, ReadsWaitForTheChangeCheck) {
  bool changed = true;
  // The check answers true once and then false: the first Fetch gives an empty pin, the second
  // reads the page.
  store_.SetChangeCheck([&] { return std::exchange(changed, false); });
  EXPECT_FALSE(cache_.Fetch(PageAt(1)));
  EXPECT_TRUE(cache_.Fetch(PageAt(1)));
  changed = true;
  EXPECT_TRUE(cache_.Fetch(PageAt(1)));  // cached: no check
}

class PageCacheCloseTest : public PageCacheTest {
 protected:
  // A capacity of 40 is above the 31 that Close keeps, so nine pages have to go.
  PageCacheCloseTest() : PageCacheTest(40) {}
};

TEST_F(PageCacheCloseTest, CloseCutsTheCacheBackTo31Pages) {
  // Create does not read, so the offsets may lie past the 8 pages of the file.
  for (size_t n = 1; n <= 40; ++n) cache_.Create(PageAt(n));
  EXPECT_EQ(cache_.Size(), 40u);
  cache_.Close();
  EXPECT_EQ(cache_.Size(), kPageCacheCapacity);
  EXPECT_EQ(cache_.Capacity(), kPageCacheCapacity);
  EXPECT_EQ(cache_.Find(PageAt(1)), nullptr);
}

TEST(WriteBackTest, EachRunOfConsecutiveChangedPagesIsOneWrite) {
  TMemoryPageStore store(8);
  TPageCache primary(store, 0, kFormat);
  TPageCache secondary(store, 1, TPageFormat{14, kCompressBoth, true});
  // Pages 1, 2 and 3 over two indexes (3 pinned, as a cursor's leaf is), 5
  // alone; 4 is cached unchanged.
  TPageCache::TPin cursor_leaf = primary.Create(PageAt(3));
  const uint8_t key[5] = {1, 0, 0, 0, 9};
  cursor_leaf->Insert(0, key, 77, 0);
  primary.Create(PageAt(1));
  secondary.Create(PageAt(2));
  secondary.Create(PageAt(5));
  primary.Fetch(PageAt(4));
  // The caches are not listed in page order, so the run 1 to 3 forms only if pages are ordered
  // across both.
  std::array<TPageCache*, 2> caches = {&secondary, &primary};
  WriteBackPages(store, caches);
  EXPECT_EQ(store.writes, (std::vector<std::pair<uint32_t, size_t>>{{PageAt(1), 3}, {PageAt(5), 1}}));
  // Without compression the key follows the page header directly, so its fifth byte, 9, is at
  // offset 4. Finding it shows that page 3 landed in its place within the joined write.
  EXPECT_EQ(store.Bytes()[PageAt(3) + kPageHeaderSize + 4], 9);
  EXPECT_FALSE(cursor_leaf->Changed());

  store.writes.clear();
  // The first call cleared the changed marks, so a second one has nothing to write.
  WriteBackPages(store, caches);
  EXPECT_TRUE(store.writes.empty());
}

}  // namespace
}  // namespace kestrel::engine
