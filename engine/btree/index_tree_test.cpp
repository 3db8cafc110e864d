/*
 * Checks the tree at exact sizes, where a page splits, joins its neighbour or goes free, and its
 * answers to errors, damaged pages and changes by another user. A test builds a harness over an
 * in-memory store with Make(), which has to come before the other helpers, then changes numbered
 * keys and looks at the slot, the pages and the report of TIndexCheck. A derived fixture adds a
 * second harness over the same store and lets the store report that harness's change once, in the
 * middle of an operation.
 */
#include "engine/btree/index_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "engine/btree/index_check.h"
#include "engine/btree/write_back.h"
#include "engine/errors/error_codes.h"
#include "engine/testing/error_code.h"
#include "engine/testing/index_tree_fixture.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;
using testing::NumberKey;
using testing::TMemoryPageStore;
using testing::TTreeHarness;
using testing::TTreeSetting;
using TKey = std::vector<uint8_t>;

TTreeSetting Key(uint16_t length, uint8_t compression = kCompressNone,
                 size_t cache_pages = kPageCacheCapacity) {
  TTreeSetting setting;
  setting.key_length = length;
  setting.compression = compression;
  setting.cache_pages = cache_pages;
  return setting;
}

class IndexTreeTest : public ::testing::Test {
 protected:
  TTreeHarness& Make(const TTreeSetting& setting) {
    harness_ = std::make_unique<TTreeHarness>(store_, setting);
    return *harness_;
  }
  // Adds the keys from `from` up to but not including `to`, with n as the record number, so that a
  // test can tell a key by its record.
  void Insert(uint32_t from, uint32_t to) {
    for (uint32_t n = from; n < to; ++n) tree().InsertKey(NumberKey(n, length()).data(), n);
  }
  void Delete(uint32_t from, uint32_t to) {
    for (uint32_t n = from; n < to; ++n) tree().DeleteKey(NumberKey(n, length()).data());
  }
  TIndexTree& tree() { return harness_->tree; }
  TIndexSlot& slot() { return harness_->slot; }
  size_t length() const { return harness_->slot.key_length; }
  TPageCache::TPin PageAt(uint32_t offset) { return harness_->cache.Fetch(offset); }
  void ExpectSound() {
    const TIndexCheckReport report = TIndexCheck(tree()).Run();
    EXPECT_TRUE(report.Sound()) << report.error;
  }

  TMemoryPageStore store_;
  std::unique_ptr<TTreeHarness> harness_;
};

TEST_F(IndexTreeTest, TheFirstKeyMakesARootLeafAndThe372ndSplitsIt) {
  Make(Key(5));
  EXPECT_EQ(slot().root, 0u);
  Insert(0, 1);
  ASSERT_NE(slot().root, 0u);
  EXPECT_EQ(PageAt(slot().root)->Kind(), kRootLeaf);

  Insert(1, 371);
  EXPECT_EQ(PageAt(slot().root)->Kind(), kRootLeaf);
  EXPECT_EQ(PageAt(slot().root)->Count(), 371u);
  const uint32_t leaf = slot().root;
  // Key 371 is the 372nd: it halves the full leaf into keys 0 to 185 and 186 to 371.
  Insert(371, 372);
  TPageCache::TPin root = PageAt(slot().root);
  EXPECT_EQ(root->Kind(), kRootWithChildren);
  ASSERT_EQ(root->Count(), 2u);
  // The old root page stays in place as the left leaf; the right leaf and the root are the new
  // pages.
  EXPECT_EQ(root->Value(0), leaf);
  EXPECT_EQ(root->SubtreeCount(0), 186u);
  EXPECT_EQ(root->SubtreeCount(1), 186u);
  TPageCache::TPin left = PageAt(root->Value(0));
  TPageCache::TPin right = PageAt(root->Value(1));
  EXPECT_EQ(left->Kind(), kLeafPage);
  EXPECT_EQ(left->Next(), right->Offset());
  EXPECT_EQ(right->Prev(), left->Offset());
  EXPECT_EQ(TKey(root->Key(1), root->Key(1) + 5), NumberKey(186, 5));
  ExpectSound();
}

TEST_F(IndexTreeTest, AKeyBelowEveryKeyBecomesTheFirstKeyOnTheWholePath) {
  Make(Key(200));  // 19 entries a page: three levels from a few hundred keys
  // 590 keys need at least 32 leaves of 19, more than one root can point to, hence the third
  // level.
  Insert(10, 600);
  ASSERT_EQ(TIndexCheck(tree()).Run().depth, 3u);
  Insert(0, 1);
  const TKey lowest = NumberKey(0, 200);
  uint32_t offset = slot().root;
  for (int level = 0; level < 3; ++level) {
    TPageCache::TPin page = PageAt(offset);
    EXPECT_EQ(TKey(page->Key(0), page->Key(0) + 200), lowest) << "level " << level;
    // At the leaf this is a record number instead of a page, but the loop ends there.
    offset = page->Value(0);
  }
  ExpectSound();
}

TEST_F(IndexTreeTest, ARootWithOneChildLeftGivesWayToThatChild) {
  Make(Key(5));
  Insert(0, 372);
  const uint32_t old_root = slot().root;
  const uint32_t first_leaf = PageAt(old_root)->Value(0);
  Delete(200, 201);  // 185 keys: not below half of 371
  EXPECT_EQ(PageAt(slot().root)->SubtreeCount(1), 185u);
  Delete(201, 202);  // 184: joined with the left leaf, 370 keys in one
  EXPECT_EQ(slot().root, first_leaf);
  TPageCache::TPin root = PageAt(slot().root);
  EXPECT_EQ(root->Kind(), kRootLeaf);
  EXPECT_EQ(root->Count(), 370u);
  EXPECT_EQ(root->Next(), 0u);
  const TIndexCheckReport report = TIndexCheck(tree()).Run();
  EXPECT_TRUE(report.Sound()) << report.error;
  // The right leaf was freed first and the root after it. A freed page becomes the head of the
  // list, so the old root stands in front.
  EXPECT_EQ(report.free_pages.size(), 2u);
  EXPECT_EQ(report.free_pages.front(), old_root);
}

TEST_F(IndexTreeTest, DeletingTheLastKeyFreesTheRootLeaf) {
  Make(Key(5));
  Insert(0, 1);
  const uint32_t root = slot().root;
  Delete(0, 1);
  EXPECT_EQ(slot().root, 0u);
  EXPECT_EQ(slot().free_head, root);
  EXPECT_EQ(PageAt(root)->Count(), 0u);
  EXPECT_EQ(tree().KeyCount(), 0u);
  TTreePosition at;
  EXPECT_FALSE(tree().First(at));
  EXPECT_FALSE(tree().GoToOrdinal(at, 1));
}

TEST_F(IndexTreeTest, FreedPagesGoBackToTheirOwnIndexOnly) {
  TTreeSetting other = Key(5);
  other.slot_number = 1;
  TTreeHarness second(store_, other);
  Make(Key(5));
  Insert(0, 1000);
  Delete(0, 1000);
  const uint32_t end = store_.EndOffset();
  ASSERT_NE(slot().free_head, 0u);

  for (uint32_t n = 0; n < 400; ++n) second.tree.InsertKey(NumberKey(n, 5).data(), n);
  EXPECT_EQ(store_.EndOffset(), end + 3 * kIndexPageSize);  // two leaves and a root, all new
  const uint32_t grown = store_.EndOffset();
  // The same keys in the same order need as many pages as the first time, and the free list
  // supplies them all.
  Insert(0, 1000);
  EXPECT_EQ(store_.EndOffset(), grown);
  ExpectSound();
}

TEST_F(IndexTreeTest, CompressedLeavesAreFreedOnlyWhenEmpty) {
  Make(Key(14, kCompressBoth));
  Insert(0, 3000);
  const size_t pages = TIndexCheck(tree()).Run().tree_pages.size();
  // Keep only the first key of every leaf.
  std::vector<TKey> doomed;
  TTreePosition at;
  for (bool on = tree().First(at); on; on = tree().Next(at)) {
    if (at.Entry() > 0) doomed.emplace_back(at.Key(), at.Key() + 14);
  }
  at.Clear();
  for (const TKey& key : doomed) tree().DeleteKey(key.data());
  const TIndexCheckReport report = TIndexCheck(tree()).Run();
  EXPECT_TRUE(report.Sound()) << report.error;
  // No leaf was joined although each has one entry left; uncompressed leaves are joined once they
  // fall below half.
  EXPECT_EQ(report.tree_pages.size(), pages);
  EXPECT_EQ(report.key_count, 3000 - doomed.size());
}

TEST_F(IndexTreeTest, TinyPagesOfTheLongestKeysStayRight) {
  // Three entries a page: an only child under its parent appears and must
  // keep counts and first keys right through every delete.
  Make(Key(1036));
  // 13 keys at three a page take at least five leaves, so at least two pages above them and a root
  // over those: three levels or more.
  for (uint32_t n : {5, 1, 9, 3, 7, 2, 8, 4, 6, 0, 10, 11, 12})
    tree().InsertKey(NumberKey(n, 1036).data(), n);
  for (uint32_t n : {1, 5, 9, 3, 7, 0, 2, 12, 4, 11, 6, 10, 8}) {
    tree().DeleteKey(NumberKey(n, 1036).data());
    const TIndexCheckReport report = TIndexCheck(tree()).Run();
    ASSERT_TRUE(report.Sound()) << "after " << n << ": " << report.error;
  }
  EXPECT_EQ(slot().root, 0u);
}

TEST_F(IndexTreeTest, ErrorsChangeNothing) {
  Make(Key(5));
  Insert(0, 500);
  std::array<TPageCache*, 1> caches = {&harness_->cache};
  // With all changes written, the later write-back has only pages altered by a failing call to
  // write, and there must be none.
  WriteBackPages(store_, caches);
  const TKey present = NumberKey(7, 5);
  const TKey absent = NumberKey(900, 5);
  EXPECT_EQ(CodeOf([&] { tree().InsertKey(present.data(), 1); }), kErrDuplicateKey);
  EXPECT_EQ(CodeOf([&] { tree().CheckUnique(present.data()); }), kErrDuplicateKey);
  EXPECT_EQ(CodeOf([&] { tree().CheckUnique(absent.data()); }), 0);
  EXPECT_EQ(CodeOf([&] { tree().DeleteKey(absent.data()); }), kErrKeyNotFound);
  EXPECT_EQ(CodeOf([&] { tree().ReplaceKey(absent.data(), NumberKey(901, 5).data(), 1); }), kErrKeyNotFound);
  EXPECT_EQ(CodeOf([&] { tree().ReplaceKey(present.data(), NumberKey(8, 5).data(), 1); }), kErrDuplicateKey);
  store_.writes.clear();
  WriteBackPages(store_, caches);
  EXPECT_TRUE(store_.writes.empty());
  EXPECT_EQ(tree().KeyCount(), 500u);

  tree().ReplaceKey(present.data(), absent.data(), 77);
  EXPECT_FALSE(tree().FindKey(present.data()));
  TTreePosition at;
  ASSERT_TRUE(tree().Last(at));
  EXPECT_EQ(at.RecordNumber(), 77u);
}

// Regression: a split whose page could not be had left an overfull leaf that
// write-back then wrote past the end of its page.
TEST_F(IndexTreeTest, ASplitWithoutAPageLeavesTheTreeUntouched) {
  Make(Key(5));
  Insert(0, 371);
  slot().free_head = slot().root;  // a free list leading into the tree
  // The leaf is full, so key 371 needs a split with two pages, a right leaf and a new root. The
  // page at the head of the list has 371 entries and cannot be a free one, which has none.
  EXPECT_EQ(CodeOf([&] { Insert(371, 372); }), kErrIndexBuffers);
  EXPECT_EQ(slot().free_head, slot().root);
  // Undone so that TIndexCheck does not meet the root leaf a second time on the free list.
  slot().free_head = 0;
  const TIndexCheckReport report = TIndexCheck(tree()).Run();
  EXPECT_TRUE(report.Sound()) << report.error;
  EXPECT_EQ(report.key_count, 371u);
  std::array<TPageCache*, 1> caches = {&harness_->cache};
  EXPECT_EQ(CodeOf([&] { WriteBackPages(store_, caches); }), 0);
}

TEST_F(IndexTreeTest, ADamagedPageFailsWithIndexBuffers) {
  Make(Key(5));
  Insert(0, 1000);
  std::array<TPageCache*, 1> caches = {&harness_->cache};
  WriteBackPages(store_, caches);
  harness_->cache.DropAll();
  TPageCache::TPin root = PageAt(slot().root);
  // The second leaf starts at key 186, where the first split fell, so it holds key 200 and not key
  // 1.
  const uint32_t leaf = root->Value(1);
  root.Release();
  store_.Bytes()[leaf + kPageCount + 1] = 0x7F;  // an entry count far above 371
  harness_->cache.DropAll();
  EXPECT_EQ(CodeOf([&] { tree().FindKey(NumberKey(200, 5).data()); }), kErrIndexBuffers);
  EXPECT_EQ(CodeOf([&] { TIndexCheck(tree()).Run(); }), kErrIndexBuffers);
  EXPECT_TRUE(tree().FindKey(NumberKey(1, 5).data()));  // other leaves still read
}

TEST_F(IndexTreeTest, APositionFollowsChangesMadeUnderIt) {
  Make(Key(5));
  Insert(0, 1000);
  TTreePosition at;
  ASSERT_TRUE(tree().SeekAtLeast(at, NumberKey(500, 5).data(), 5));
  EXPECT_EQ(at.Ordinal(), 501u);
  Delete(500, 501);
  ASSERT_TRUE(tree().Next(at));  // lands on the key that took 500's place
  EXPECT_EQ(at.RecordNumber(), 501u);
  // The 500 keys 0 to 499 lie before it, so key 501 now has the ordinal that key 500 had.
  EXPECT_EQ(at.Ordinal(), 501u);
  Delete(0, 10);
  ASSERT_TRUE(tree().Prior(at));
  EXPECT_EQ(at.RecordNumber(), 499u);
  // Keys 10 to 499 make 490. The ordinal held before the ten lowest keys went is out of date, so
  // it is counted anew.
  EXPECT_EQ(at.Ordinal(), 490u);
  EXPECT_FALSE(tree().GoToOrdinal(at, 990));
  ASSERT_TRUE(tree().GoToOrdinal(at, 989));
  // A failed step keeps the position, unlike a failed placement, which clears it.
  EXPECT_FALSE(tree().Next(at));
  EXPECT_EQ(at.RecordNumber(), 999u);
}

TEST_F(IndexTreeTest, SearchesOverAPrefix) {
  Make(Key(5));
  for (uint32_t n : {0x0100, 0x0101, 0x0102, 0x0300}) tree().InsertKey(NumberKey(n, 5).data(), n);
  // Prefix 01 00 00 01: the keys 0x0100 to 0x0102.
  const TKey prefix = NumberKey(0x0100, 5);
  TTreePosition at;
  ASSERT_TRUE(tree().SeekAtLeast(at, prefix.data(), 4));
  EXPECT_EQ(at.RecordNumber(), 0x0100u);
  // 0x0300 has 03 as its fourth byte and is above the prefix, so the last match is 0x0102.
  ASSERT_TRUE(tree().SeekAtMost(at, prefix.data(), 4));
  EXPECT_EQ(at.RecordNumber(), 0x0102u);
  EXPECT_EQ(at.Ordinal(), 3u);
  EXPECT_EQ(tree().CountBelow(prefix.data(), 4), 0u);
  EXPECT_EQ(tree().CountAtMost(prefix.data(), 4), 3u);
  const TKey between = NumberKey(0x0200, 5);
  ASSERT_TRUE(tree().SeekAtLeast(at, between.data(), 5));
  EXPECT_EQ(at.RecordNumber(), 0x0300u);
  EXPECT_FALSE(tree().SeekAtLeast(at, NumberKey(0x0400, 5).data(), 5));
  EXPECT_FALSE(at.OnKey());
}

// Another user inserts a key and writes it back; this user's cached pages
// are stale until a page read finds the change.
class IndexTreeChangeTest : public IndexTreeTest {
 protected:
  // The first flush has to precede the second harness, which reads its pages from the store. The
  // change check is set last so that the other user's own reads do not use up the one pending
  // change.
  void SetUp() override {
    Make(Key(200, kCompressNone, 6));
    Insert(0, 600);
    Flush(*harness_);
    // This user's cache holds the root and pages at the start of the index.
    TTreePosition at;
    for (uint32_t n = 1; n <= 200; n += 20) ASSERT_TRUE(tree().GoToOrdinal(at, n));
    other_ = std::make_unique<TTreeHarness>(store_, Key(200));
    other_->slot = slot();
    other_->tree.InsertKey(NumberKey(1000, 200).data(), 1000);
    other_->tree.DeleteKey(NumberKey(300, 200).data());
    Flush(*other_);
    store_.SetChangeCheck([this] {
      if (!pending_) return false;
      NoticeChange();
      return true;
    });
  }

  // What the index file's change check does when the counter moved.
  void NoticeChange() {
    // Cleared so that the change is reported once; if it stayed set, every new start would meet it
    // again.
    pending_ = false;
    harness_->cache.DropAll();
    // The tree holds a reference to this slot, so assigning in place gives it the new root.
    slot() = other_->slot;  // the header read again
    ++changes_;
  }

  void Flush(TTreeHarness& harness) {
    std::array<TPageCache*, 1> caches = {&harness.cache};
    WriteBackPages(store_, caches);
  }

  std::unique_ptr<TTreeHarness> other_;
  bool pending_ = true;
  int changes_ = 0;
};

TEST_F(IndexTreeChangeTest, ASearchStartsOverAndFindsTheNewKey) {
  // The root may come from the stale cache, but the leaf for key 1000 has to be read, and that
  // read reports the change.
  EXPECT_TRUE(tree().FindKey(NumberKey(1000, 200).data()));
  EXPECT_EQ(changes_, 1);
  EXPECT_FALSE(tree().FindKey(NumberKey(300, 200).data()));
  EXPECT_EQ(tree().KeyCount(), 600u);
}

TEST_F(IndexTreeChangeTest, AnInsertStartsOverOnTheNewTree) {
  tree().InsertKey(NumberKey(2000, 200).data(), 2000);
  // The change is met on the way down, before any page is altered; the other user's 600 keys and
  // the new one make 601.
  EXPECT_EQ(changes_, 1);
  const TIndexCheckReport report = TIndexCheck(tree()).Run();
  EXPECT_TRUE(report.Sound()) << report.error;
  EXPECT_EQ(report.key_count, 601u);
  EXPECT_TRUE(tree().FindKey(NumberKey(1000, 200).data()));
}

TEST_F(IndexTreeChangeTest, AStepAcrossLeavesFindsItsKeyAgain) {
  TTreePosition at;
  ASSERT_TRUE(tree().GoToOrdinal(at, 299));  // key 298
  // Placing the cursor may already have read a page and met the change. If not, it happens here,
  // and the position is one taken before it. Ordinal 299 is key 298 in both trees, as the deleted
  // key 300 lies above it.
  if (pending_) NoticeChange();
  ASSERT_TRUE(tree().Next(at));
  ASSERT_TRUE(tree().Next(at));  // 300 is gone
  EXPECT_EQ(at.RecordNumber(), 301u);
  EXPECT_EQ(at.Ordinal(), 301u);
}

TEST_F(IndexTreeTest, FreeAllPagesPutsTheWholeTreeOnItsFreeList) {
  Make(Key(200));
  Insert(0, 600);
  const TIndexCheckReport before = TIndexCheck(tree()).Run();
  tree().FreeAllPages();
  EXPECT_EQ(slot().root, 0u);
  const TIndexCheckReport after = TIndexCheck(tree()).Run();
  EXPECT_TRUE(after.Sound()) << after.error;
  // Inserts alone free no page, so the free list was empty before and the two counts match
  // exactly.
  EXPECT_EQ(after.free_pages.size(), before.tree_pages.size());
  const uint32_t end = store_.EndOffset();
  Insert(0, 600);
  EXPECT_EQ(store_.EndOffset(), end);
}

}  // namespace
}  // namespace kestrel::engine
