// The index file with its trees on real files: keys inserted through the
// data file's index file reach the file, survive closing and reopening, and
// the trees stay sound through definition changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/access/file_session.h"
#include "engine/btree/index_check.h"
#include "engine/data/data_file.h"
#include "engine/format/field_value.h"
#include "engine/index/index_file.h"
#include "engine/testing/temp_dir.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::IndexSlotDef;
using testing::TTempDir;
using testing::TTopicTableOptions;

constexpr int kParentTopic = 1;

// A topic record with ID `id`, Parent id % 37 and Sequence id % 5 (null for 0).
std::vector<uint8_t> TopicRecord(const std::vector<TFieldDef>& defs, int32_t id) {
  std::vector<uint8_t> record(306);
  base::PutLE32(&record[5], static_cast<uint32_t>(id));  // the unique id
  PutInt32(defs[0], record.data(), id);
  PutInt32(defs[1], record.data(), id % 37);
  if (id % 5 != 0) PutInt32(defs[5], record.data(), id % 5);
  return record;
}

class IndexFileTreeTest : public ::testing::TestWithParam<bool> {
 protected:
  std::string Base() const { return dir_.Path() + "/TOPICS"; }

  // An empty topic table, encrypted when the test's parameter says so.
  void WriteTable() {
    TTopicTableOptions options;
    options.encrypted = GetParam();
    options.password = options.encrypted ? "secret" : "";
    if (options.encrypted) session_.Passwords().Add("secret");
    testing::WriteTopicTable(session_, Base(), false, testing::TopicDataFile(options), options.encrypted);
  }

  void Open(bool exclusive) {
    file_ = std::make_unique<TDataFile>(session_);
    file_->SetFileName(Base());
    file_->SetExclusive(exclusive);
    file_->Open();
  }
  void Close() {
    file_->Close();
    file_.reset();
  }
  TIndexFile& Index() { return file_->IndexFile(); }

  void Insert(int32_t id) {
    const std::vector<uint8_t> record = TopicRecord(file_->FieldDefs(), id);
    for (int slot : {kPrimarySlot, kParentTopic}) {
      std::vector<uint8_t> key(Index().Slot(slot).key_length);
      Index().BuildKey(slot, record.data(), key.data());
      Index().Tree(slot).InsertKey(key.data(), static_cast<uint32_t>(id));
    }
  }
  void Delete(int32_t id) {
    const std::vector<uint8_t> record = TopicRecord(file_->FieldDefs(), id);
    for (int slot : {kPrimarySlot, kParentTopic}) {
      std::vector<uint8_t> key(Index().Slot(slot).key_length);
      Index().BuildKey(slot, record.data(), key.data());
      Index().Tree(slot).DeleteKey(key.data());
    }
  }

  // Both trees are sound and hold exactly `ids`; ParentTopic walks in
  // (Parent, Sequence, unique id) order with consecutive ordinals.
  void ExpectHolds(const std::set<int32_t>& ids) {
    for (int slot : {kPrimarySlot, kParentTopic}) {
      const TIndexCheckReport report = TIndexCheck(Index().Tree(slot)).Run();
      EXPECT_TRUE(report.Sound()) << report.error;
      EXPECT_EQ(report.key_count, ids.size());
    }
    std::vector<std::tuple<int32_t, int32_t, int32_t>> expected;
    for (int32_t id : ids) expected.emplace_back(id % 37, id % 5 == 0 ? -1 : id % 5, id);
    std::sort(expected.begin(), expected.end());
    TTreePosition position;
    TIndexTree& tree = Index().Tree(kParentTopic);
    size_t n = 0;
    for (bool on = tree.First(position); on; on = tree.Next(position), ++n) {
      ASSERT_LT(n, expected.size());
      EXPECT_EQ(position.RecordNumber(), static_cast<uint32_t>(std::get<2>(expected[n])));
      EXPECT_EQ(position.Ordinal(), n + 1);
    }
    EXPECT_EQ(n, expected.size());
    position.Clear();
  }

  TTempDir dir_;
  TFileSession session_;
  std::unique_ptr<TDataFile> file_;
};

TEST_P(IndexFileTreeTest, KeysReachTheFileAndSurviveReopening) {
  WriteTable();
  Open(true);
  Index().AddPrimaryDefinition(IndexSlotDef("", {1}, true, false, kCompressBoth));
  ASSERT_EQ(Index().AddSecondaryDefinition(IndexSlotDef("ParentTopic", {2, 6}, false, true, kCompressBoth)),
            kParentTopic);
  std::vector<int32_t> order(3000);
  std::iota(order.begin(), order.end(), 1);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::set<int32_t> ids;
  for (int32_t id : order) Insert(id), ids.insert(id);
  file_->FlushAll(true, true);
  Close();

  Open(false);
  ExpectHolds(ids);
  Close();

  Open(true);
  for (size_t i = 0; i < order.size(); i += 2) Delete(order[i]), ids.erase(order[i]);
  std::vector<uint8_t> key(Index().Slot(kPrimarySlot).key_length);
  Index().BuildKey(kPrimarySlot, TopicRecord(file_->FieldDefs(), order[1]).data(), key.data());
  EXPECT_TRUE(Index().Tree(kPrimarySlot).FindKey(key.data()));
  Close();

  Open(false);
  ExpectHolds(ids);
  Close();
}

// Changing a definition rebuilds the trees over the new layout; the old
// pages go to the index's own free list first and are taken again from it.
TEST_P(IndexFileTreeTest, ChangedDefinitionStartsFromItsOwnFreePages) {
  WriteTable();
  Open(true);
  Index().AddPrimaryDefinition(IndexSlotDef("", {1}, true, false, kCompressBoth));
  Index().AddSecondaryDefinition(IndexSlotDef("ParentTopic", {2, 6}, false, true, kCompressBoth));
  for (int32_t id = 1; id <= 2000; ++id) Insert(id);
  const uint32_t end_before = Index().Header().end_offset;

  TIndexSlot uncompressed = IndexSlotDef("ParentTopic", {2, 6}, false, true, kCompressBoth);
  uncompressed.compression = kCompressNone;
  Index().ChangeDefinition(kParentTopic, uncompressed);
  EXPECT_EQ(Index().Slot(kParentTopic).root, 0u);
  EXPECT_NE(Index().Slot(kParentTopic).free_head, 0u);
  for (int32_t id = 1; id <= 20; ++id) {
    const std::vector<uint8_t> record = TopicRecord(file_->FieldDefs(), id);
    std::vector<uint8_t> key(Index().Slot(kParentTopic).key_length);
    Index().BuildKey(kParentTopic, record.data(), key.data());
    Index().Tree(kParentTopic).InsertKey(key.data(), static_cast<uint32_t>(id));
  }
  EXPECT_EQ(Index().Header().end_offset, end_before) << "the free pages were reused";
  const TIndexCheckReport report = TIndexCheck(Index().Tree(kParentTopic)).Run();
  EXPECT_TRUE(report.Sound()) << report.error;
  EXPECT_EQ(report.key_count, 20u);
  file_->FlushAll(true, true);
  Close();
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, IndexFileTreeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

}  // namespace
}  // namespace kestrel::engine
