// Two processes on one topic table through their table objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/errors/error_codes.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/child_process.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::CodeOf;

void OpenShared(TEngineTable& table, const std::string& directory) {
  table.SetDatabaseName(directory + "/");
  table.SetTableName("Shared.DAT");
  table.SetLockRetryCount(2);
  table.SetLockWaitTime(10);
  table.Open();
}

TEST(EngineTableProcessTest, EditLocksTheRecordAndEachSeesTheOthersPosts) {
  testing::TTempDir dir;
  TFileSession session;
  TEngineTable parent(session);
  testing::CreateTopicTable(parent, dir.Path(), "Shared.DAT");
  OpenShared(parent, dir.Path());
  testing::AddTopic(parent, 1, 0, 0);
  testing::AddTopic(parent, 2, 0, 1);
  parent.First();
  parent.Edit();  // locks record 1

  testing::TChildProcess child([&](testing::TStepChannel& channel) {
    TFileSession child_session;
    TEngineTable table(child_session);
    OpenShared(table, dir.Path());
    if (CodeOf([&] { table.Edit(); }) != kErrRecordLocked) return 1;
    if (table.State() != TTableState::Browse) return 2;
    table.Next();
    table.Edit();  // another record
    table.FieldByName("Status").SetAsInteger(22);
    table.Post();
    channel.Send('e');
    if (!channel.Expect('p')) return 3;
    table.Refresh();
    if (!table.Locate("ID", TValue::Integer(1), 0)) return 4;
    if (table.FieldByName("Status").AsInteger() != 11) return 5;
    if (table.RecordCount() != 3) return 6;
    return 0;
  });
  ASSERT_TRUE(child.Channel().Expect('e'));
  parent.FieldByName("Status").SetAsInteger(11);
  parent.Post();
  testing::AddTopic(parent, 3, 0, 2);
  parent.Refresh();
  ASSERT_TRUE(parent.Locate("ID", TValue::Integer(2), 0));
  EXPECT_EQ(parent.FieldByName("Status").AsInteger(), 22);
  child.Channel().Send('p');
  EXPECT_EQ(child.Wait(), 0);
}

// A walk reads the records of the keys ahead with one read access, and a
// Locate keeps a clone with its own caches: records another process changed
// since must still be seen as they are now.
TEST(EngineTableProcessTest, WalkAndLocateSeeAPostMadeWhileTheyHeldRecords) {
  testing::TTempDir dir;
  TFileSession session;
  TEngineTable parent(session);
  testing::CreateTopicTable(parent, dir.Path(), "Shared.DAT", false, true);
  OpenShared(parent, dir.Path());
  for (int32_t id = 1; id <= 20; ++id) testing::AddTopic(parent, id, 0, id);
  parent.Close();
  // As the editor: in Parent;Sequence order, so a Locate by ID goes through a clone.
  parent.SetIndexFieldNames("Parent;Sequence");
  OpenShared(parent, dir.Path());
  ASSERT_TRUE(parent.Locate("ID", TValue::Integer(15), 0));  // the Locate clone caches it
  parent.First();
  parent.Next();
  ASSERT_EQ(parent.FieldByName("ID").AsInteger(), 2);

  testing::TChildProcess child([&](testing::TStepChannel& channel) {
    TFileSession child_session;
    TEngineTable table(child_session);
    OpenShared(table, dir.Path());
    if (!table.Locate("ID", TValue::Integer(10), 0)) return 1;
    table.Edit();
    table.FieldByName("Status").SetAsInteger(33);
    table.Post();
    if (!table.Locate("ID", TValue::Integer(15), 0)) return 2;
    table.Edit();
    table.FieldByName("Status").SetAsInteger(44);
    table.Post();
    testing::AddTopic(table, 25, 0, 25);
    channel.Send('p');
    return 0;
  });
  ASSERT_TRUE(child.Channel().Expect('p'));
  EXPECT_EQ(child.Wait(), 0);
  while (parent.FieldByName("ID").AsInteger() != 10) parent.Next();
  EXPECT_EQ(parent.FieldByName("Status").AsInteger(), 33);
  parent.Next();
  EXPECT_EQ(parent.FieldByName("ID").AsInteger(), 11);
  ASSERT_TRUE(parent.Locate("ID", TValue::Integer(15), 0));
  EXPECT_EQ(parent.FieldByName("Status").AsInteger(), 44);
  EXPECT_TRUE(parent.Locate("ID", TValue::Integer(25), 0)) << "the clone is brought up to date";
}

// Length and first characters: enough to tell the texts below apart.
std::string Summary(const std::string& text) { return std::to_string(text.size()) + ":" + text.substr(0, 8); }

// A Locate through its clone reads the memos of the record it finds ahead,
// under its own read access. A memo not read before is read under the memo
// read's own access, after its change check: a post made between the Locate
// and the memo read must still show in it, whichever memo it changed.
TEST(EngineTableProcessTest, MemosReadAfterALocateShowAPostMadeInBetween) {
  testing::TTempDir dir;
  TFileSession session;
  TEngineTable writer(session);
  testing::CreateTopicTable(writer, dir.Path(), "Shared.DAT");
  OpenShared(writer, dir.Path());
  for (int32_t id = 1; id <= 5; ++id) {
    testing::AddTopic(writer, id, 0, id);
    writer.Edit();
    writer.FieldByName("Content").SetAsString(std::string(400, static_cast<char>('a' + id)));
    writer.FieldByName("Notes").SetAsString("notes " + std::to_string(id));
    writer.Post();
  }
  TEngineTable reader(session);
  reader.SetIndexFieldNames("Parent;Sequence");
  OpenShared(reader, dir.Path());

  struct TCase {
    int32_t id;  // a record whose memos the reader has not read yet
    const char* field;
    std::string text;
  };
  const TCase cases[] = {
      {2, "Content", std::string(400, 'x')},   // rewritten in place
      {3, "Notes", "notes changed"},           // the memo after it
      {4, "Content", std::string(2000, 'y')},  // a longer chain
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " of record " + std::to_string(c.id));
    ASSERT_TRUE(reader.Locate("ID", TValue::Integer(c.id), 0));
    ASSERT_TRUE(writer.Locate("ID", TValue::Integer(c.id), 0));
    writer.Edit();
    writer.FieldByName(c.field).SetAsString(c.text);
    writer.Post();
    EXPECT_EQ(Summary(reader.FieldByName(c.field).AsString()), Summary(c.text));
    ASSERT_TRUE(reader.Locate("ID", TValue::Integer(c.id), 0));
    for (const char* memo : {"Content", "Notes"})
      EXPECT_EQ(Summary(reader.FieldByName(memo).AsString()), Summary(writer.FieldByName(memo).AsString()));
  }
}

// What `table`'s Locate clone finds for each ID: Status and Content, or
// nothing. The clone follows the table object's own posts by what they wrote
// and everyone else's by reloading.
std::string LocateView(TEngineTable& table, int32_t last_id) {
  std::string view;
  for (int32_t id = 1; id <= last_id; ++id) {
    view += std::to_string(id) + "=";
    if (table.Locate("ID", TValue::Integer(id), 0)) {
      view += std::to_string(table.FieldByName("Status").AsInteger()) + "/" +
              Summary(table.FieldByName("Content").AsString());
    }
    view += " ";
  }
  return view;
}

// The same through a fresh table object.
std::string FreshView(TFileSession& session, const std::string& directory, int32_t last_id) {
  TEngineTable fresh(session);
  fresh.SetIndexFieldNames("Parent;Sequence");
  OpenShared(fresh, directory);
  return LocateView(fresh, last_id);
}

// After every kind of post, by the table object itself or by another, the
// Locate clone finds what a fresh table object finds. Its ID index has
// several leaves, and some steps post twice on different leaves before the
// clone looks again.
TEST(EngineTableProcessTest, LocateCloneFollowsOwnAndOtherPostsAlike) {
  testing::TTempDir dir;
  TFileSession session;
  TEngineTable own(session);
  testing::CreateTopicTable(own, dir.Path(), "Shared.DAT");
  own.SetIndexFieldNames("Parent;Sequence");
  OpenShared(own, dir.Path());
  TEngineTable other(session);
  OpenShared(other, dir.Path());
  constexpr int32_t kLastId = 700;  // IDs from 601 on are inserted by the steps
  for (int32_t id = 1; id <= 600; ++id) testing::AddTopic(own, id, 0, id);
  ASSERT_EQ(LocateView(own, kLastId), FreshView(session, dir.Path(), kLastId));

  enum class TAction {
    Insert,
    Status,
    Content,
    Delete,
    // Found on the own index, without the clone: deleted, then a record with
    // the next higher ID inserted, two posts on two leaves.
    DeleteAndInsert,
  };
  struct TStep {
    bool by_own;
    TAction action;
    int32_t id;
  };
  const TStep steps[] = {
      {true, TAction::Status, 5},    {true, TAction::Content, 5},           {true, TAction::Insert, 601},
      {true, TAction::Delete, 7},    {false, TAction::Status, 6},           {true, TAction::Status, 6},
      {false, TAction::Insert, 602}, {true, TAction::Content, 602},         {false, TAction::Delete, 601},
      {true, TAction::Insert, 603},  {true, TAction::DeleteAndInsert, 2},   {false, TAction::Content, 603},
      {true, TAction::Content, 603}, {true, TAction::DeleteAndInsert, 300}, {true, TAction::Delete, 1},
  };
  int32_t round = 0;
  int32_t inserted = 650;
  for (const TStep& step : steps) {
    ++round;
    SCOPED_TRACE("step " + std::to_string(round));
    TEngineTable& table = step.by_own ? own : other;
    // A table object sees others' posts at its next read from the files; its
    // own current index's pages may all be cached.
    if (!step.by_own) other.Refresh();
    if (step.action == TAction::Insert) {
      testing::AddTopic(table, step.id, 0, step.id);
    } else if (step.action == TAction::DeleteAndInsert) {
      ASSERT_TRUE(own.Locate("Parent;Sequence",
                             std::vector<TValue>{TValue::Integer(0), TValue::Integer(step.id)}, 0));
      own.Delete();
      ++inserted;
      testing::AddTopic(own, inserted, 0, inserted);
    } else {
      ASSERT_TRUE(table.Locate("ID", TValue::Integer(step.id), 0));
      if (step.action == TAction::Delete) {
        table.Delete();
      } else {
        table.Edit();
        if (step.action == TAction::Status) table.FieldByName("Status").SetAsInteger(round);
        if (step.action == TAction::Content)
          table.FieldByName("Content").SetAsString(std::string(300 * round, static_cast<char>('a' + round)));
        table.Post();
      }
    }
    EXPECT_EQ(LocateView(own, kLastId), FreshView(session, dir.Path(), kLastId));
  }
}

// The disk, as a network file system shows it: no mapping of the headers.
class TNetworkFileSystem : public TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  int IsLocalFileSystem(TOsHandle, bool* local) override {
    *local = false;
    return 0;
  }
};

// The update counters are looked at through a mapping of each file's first
// page on a local file system and with reads on a network one: either way a
// forked process's posts show at the next operation, and a file cut short
// under the mapping gives an engine error, not a fault.
TEST(EngineTableProcessTest, CountersThroughMappingOrReadsShowAnotherProcesssPosts) {
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "network file system" : "local file system");
    testing::TTempDir dir;
    TFileSession session;
    TNetworkFileSystem network_disk(session.Disk());
    if (network) session.SetDisk(&network_disk);
    TEngineTable table(session);
    testing::CreateTopicTable(table, dir.Path(), "Shared.DAT");
    table.SetIndexFieldNames("Parent;Sequence");
    OpenShared(table, dir.Path());
    for (int32_t id = 1; id <= 3; ++id) testing::AddTopic(table, id, 0, id);

    testing::TChildProcess child([&](testing::TStepChannel& channel) {
      TFileSession child_session;
      TEngineTable other(child_session);
      OpenShared(other, dir.Path());
      for (int32_t round = 1; round <= 3; ++round) {
        if (!channel.Expect('g')) return 1;
        if (!other.Locate("ID", TValue::Integer(2), 0)) return 2;
        other.Edit();
        other.FieldByName("Status").SetAsInteger(round * 10);
        other.Post();
        testing::AddTopic(other, 10 + round, 0, 10 + round);
        channel.Send('p');
      }
      return 0;
    });
    for (int32_t round = 1; round <= 3; ++round) {
      ASSERT_TRUE(table.Locate("ID", TValue::Integer(2), 0));
      child.Channel().Send('g');
      ASSERT_TRUE(child.Channel().Expect('p'));
      ASSERT_TRUE(table.Locate("ID", TValue::Integer(2), 0));
      EXPECT_EQ(table.FieldByName("Status").AsInteger(), round * 10);
      EXPECT_TRUE(table.Locate("ID", TValue::Integer(10 + round), 0));
      EXPECT_EQ(table.RecordCount(), 3 + round);
    }
    EXPECT_EQ(child.Wait(), 0);

    std::filesystem::resize_file(dir.Path() + "/Shared.IDX", 0);
    EXPECT_NE(testing::CodeOf([&] { table.Locate("ID", TValue::Integer(1), 0); }), 0);
    table.Close();
    session.SetDisk(nullptr);
  }
}

}  // namespace
}  // namespace kestrel::engine
