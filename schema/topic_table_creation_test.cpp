/*
 * Runs table creation against real files in a temporary directory, each test with its own engine
 * session. The checks look at the result from several sides: file sizes on disk, the index header
 * read through the data file class, and records read back through the table object. One test
 * replaces the session's disk object to fix the date, and the last fills a large table to exercise
 * both indexes and record lookup.
 */
#include "schema/topic_table_creation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/testing/fixed_day.h"
#include "engine/testing/temp_dir.h"
#include "schema/topic_schema.h"

namespace kestrel::schema {
namespace {

using engine::TEngineTable;
using engine::TValue;

// Gives -1 when stat fails, so a missing file can be told from an empty one, which gives 0.
int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Members are destroyed in reverse order of declaration, so the session goes before the temporary
// directory its tables live in.
class TopicTableCreationTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dir_.Path() + "/"; }

  testing::TTempDir dir_;
  engine::TFileSession session_;
};

TEST_F(TopicTableCreationTest, CreateThenRestructureLeavesTheThreeFilesWithCompressedIndexes) {
  ASSERT_TRUE(CreateTopicTable(Dir(), "Cobalt-E.DAT", session_));
  EXPECT_EQ(FileSize(Dir() + "Cobalt-E.DAT"), 7807);
  EXPECT_EQ(FileSize(Dir() + "Cobalt-E.IDX"), 4096);
  EXPECT_EQ(FileSize(Dir() + "Cobalt-E.BLB"), 512);
  EXPECT_EQ(FileSize(Dir() + "Cobalt-E.IBK"), -1) << "the backup flag deletes the index backup";
  EXPECT_EQ(FileSize(Dir() + "Cobalt-E.DBK"), -1);

  engine::TDataFile file(session_);
  file.SetFileName(Dir() + "Cobalt-E.DAT");
  file.Open();
  ASSERT_EQ(file.IndexFile().SecondaryCount(), 1);
  EXPECT_EQ(file.IndexFile().Slot(0).compression, kTopicCompression);
  EXPECT_EQ(file.IndexFile().Slot(1).compression, kTopicCompression);
  EXPECT_EQ(file.IndexFile().Slot(1).name, kParentTopicIndex);
  EXPECT_TRUE(file.IndexFile().Slot(1).case_insensitive);
  file.Close();
}

TEST_F(TopicTableCreationTest, AnExistingTableIsLeftAsItIs) {
  ASSERT_TRUE(CreateTopicTable(Dir(), "Base.DAT", session_));
  {
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName("Base.DAT");
    table.Open();
    table.Append();
    table.FieldByName("ID").SetAsInteger(1);
    table.FieldByName("Topic").SetAsString("Root");
    table.Post();
    table.Close();
  }
  // The size alone would not show changed contents, so the record is also read back below.
  const int64_t size = FileSize(Dir() + "Base.DAT");
  EXPECT_FALSE(CreateTopicTable(Dir(), "Base.DAT", session_));
  EXPECT_EQ(FileSize(Dir() + "Base.DAT"), size);
  TEngineTable table(session_);
  table.SetDatabaseName(Dir());
  table.SetTableName("Base.DAT");
  table.Open();
  EXPECT_EQ(table.RecordCount(), 1u);
  EXPECT_EQ(table.FieldByName("Topic").AsString(), "Root");
}

TEST_F(TopicTableCreationTest, UpdateTableIsNamedAfterTodayWithoutLeadingZeros) {
  // The fixed day is built on the session's own disk object and replaces only what the session
  // hands out, so the table files are still really written.
  testing::TFixedDay services(session_.Disk(), 2001, 1, 5);
  session_.SetDisk(&services);
  EXPECT_EQ(CreateUpdateTable(Dir(), session_), "DUpdate-2001-1-5");
  EXPECT_EQ(FileSize(Dir() + "DUpdate-2001-1-5.DAT"), 7807);
  // The replacement is a local object and session_ outlives this body, so the pointer must be
  // dropped before the test returns.
  session_.SetDisk(nullptr);
}

// A knowledge base of 100,000 topics filled through the table object,
// reopened shared: both orders walk every record, and every ID is found.
TEST_F(TopicTableCreationTest, HundredThousandTopicsWalkInBothOrdersAndLocate) {
  constexpr int32_t kCount = 100000;
  ASSERT_TRUE(CreateTopicTable(Dir(), "Big.DAT", session_));
  {
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName("Big.DAT");
    table.SetExclusive(true);
    table.Open();
    // The field objects are fetched once and reused for each appended record.
    engine::TField& id = table.FieldByName("ID");
    engine::TField& parent = table.FieldByName("Parent");
    engine::TField& sequence = table.FieldByName("Sequence");
    engine::TField& topic = table.FieldByName("Topic");
    for (int32_t i = 1; i <= kCount; ++i) {
      table.Append();
      id.SetAsInteger(i);
      // Parents run from 0 to 96 while Sequence falls as ID rises, so the two orders disagree. ID
      // 1 gets Parent 1 and Sequence 99999, ID 98 gets Parent 1 and Sequence 99902, so 98 comes
      // before 1 in the ParentTopic order.
      parent.SetAsInteger(i % 97);
      sequence.SetAsInteger(kCount - i);
      topic.SetAsString("Topic " + std::to_string(i));
      table.Post();
    }
    table.Close();
  }
  TEngineTable table(session_);
  table.SetDatabaseName(Dir());
  table.SetTableName("Big.DAT");
  table.SetIndexFieldNames(std::string(kParentTopicFields));
  table.Open();
  ASSERT_EQ(table.RecordCount(), static_cast<uint32_t>(kCount));
  engine::TField& id = table.FieldByName("ID");
  // Lies below every stored key, as no Parent or Sequence here is negative.
  std::tuple<int32_t, int32_t> previous{-1, -1};
  int32_t walked = 0;
  for (table.First(); !table.Eof(); table.Next()) {
    const std::tuple<int32_t, int32_t> key{table.FieldByName("Parent").AsInteger(),
                                           table.FieldByName("Sequence").AsInteger()};
    // The strict comparison also catches a record met twice; no two keys are equal because each
    // Sequence occurs once.
    ASSERT_LT(previous, key);
    previous = key;
    ++walked;
  }
  EXPECT_EQ(walked, kCount);

  // With the index fields cleared, the walk must give the IDs from 1 upward without a gap.
  table.SetIndexFieldNames("");
  int32_t expected = 1;
  for (table.First(); !table.Eof(); table.Next()) ASSERT_EQ(id.AsInteger(), expected++);
  EXPECT_EQ(expected, kCount + 1);

  // Back in the ParentTopic order, so each lookup is for a field that the active index does not
  // contain. The lower-case name also shows that field names match regardless of case.
  table.SetIndexFieldNames(std::string(kParentTopicFields));
  for (int32_t i = 1; i <= kCount; ++i) {
    ASSERT_TRUE(table.Locate("id", TValue::Integer(i), engine::kPartialKey)) << i;
    ASSERT_EQ(id.AsInteger(), i);
  }
  EXPECT_FALSE(table.Locate("ID", TValue::Integer(kCount + 1), 0));
}

}  // namespace
}  // namespace kestrel::schema
