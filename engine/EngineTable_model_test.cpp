// The table object against a simple model under a few thousand random
// operations, on disk and in memory; afterwards every index is checked
// whole and against the records.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/btree/index_check.h"
#include "engine/data/data_file.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

// Runs the same random steps on a table and on a map of expected records, and compares the two as
// it goes. CheckCurrent compares the record the table shows, CheckWalk a whole index order. The
// map changes only on a post or a delete, so a cancelled change must leave no trace in the table.
// After the last step the table is closed, and its data file is opened directly to check each
// index tree.
struct TModelTopic {
  int32_t parent = 0;
  int32_t sequence = 0;
  int32_t status = 0;
  std::string notes;
};

// The parameter picks the storage: true for in memory, false for files in a temporary directory.
class EngineTableModelTest : public ::testing::TestWithParam<bool> {
 protected:
  std::string Directory() const { return GetParam() ? "mem/" : dir_.Path() + "/"; }

  void CheckCurrent(TEngineTable& table) {
    const int32_t id = table.FieldByName("ID").AsInteger();
    auto it = model_.find(id);
    // A fatal assert leaves only this helper; the HasFatalFailure check at the end of each step is
    // what stops the test.
    ASSERT_NE(it, model_.end()) << id;
    EXPECT_EQ(table.FieldByName("Parent").AsInteger(), it->second.parent);
    EXPECT_EQ(table.FieldByName("Sequence").AsInteger(), it->second.sequence);
    EXPECT_EQ(table.FieldByName("Status").AsInteger(), it->second.status);
    EXPECT_EQ(table.FieldByName("Notes").AsString(), it->second.notes) << id;
  }
  // Walks the current index: every model record once, in key order.
  void CheckWalk(TEngineTable& table, bool parent_topic) {
    std::set<int32_t> seen;
    std::tuple<int32_t, int32_t, int32_t> previous{INT32_MIN, INT32_MIN, INT32_MIN};
    for (table.First(); !table.Eof(); table.Next()) {
      const int32_t id = table.FieldByName("ID").AsInteger();
      const TModelTopic& topic = model_.at(id);
      // Unused places are 0, so ID order compares the ID alone and parent order compares parent,
      // then sequence.
      const std::tuple<int32_t, int32_t, int32_t> key =
          parent_topic ? std::make_tuple(topic.parent, topic.sequence, 0) : std::make_tuple(id, 0, 0);
      // Equal keys are allowed, as two records may share parent 3 and sequence 7; the set below
      // catches a record visited twice.
      ASSERT_LE(previous, key);
      previous = key;
      ASSERT_TRUE(seen.insert(id).second);
    }
    // The IDs seen are distinct and all in the model, so equal sizes mean that none was missed.
    EXPECT_EQ(seen.size(), model_.size());
    EXPECT_EQ(table.RecordCount(), model_.size());
  }

  testing::TTempDir dir_;
  TFileSession session_;
  std::map<int32_t, TModelTopic> model_;
};

TEST_P(EngineTableModelTest, RandomOperationsAgreeWithTheModel) {
  TEngineTable table(session_);
  testing::CreateTopicTable(table, Directory(), "Model.DAT", GetParam());
  table.Open();
  // Fixed seeds repeat the same steps on each run, with a different series for each storage.
  std::mt19937 random(GetParam() ? 11 : 7);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto notes = [&] {
    // About one memo in 20 is drawn from 0 to 102399 characters, the others from 0 to 599, so
    // empty memos occur too.
    const int length = pick(20) == 0 ? pick(100 * 1024) : pick(600);
    std::string text(static_cast<size_t>(length), ' ');
    for (char& c : text) c = static_cast<char>('a' + pick(26));
    return text;
  };
  int32_t next_id = 1;
  bool parent_topic = false;
  for (int step = 0; step < 3000; ++step) {
    // Shares of 100: 30 append, 25 edit, 10 delete, 20 locate, 5 index switch, 5 move, 2 walk, 3
    // reopen. On an empty table a roll for edit or delete, such as 40, falls through to Locate.
    const int op = pick(100);
    if (op < 30) {
      TModelTopic topic{pick(10), pick(50), pick(3), notes()};
      table.Append();
      table.FieldByName("ID").SetAsInteger(next_id);
      table.FieldByName("Parent").SetAsInteger(topic.parent);
      table.FieldByName("Sequence").SetAsInteger(topic.sequence);
      table.FieldByName("Status").SetAsInteger(topic.status);
      table.FieldByName("Notes").SetAsString(topic.notes);
      if (pick(10) == 0) {
        table.Cancel();
      } else {
        table.Post();
        model_[next_id] = topic;
        CheckCurrent(table);
      }
      // Advances after a cancel as well, so that ID is never stored and Locate must miss it.
      ++next_id;
    } else if (op < 55 && !table.IsEmpty()) {
      const int32_t id = table.FieldByName("ID").AsInteger();
      // A copy, so after a Cancel the model still has the old values for the check below.
      TModelTopic changed = model_.at(id);
      table.Edit();
      if (pick(2) == 0) {
        changed.parent = pick(10);
        table.FieldByName("Parent").SetAsInteger(changed.parent);
      }
      changed.status = pick(3);
      table.FieldByName("Status").SetAsInteger(changed.status);
      if (pick(3) == 0) {
        changed.notes = notes();
        table.FieldByName("Notes").SetAsString(changed.notes);
      }
      if (pick(8) == 0) {
        table.Cancel();
      } else {
        table.Post();
        model_[id] = changed;
      }
      CheckCurrent(table);
    } else if (op < 65 && !table.IsEmpty()) {
      // The ID must be read first, since Delete moves the table to another record.
      model_.erase(table.FieldByName("ID").AsInteger());
      table.Delete();
      if (!model_.empty()) CheckCurrent(table);
    } else if (op < 85) {
      // With next_id 5 this gives 1 to 5, and 5 is not in use yet, so misses are tried along with
      // deleted and cancelled IDs.
      const int32_t id = 1 + pick(next_id);
      const bool found = table.Locate("ID", TValue::Integer(id), pick(2) == 0 ? 0 : kPartialKey);
      ASSERT_EQ(found, model_.count(id) == 1) << id;
      if (found) CheckCurrent(table);
    } else if (op < 90) {
      parent_topic = !parent_topic;
      table.SetIndexFieldNames(parent_topic ? "Parent;Sequence" : "");
      if (!model_.empty()) CheckCurrent(table);
    } else if (op < 95) {
      // A move past either end stays on a record, so the check below holds there too.
      if (pick(2) == 0) {
        table.Next();
      } else {
        table.Prior();
      }
      if (!model_.empty()) CheckCurrent(table);
    } else if (op < 97) {
      CheckWalk(table, parent_topic);
    } else {
      table.Close();
      table.Open();
      // Flag and index are reset together, or CheckWalk would expect the wrong order.
      parent_topic = false;
      table.SetIndexFieldNames("");
    }
    ASSERT_FALSE(HasFatalFailure()) << "step " << step;
  }
  for (bool order : {false, true}) {
    table.SetIndexFieldNames(order ? "Parent;Sequence" : "");
    CheckWalk(table, order);
  }
  table.Close();

  TDataFile file(session_);
  file.SetInMemory(GetParam());
  file.SetFileName(Directory() + "Model.DAT");
  file.Open();
  // The bound is inclusive: with 2 secondary indexes the slots are 0, 1 and 2.
  for (int slot = 0; slot <= file.IndexFile().SecondaryCount(); ++slot) {
    const TIndexCheckReport report = TIndexCheck(file.IndexFile().Tree(slot)).Run();
    EXPECT_TRUE(report.Sound()) << slot << ": " << report.error;
    // Each tree must hold one key per record, so a key left behind by a delete or a changed parent
    // shows up here.
    EXPECT_EQ(report.key_count, model_.size()) << slot;
  }
  EXPECT_EQ(file.IndexFile().RecordCount(), model_.size());
  file.Close();
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, EngineTableModelTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the two cases in the test output.
                           return info.param ? "InMemory" : "OnDisk";
                         });

}  // namespace
}  // namespace kestrel::engine
