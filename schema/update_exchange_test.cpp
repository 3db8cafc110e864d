#include "schema/update_exchange.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/os/forwarding_services.h"
#include "engine/testing/temp_dir.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::schema {
namespace {

using engine::TEngineTable;

// The disk as it is, on a fixed day.
class TFixedDay : public engine::TForwardingServices {
 public:
  TFixedDay(engine::TOsServices& target, int year, int month, int day)
      : TForwardingServices(target), year_(year), month_(month), day_(day) {}
  engine::TOsLocalTime LocalTime() override {
    engine::TOsLocalTime time;
    time.year = year_;
    time.month = month_;
    time.day = day_;
    return time;
  }

 private:
  int year_, month_, day_;
};

class UpdateExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.SetDisk(&fixed_day_);
    ASSERT_TRUE(CreateTopicTable(Dir(), "kb.dat", session_));
    topic_.SetDatabaseName(Dir());
    topic_.SetTableName("kb.dat");
    topic_.SetIndexFieldNames(std::string(kParentTopicFields));
    topic_.Open();
  }
  void TearDown() override { session_.SetDisk(nullptr); }

  std::string Dir() const { return dir_.Path() + "/"; }

  void Add(TEngineTable& table, int32_t id, int32_t parent, int32_t status, const std::string& topic) {
    table.Append();
    table.FieldByName(kFieldId).SetAsInteger(id);
    table.FieldByName(kFieldParent).SetAsInteger(parent);
    table.FieldByName(kFieldSequence).SetAsInteger(100 - id);
    table.FieldByName(kFieldStatus).SetAsInteger(status);
    table.FieldByName(kFieldTopic).SetAsString(topic);
    table.Post();
  }

  // The IDs of a table in its primary index order.
  std::vector<int32_t> Ids(const std::string& table_name) {
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName(table_name);
    table.SetIndexFieldNames("");
    table.Open();
    std::vector<int32_t> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName(kFieldId).AsInteger());
    return ids;
  }

  void ExpectTopicTableRestored(const TEngineTable& exchange) {
    EXPECT_TRUE(topic_.Active());
    EXPECT_EQ(topic_.State(), engine::TTableState::Browse);
    EXPECT_EQ(topic_.IndexFieldNames(), kParentTopicFields);
    EXPECT_EQ(topic_.Filter(), "");
    EXPECT_FALSE(topic_.Filtered());
    EXPECT_FALSE(topic_.ControlsDisabled());
    EXPECT_FALSE(exchange.Active());
  }

  engine::test_support::TTempDir dir_;
  engine::TFileSession session_;
  TFixedDay fixed_day_{session_.Disk(), 2001, 10, 1};
  TEngineTable topic_{session_};
};

TEST_F(UpdateExchangeTest, ExportWritesTheDaysTableInIdOrderAndASecondExportReplacesIt) {
  for (auto [id, status] : std::vector<std::pair<int32_t, int32_t>>{{9, 17}, {3, 2}, {5, 17}, {2, 17}}) {
    Add(topic_, id, 1, status, "t" + std::to_string(id));
  }
  TEngineTable exchange(session_);
  const TExportResult first = ExportNewRecords(topic_, exchange, dir_.Path(), session_);
  EXPECT_EQ(first.table_name, "DUpdate-2001-10-1");
  EXPECT_EQ(first.data_path, Dir() + "DUpdate-2001-10-1.DAT");
  EXPECT_EQ(first.records, 3u);
  EXPECT_EQ(Ids("DUpdate-2001-10-1"), (std::vector<int32_t>{2, 5, 9}))
      << "the last Append's record is dropped";
  ExpectTopicTableRestored(exchange);
  EXPECT_EQ(topic_.FieldByName(kFieldId).AsInteger(), 9) << "first in Parent;Sequence order";

  ASSERT_TRUE(topic_.Locate(std::string(kFieldId), engine::TValue::Integer(9), 0));
  topic_.Edit();
  topic_.FieldByName(kFieldStatus).SetAsInteger(1);
  topic_.Post();
  EXPECT_EQ(ExportNewRecords(topic_, exchange, dir_.Path(), session_).records, 2u);
  EXPECT_EQ(Ids("DUpdate-2001-10-1"), (std::vector<int32_t>{2, 5}));

  for (int32_t id : {2, 5}) {
    ASSERT_TRUE(topic_.Locate(std::string(kFieldId), engine::TValue::Integer(id), 0));
    topic_.Edit();
    topic_.FieldByName(kFieldStatus).SetAsInteger(2);
    topic_.Post();
  }
  EXPECT_EQ(ExportNewRecords(topic_, exchange, dir_.Path(), session_).records, 0u);
  EXPECT_EQ(Ids("DUpdate-2001-10-1"), std::vector<int32_t>{}) << "left there, emptied";
}

TEST_F(UpdateExchangeTest, ImportSkipsSourceRecordsWithoutAnId) {
  Add(topic_, 1, 0, 1, "Root");
  ASSERT_TRUE(CreateTopicTable(Dir(), "source.dat", session_));
  TEngineTable source(session_);
  source.SetDatabaseName(Dir());
  source.SetTableName("source.dat");
  source.Open();
  source.Append();
  source.FieldByName(kFieldTopic).SetAsString("no ID");
  source.Post();
  Add(source, 7, 1, 2, "seven");
  Add(source, 1, 0, 1, "Root again");
  source.Close();

  TEngineTable exchange(session_);
  const TImportResult result = ImportRecords(topic_, exchange, Dir(), "source.dat");
  EXPECT_EQ(result.updated, 1u);
  EXPECT_EQ(result.appended, 1u);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(Ids("kb.dat"), (std::vector<int32_t>{1, 7}));
  ExpectTopicTableRestored(exchange);
}

TEST_F(UpdateExchangeTest, AFailedExportLeavesTheTopicTableAsTheEditorNeedsIt) {
  Add(topic_, 2, 1, 17, "new");
  ASSERT_TRUE(CreateTopicTable(Dir(), "DUpdate-2001-10-1", session_));
  TEngineTable holder(session_);  // keeps the update table from being emptied
  holder.SetDatabaseName(Dir());
  holder.SetTableName("DUpdate-2001-10-1");
  holder.SetLockRetryCount(0);
  holder.Open();
  TEngineTable exchange(session_);
  exchange.SetLockRetryCount(0);
  EXPECT_ANY_THROW(ExportNewRecords(topic_, exchange, Dir(), session_));
  ExpectTopicTableRestored(exchange);
}

TEST_F(UpdateExchangeTest, ExportingIntoTheKnowledgeBaseItselfIsRefused) {
  Add(topic_, 2, 1, 17, "new");
  topic_.Close();
  ASSERT_TRUE(CreateTopicTable(Dir(), "DUpdate-2001-10-1.DAT", session_));
  topic_.SetTableName("DUpdate-2001-10-1.DAT");
  topic_.Open();
  Add(topic_, 2, 1, 17, "new");
  TEngineTable exchange(session_);
  EXPECT_THROW(ExportNewRecords(topic_, exchange, Dir(), session_), std::runtime_error);
  EXPECT_EQ(Ids("DUpdate-2001-10-1.DAT"), std::vector<int32_t>{2}) << "not emptied";
  TEngineTable importer(session_);
  EXPECT_THROW(ImportRecords(topic_, importer, Dir(), "DUpdate-2001-10-1.DAT"), std::runtime_error);
}

TEST_F(UpdateExchangeTest, AFailedImportKeepsWhatWasPostedDropsTheHalfCopiedRecordAndRestores) {
  Add(topic_, 1, 0, 1, "Root");
  Add(topic_, 2, 1, 2, "old two");
  Add(topic_, 3, 1, 2, "old three");
  // A source whose Modified is text: the second record's cannot become a date.
  TEngineTable source(session_);
  source.SetDatabaseName(Dir());
  source.SetTableName("odd.dat");
  FillFieldDefs(source.FieldDefs());
  source.FieldDefs().Clear();
  for (const TTopicField& field : TopicFields()) {
    const bool modified = field.name == kFieldModified;
    source.FieldDefs().Add(field.name, modified ? engine::kFieldString : field.type,
                           modified ? 20 : field.size, false);
  }
  FillIndexDefs(source.IndexDefs());
  source.CreateTable();
  source.Open();
  Add(source, 2, 1, 2, "new two");
  Add(source, 3, 1, 2, "new three");
  source.Edit();
  source.FieldByName(kFieldModified).SetAsString("not a date");
  source.Post();
  source.Close();

  TEngineTable exchange(session_);
  EXPECT_ANY_THROW(ImportRecords(topic_, exchange, Dir(), "odd.dat"));
  ExpectTopicTableRestored(exchange);
  std::vector<std::string> topics;
  for (topic_.First(); !topic_.Eof(); topic_.Next())
    topics.push_back(topic_.FieldByName(kFieldTopic).AsString());
  EXPECT_EQ(topics, (std::vector<std::string>{"Root", "old three", "new two"}));
}

TEST_F(UpdateExchangeTest, ASourceWithoutAFieldOfTheKnowledgeBaseChangesNothing) {
  Add(topic_, 1, 0, 1, "Root");
  TEngineTable source(session_);
  source.SetDatabaseName(Dir());
  source.SetTableName("short.dat");
  source.FieldDefs().Add("ID", engine::kFieldInteger, 0, false);
  source.FieldDefs().Add("Topic", engine::kFieldString, 250, false);
  source.IndexDefs().Add("", "ID", engine::kIndexPrimary | engine::kIndexUnique);
  source.CreateTable();
  source.Open();
  source.Append();
  source.FieldByName("ID").SetAsInteger(7);
  source.Post();
  source.Close();

  TEngineTable exchange(session_);
  try {
    ImportRecords(topic_, exchange, Dir(), "short.dat");
    FAIL() << "imported from a table without Parent";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "The table short.dat has no field 'Parent' of the knowledge base; nothing was imported.");
  }
  ExpectTopicTableRestored(exchange);
  EXPECT_EQ(Ids("kb.dat"), std::vector<int32_t>{1});
}

}  // namespace
}  // namespace kestrel::schema
