/*
 * Tests how kept tables are chosen, filled and located, using real tables in a temporary
 * directory. The fixture fixes the session's day at 5 January 2001, which makes the table names
 * and the date value predictable, and gives each test a fresh open table of four records to copy
 * from.
 */
#include "schema/kept_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/fixed_day.h"
#include "engine/testing/temp_dir.h"
#include "schema/stored_date.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::schema {
namespace {

using engine::TEngineTable;

class KeptRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.SetDisk(&day_);
    ASSERT_TRUE(CreateTopicTable(Dir(), "kb.dat", session_));
    topic_.SetDatabaseName(Dir());
    topic_.SetTableName("kb.dat");
    topic_.SetIndexFieldNames(std::string(kParentTopicFields));
    topic_.Open();
    // The records form a chain: 1 has parent 0, 2 lies below 1, and so on down to 4.
    for (int32_t id = 1; id <= 4; ++id) {
      topic_.Append();
      topic_.FieldByName(kFieldId).SetAsInteger(id);
      topic_.FieldByName(kFieldParent).SetAsInteger(id - 1);
      topic_.FieldByName(kFieldTopic).SetAsString("topic " + std::to_string(id));
      topic_.FieldByName(kFieldCode).SetAsString("code " + std::to_string(id));
      topic_.Post();
    }
  }
  // Members are destroyed in reverse order, day_ before session_, so the session must let go of
  // day_ first.
  void TearDown() override { session_.SetDisk(nullptr); }

  std::string Dir() const { return dir_.Path() + "/"; }

  std::vector<std::string> Topics(const std::string& table_name) {
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName(table_name);
    table.Open();
    std::vector<std::string> topics;
    for (table.First(); !table.Eof(); table.Next()) {
      topics.push_back(table.FieldByName(kFieldTopic).AsString() + "/" +
                       table.FieldByName(kFieldCode).AsString());
    }
    return topics;
  }

  testing::TTempDir dir_;
  engine::TFileSession session_;
  testing::TFixedDay day_{session_.Disk(), 2001, 1, 5};
  TEngineTable topic_{session_};
};

TEST_F(KeptRecordsTest, DeletesOfADayAppendToOneTableUntilAnIdComesBack) {
  EXPECT_EQ(DeletedTableFor(Dir(), {3, 4}, session_), "DDeleted-2001-1-5");
  EXPECT_EQ(KeepRecords(topic_, {4, 3, 99}, Dir(), "DDeleted-2001-1-5"), 2u) << "99 is no record";
  EXPECT_EQ(DeletedTableFor(Dir(), {2}, session_), "DDeleted-2001-1-5");
  EXPECT_EQ(KeepRecords(topic_, {2}, Dir(), "DDeleted-2001-1-5"), 1u);
  // The records were kept in the order 4, 3, 2 but are read back by ascending ID.
  EXPECT_EQ(Topics("DDeleted-2001-1-5"),
            (std::vector<std::string>{"topic 2/code 2", "topic 3/code 3", "topic 4/code 4"}));

  // ID 3 is kept already: its second deletion must not overwrite the first.
  EXPECT_EQ(DeletedTableFor(Dir(), {1, 3}, session_), "DDeleted-2001-1-5_2");
  EXPECT_EQ(KeepRecords(topic_, {3}, Dir(), "DDeleted-2001-1-5_2"), 1u);
  EXPECT_EQ(DeletedTableFor(Dir(), {3}, session_), "DDeleted-2001-1-5_3");
  // ID 1 was asked about together with 3 but not kept, and each search starts again at the first
  // table, which lacks it.
  EXPECT_EQ(DeletedTableFor(Dir(), {1}, session_), "DDeleted-2001-1-5");
}

TEST_F(KeptRecordsTest, EachImportGetsAReplacedTableOfItsOwn) {
  EXPECT_EQ(FreeReplacedTableName(Dir(), session_), "DReplaced-2001-1-5");
  // Making the table is what uses up its name; the call before only proposed it.
  ASSERT_TRUE(CreateTopicTable(Dir(), "DReplaced-2001-1-5", session_));
  EXPECT_EQ(FreeReplacedTableName(Dir(), session_), "DReplaced-2001-1-5_2");
  ASSERT_TRUE(CreateTopicTable(Dir(), "DReplaced-2001-1-5_2", session_));
  EXPECT_EQ(FreeReplacedTableName(Dir(), session_), "DReplaced-2001-1-5_3");
}

TEST_F(KeptRecordsTest, TheKeptTableLiesBesideTheKnowledgeBase) {
  struct TCase {
    std::string database_name;
    std::string directory;
  };
  // Names without a separator give the current directory, a missing final separator is added, and
  // one already there stays as it is, backslash included.
  for (const TCase& c : {TCase{"", "./"}, TCase{"kb", "./"}, TCase{"/data/kb", "/data/kb/"},
                         TCase{"sub/", "sub/"}, TCase{".\\", ".\\"}}) {
    TEngineTable table(session_);
    table.SetDatabaseName(c.database_name);
    EXPECT_EQ(TableDirectoryOf(table), c.directory) << c.database_name;
  }
  EXPECT_EQ(KeptTablePath("sub/", "DDeleted-2001-1-5"), "sub/DDeleted-2001-1-5.DAT");
}

TEST_F(KeptRecordsTest, TodayIsTheSessionsDayAsADateValue) {
  // 1 January 2001 is day 36892 counted from 30 December 1899, and four days more give 36896.
  EXPECT_EQ(TodaysDate(session_), 36896.0) << "5 January 2001, no time of day";
}

}  // namespace
}  // namespace kestrel::schema
