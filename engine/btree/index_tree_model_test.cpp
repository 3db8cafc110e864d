// Random inserts and deletes on two indexes of one file, checked against a
// std::map after every batch: order, ordinals, counts, links, capacity, free
// pages, through small caches so pages are evicted, written and read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/coding.h"
#include "engine/btree/index_check.h"
#include "engine/btree/index_tree.h"
#include "engine/btree/write_back.h"
#include "engine/testing/index_tree_fixture.h"

namespace kestrel::engine {
namespace {

using testing::TMemoryPageStore;
using testing::TTreeHarness;
using testing::TTreeSetting;
using TKey = std::vector<uint8_t>;

// One parameter set of the suite. `setting` builds the first index, and SetUp derives the second
// from it. `name` becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores.
struct TModelCase {
  const char* name;
  TTreeSetting setting;
  uint32_t key_range;  // keys are drawn from this many values
  int operations;
};

// Google Test prints a parameter through this overload; without it a failure would show the
// struct's raw bytes.
void PrintTo(const TModelCase& param, std::ostream* out) { *out << param.name; }

// Keys with shared leading bytes, runs of zeros and (for record-id keys) a
// distinct suffix, so every compression finds something to leave out.
TKey MakeKey(uint32_t n, const TTreeSetting& setting) {
  const size_t length = setting.key_length;
  TKey key(length);
  key[0] = 1;
  if (length <= 5) {
    base::PutBE32(key.data() + length - 4, n);
    return key;
  }
  // The last four bytes hold n and nothing below writes there, so different n give different keys.
  // Their order is not that of n: at 14 bytes, n = 99 puts 1 into key[1] and sorts after n = 100,
  // which puts 1 into key[2].
  base::PutBE32(key.data() + length - 4, n);
  key[1 + (n % 3)] = static_cast<uint8_t>(n / 97);
  key[length / 2] = static_cast<uint8_t>(n % 5 == 0 ? 0 : n / 13);
  if (length > 40) std::fill(key.begin() + 5, key.begin() + 5 + (n % 31), 0x41);
  return key;
}

// Two indexes in one store, each paired with a map of what it should hold. CheckIndex only
// compares, so the test body has to change tree and map together.
class IndexTreeModelTest : public ::testing::TestWithParam<TModelCase> {
 protected:
  struct TIndex {
    std::unique_ptr<TTreeHarness> harness;
    std::map<TKey, uint32_t> model;
  };

  void SetUp() override {
    TTreeSetting other = GetParam().setting;
    other.slot_number = GetParam().setting.slot_number == 1 ? 2 : 1;
    other.unique = GetParam().setting.unique;
    indexes_[0].harness = std::make_unique<TTreeHarness>(store_, GetParam().setting);
    indexes_[1].harness = std::make_unique<TTreeHarness>(store_, other);
  }

  // Compares the tree with its model: structure first, then both walks, then random ranks and
  // searches. An ASSERT leaves only this function, so the caller has to look for a fatal failure
  // itself.
  void CheckIndex(TIndex& index) {
    TIndexTree& tree = index.harness->tree;
    const auto& model = index.model;
    const TIndexCheckReport report = TIndexCheck(tree).Run();
    ASSERT_TRUE(report.Sound()) << report.error;
    ASSERT_EQ(report.key_count, model.size());
    ASSERT_EQ(tree.KeyCount(), model.size());
    ASSERT_EQ(index.harness->slot.root == 0, model.empty());

    TTreePosition at;
    uint32_t ordinal = 0;
    bool on = tree.First(at);
    for (const auto& [key, record] : model) {
      ASSERT_TRUE(on);
      ASSERT_EQ(at.Ordinal(), ++ordinal);
      ASSERT_EQ(TKey(at.Key(), at.Key() + key.size()), key);
      ASSERT_EQ(at.RecordNumber(), record);
      on = tree.Next(at);
    }
    ASSERT_FALSE(on);
    // `ordinal` now equals the number of keys, which is the rank the backward walk has to start
    // from.
    on = tree.Last(at);
    for (auto it = model.rbegin(); it != model.rend(); ++it) {
      ASSERT_TRUE(on);
      ASSERT_EQ(at.Ordinal(), ordinal--);
      ASSERT_EQ(TKey(at.Key(), at.Key() + it->first.size()), it->first);
      on = tree.Prior(at);
    }
    ASSERT_FALSE(on);

    // Pointers to the map's own keys, in order, so nth[n - 1] is the key of ordinal n. They stay
    // valid because the model does not change during the check.
    std::vector<const TKey*> nth;
    for (const auto& entry : model) nth.push_back(&entry.first);
    for (int probe = 0; probe < 20; ++probe) {
      // Draws 0 to size + 1, so both ranks just outside the tree occur: with 3 keys, 0 and 4 must
      // fail and leave the position cleared.
      const uint32_t n = static_cast<uint32_t>(random_() % (model.size() + 2));
      ASSERT_EQ(tree.GoToOrdinal(at, n), n >= 1 && n <= model.size());
      if (at.OnKey()) {
        ASSERT_EQ(TKey(at.Key(), at.Key() + nth[n - 1]->size()), *nth[n - 1]);
      }

      // Probes over the whole key and over a prefix of it.
      const TKey key = MakeKey(static_cast<uint32_t>(random_() % GetParam().key_range), GetParam().setting);
      // Five-byte keys drawn below 40000 all share their first three bytes, so there the short
      // probe matches the whole index: `below` is 0 and `at_most` is the key count.
      for (size_t length : {key.size(), std::min<size_t>(3, key.size())}) {
        const auto less = [length](const TKey& a, const TKey& b) {
          return std::memcmp(a.data(), b.data(), length) < 0;
        };
        const auto first = std::lower_bound(nth.begin(), nth.end(), key,
                                            [&](const TKey* a, const TKey& b) { return less(*a, b); });
        const auto after = std::upper_bound(nth.begin(), nth.end(), key,
                                            [&](const TKey& a, const TKey* b) { return less(a, *b); });
        const uint32_t below = static_cast<uint32_t>(first - nth.begin());
        const uint32_t at_most = static_cast<uint32_t>(after - nth.begin());
        ASSERT_EQ(tree.CountBelow(key.data(), length), below);
        ASSERT_EQ(tree.CountAtMost(key.data(), length), at_most);
        ASSERT_EQ(tree.SeekAtLeast(at, key.data(), length), below < model.size());
        if (at.OnKey()) {
          ASSERT_EQ(at.Ordinal(), below + 1);
          ASSERT_EQ(TKey(at.Key(), at.Key() + key.size()), *nth[below]);
        }
        ASSERT_EQ(tree.SeekAtMost(at, key.data(), length), at_most > 0);
        if (at.OnKey()) {
          ASSERT_EQ(at.Ordinal(), at_most);
        }
      }
    }
  }

  // Declared before the harnesses, which share it, so that it is destroyed after them.
  TMemoryPageStore store_;
  std::array<TIndex, 2> indexes_;
  // The fixed seed makes a run repeatable. Probes and operations draw from this one generator, so
  // an added probe changes the operations after it.
  std::mt19937 random_{20261222};
};

TEST_P(IndexTreeModelTest, RandomInsertsAndDeletesMatchTheModel) {
  const TModelCase& param = GetParam();
  constexpr int kBatch = 400;
  for (int done = 0; done < param.operations; done += kBatch) {
    for (int i = 0; i < kBatch; ++i) {
      // Mostly the first index; grow for the first half, then shrink until
      // the trees have emptied and refilled a few times.
      TIndex& index = indexes_[random_() % 4 == 0 ? 1 : 0];
      TIndexTree& tree = index.harness->tree;
      // With 16000 operations the batches starting below 6400 grow, 16 of the 40; the rest shrink.
      const bool growing = done < param.operations * 2 / 5;
      const uint32_t n = static_cast<uint32_t>(random_() % param.key_range);
      const TKey key = MakeKey(n, param.setting);
      // The stored key at or after the drawn one, wrapping to the smallest, so that shrinking
      // finds something to delete wherever the draw falls. It is end() only for an empty model.
      auto found = index.model.lower_bound(key);
      if (found == index.model.end()) found = index.model.begin();
      // Growing deletes only the drawn key itself, one time in three; shrinking deletes whatever
      // was found, 19 times in 20, and otherwise inserts.
      const bool remove = growing ? found != index.model.end() && found->first == key && random_() % 3 == 0
                                  : found != index.model.end() && random_() % 20 != 0;
      if (remove) {
        // The tree goes first, since the key passed to it lives in the map entry erased next.
        tree.DeleteKey(found->first.data());
        index.model.erase(found);
      } else if (index.model.count(key) == 0) {
        tree.InsertKey(key.data(), n + 1);
        index.model.emplace(key, n + 1);
      }
    }
    for (TIndex& index : indexes_) {
      SCOPED_TRACE(std::string(param.name) + " after " + std::to_string(done + kBatch));
      CheckIndex(index);
      if (HasFatalFailure()) return;
    }

    // Every page of the file belongs to exactly one index, in its tree or on
    // its free list; then the caches start over from the written bytes.
    std::set<uint32_t> owned;
    for (TIndex& index : indexes_) {
      const TIndexCheckReport report = TIndexCheck(index.harness->tree).Run();
      for (const auto* pages : {&report.tree_pages, &report.free_pages}) {
        for (uint32_t page : *pages) ASSERT_TRUE(owned.insert(page).second) << "page " << page << " shared";
      }
    }
    // One page of the file is in neither index, hence the 1 taken off: in a file of 10 pages, 9
    // must be owned. A smaller set means a page dropped out of both tree and free list.
    ASSERT_EQ(owned.size(), store_.EndOffset() / kIndexPageSize - 1);
    std::array<TPageCache*, 2> caches = {&indexes_[0].harness->cache, &indexes_[1].harness->cache};
    WriteBackPages(store_, caches);
    for (TPageCache* cache : caches) cache->DropAll();
  }
}

TTreeSetting Setting(uint16_t key_length, uint8_t compression, bool record_id, size_t cache_pages) {
  TTreeSetting setting;
  setting.key_length = key_length;
  setting.compression = compression;
  setting.slot_number = record_id ? 1 : kPrimarySlot;
  setting.unique = !record_id;
  setting.cache_pages = cache_pages;
  return setting;
}

// The caches are small against the trees: growing leaves roughly 4500 five-byte keys in the first
// index, a dozen or more uncompressed leaves of 371 keys against 6 cached pages.
INSTANTIATE_TEST_SUITE_P(
    Settings, IndexTreeModelTest,
    ::testing::Values(
        TModelCase{"key5_none", Setting(5, kCompressNone, false, 6), 40000, 16000},
        TModelCase{"key5_leading", Setting(5, kCompressLeading, false, 6), 40000, 16000},
        TModelCase{"key5_trailing", Setting(5, kCompressTrailing, false, 6), 40000, 16000},
        TModelCase{"key5_both", Setting(5, kCompressBoth, false, 6), 40000, 16000},
        TModelCase{"key14_record_id_none", Setting(14, kCompressNone, true, 6), 30000, 12000},
        TModelCase{"key14_record_id_leading", Setting(14, kCompressLeading, true, 6), 30000, 12000},
        TModelCase{"key14_record_id_trailing", Setting(14, kCompressTrailing, true, 6), 30000, 12000},
        TModelCase{"key14_record_id_both", Setting(14, kCompressBoth, true, 6), 30000, 12000},
        TModelCase{"key300_none", Setting(300, kCompressNone, false, 10), 3000, 8000},
        TModelCase{"key300_both", Setting(300, kCompressBoth, true, 10), 3000, 8000},
        TModelCase{"key1036_none", Setting(1036, kCompressNone, false, 16), 800, 6000},
        TModelCase{"key1036_leading", Setting(1036, kCompressLeading, false, 16), 800, 6000},
        TModelCase{"key1036_trailing", Setting(1036, kCompressTrailing, true, 16), 800, 6000},
        TModelCase{"key1036_both", Setting(1036, kCompressBoth, false, 16), 800, 6000}),
    [](const ::testing::TestParamInfo<TModelCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::engine
