/*
 * Runs the export and the import on real table files in a temporary folder, under a disk that
 * fixes the day, so that dated table names are known in advance. The first fixture opens an empty
 * knowledge base and offers helpers that add records and read tables back through table objects of
 * their own. A second fixture builds on it with two diverged copies and an export from one, which
 * its tests import into the other. Besides counts and contents, most tests check that the topic
 * table is left the way the editor needs it, after success and after failure alike.
 */
#include "schema/update_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/fixed_day.h"
#include "engine/testing/temp_dir.h"
#include "schema/kept_records.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::schema {
namespace {

using engine::TEngineTable;

// The disk on a fixed day, full for every file made whose path holds
// `refused_name`.
class TDayWithFullDisk : public testing::TFixedDay {
 public:
  using TFixedDay::TFixedDay;
  int Create(const std::string& path, bool write_through, engine::TOsHandle* handle) override {
    // An empty name refuses nothing, so the disk works normally until a test sets one. The match
    // is on any part of the path, which covers each file of a table whatever its extension. The
    // error is returned before the base class is called, so no file appears.
    if (!refused_name.empty() && path.find(refused_name) != std::string::npos) return 28;  // ENOSPC
    return TFixedDay::Create(path, write_through, handle);
  }
  std::string refused_name;
};

// A record's ten fields as the table gives them.
using TRecord = std::vector<engine::TValue>;

class UpdateExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the first table is made, so that the session already works on the fixed day and
    // the refusing disk when files are created.
    session_.SetDisk(&fixed_day_);
    ASSERT_TRUE(CreateTopicTable(Dir(), "kb.dat", session_));
    topic_.SetDatabaseName(Dir());
    topic_.SetTableName("kb.dat");
    topic_.SetIndexFieldNames(std::string(kParentTopicFields));
    topic_.Open();
  }
  // The members are destroyed in reverse order, fixed_day_ before session_; the session must let
  // go of the disk first.
  void TearDown() override { session_.SetDisk(nullptr); }

  std::string Dir() const { return dir_.Path() + "/"; }

  void Add(TEngineTable& table, int32_t id, int32_t parent, int32_t status, const std::string& topic) {
    table.Append();
    table.FieldByName(kFieldId).SetAsInteger(id);
    table.FieldByName(kFieldParent).SetAsInteger(parent);
    // Sequence falls as the ID rises: ID 2 gets 98 and ID 9 gets 91. Under one parent the
    // Parent;Sequence order is thus the reverse of the ID order, and a test can tell which index
    // is in use.
    table.FieldByName(kFieldSequence).SetAsInteger(100 - id);
    table.FieldByName(kFieldStatus).SetAsInteger(status);
    table.FieldByName(kFieldTopic).SetAsString(topic);
    table.Post();
  }

  // The IDs of a table in its primary index order.
  std::vector<int32_t> Ids(const std::string& table_name) {
    // A table object of its own keeps the cursor, index and filter of topic_ out of the reading,
    // so those can still be checked afterwards.
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName(table_name);
    table.SetIndexFieldNames("");
    table.Open();
    std::vector<int32_t> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName(kFieldId).AsInteger());
    return ids;
  }

  // The record `id` of a table of the folder, all ten fields; empty when none.
  TRecord Stored(const std::string& table_name, int32_t id) {
    TEngineTable table(session_);
    table.SetDatabaseName(Dir());
    table.SetTableName(table_name);
    table.Open();
    TRecord record;
    if (!table.Locate(std::string(kFieldId), engine::TValue::Integer(id), 0)) return record;
    // The values follow the order of TopicFields(), so a test can pick a field by position; an ID
    // that is not found gives an empty vector, which differs from a whole record.
    for (const TTopicField& field : TopicFields()) record.push_back(table.FieldByName(field.name).Value());
    return record;
  }

  void AddWhole(TEngineTable& table, int32_t id, int32_t parent, const std::string& topic, double modified,
                int32_t status = 2) {
    Add(table, id, parent, status, topic);
    // Add has already posted the record, and it is still the current one, so Edit reopens it. The
    // memo texts are built from the caption and the field name: two copies with the same caption
    // get equal memos, and another caption changes them all.
    table.Edit();
    table.FieldByName(kFieldModified).SetAsDateTime(modified);
    for (std::string_view memo : {kFieldContent, kFieldNotes, kFieldExample, kFieldCode})
      table.FieldByName(memo).SetAsString(topic + " " + std::string(memo));
    table.Post();
  }

  std::string FileBytes(const std::string& name) {
    // Read as raw bytes and not through a table, so that a write which leaves the records equal
    // would show as well. A file that cannot be opened gives an empty string.
    std::ifstream file(dir_.File(name), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

  void ExpectTopicTableRestored(const TEngineTable& exchange) {
    // Used after successful and failed exchanges alike, since both must end in the same state:
    // open, browsing, on Parent;Sequence, unfiltered, with controls enabled.
    EXPECT_TRUE(topic_.Active());
    EXPECT_EQ(topic_.State(), engine::TTableState::Browse);
    EXPECT_EQ(topic_.IndexFieldNames(), kParentTopicFields);
    EXPECT_EQ(topic_.Filter(), "");
    EXPECT_FALSE(topic_.Filtered());
    EXPECT_FALSE(topic_.ControlsDisabled());
    EXPECT_FALSE(exchange.Active());
  }

  testing::TTempDir dir_;
  engine::TFileSession session_;
  // Wraps the disk the session has at that moment, so it must be declared after session_ and be
  // built before SetUp replaces that disk.
  TDayWithFullDisk fixed_day_{session_.Disk()};
  TEngineTable topic_{session_};
};

TEST_F(UpdateExchangeTest, ExportWritesTheDaysTableInIdOrderAndASecondExportReplacesIt) {
  // Three of the four records have status 17; ID 3 is the one the export must pass over.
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
  // The records share parent 1, and ID 9 has the lowest Sequence, 100 - 9 = 91. In ID order the
  // first would be 2, so this shows that the index was put back.
  EXPECT_EQ(topic_.FieldByName(kFieldId).AsInteger(), 9) << "first in Parent;Sequence order";

  ASSERT_TRUE(topic_.Locate(std::string(kFieldId), engine::TValue::Integer(9), 0));
  // Record 9 leaves the filter. The second export must then give 2 and 5 only; if the day's table
  // were not emptied first, 9 would still be in it.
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
  // With no record to copy the loop never starts an Append, and the table stays behind without
  // records.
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
  // Written without Add, which would set an ID. The three source records take one path each: no ID
  // is skipped, 7 is appended and 1 is updated because its caption differs.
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
  EXPECT_EQ(result.unchanged, 0u);
  EXPECT_EQ(Ids("kb.dat"), (std::vector<int32_t>{1, 7}));
  ExpectTopicTableRestored(exchange);
}

TEST_F(UpdateExchangeTest, AFailedExportLeavesTheTopicTableAsTheEditorNeedsIt) {
  Add(topic_, 2, 1, 17, "new");
  ASSERT_TRUE(CreateTopicTable(Dir(), "DUpdate-2001-10-1", session_));
  TEngineTable holder(session_);  // keeps the update table from being emptied
  holder.SetDatabaseName(Dir());
  holder.SetTableName("DUpdate-2001-10-1");
  // Without retries the refused lock is reported at once instead of being waited for.
  holder.SetLockRetryCount(0);
  holder.Open();
  TEngineTable exchange(session_);
  exchange.SetLockRetryCount(0);
  // Emptying comes after the topic table has been reopened with the export filter on its primary
  // index, so the restorer has a filter, an index and disabled controls to undo here.
  EXPECT_ANY_THROW(ExportNewRecords(topic_, exchange, Dir(), session_));
  ExpectTopicTableRestored(exchange);
}

TEST_F(UpdateExchangeTest, ExportingIntoTheKnowledgeBaseItselfIsRefused) {
  Add(topic_, 2, 1, 17, "new");
  topic_.Close();
  ASSERT_TRUE(CreateTopicTable(Dir(), "DUpdate-2001-10-1.DAT", session_));
  // The knowledge base now bears the name the export picks for this day, but spelled with its
  // extension. The comparison must see both spellings as one file.
  topic_.SetTableName("DUpdate-2001-10-1.DAT");
  topic_.Open();
  Add(topic_, 2, 1, 17, "new");
  TEngineTable exchange(session_);
  EXPECT_THROW(ExportNewRecords(topic_, exchange, Dir(), session_), std::runtime_error);
  // The export empties its target before it copies, so a record that is still there shows that the
  // refusal came in time.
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
    // The other fields keep their type from the schema. The check of field names passes, and the
    // error arises only when the merge assigns the text to a date field.
    const bool modified = field.name == kFieldModified;
    source.FieldDefs().Add(field.name, modified ? engine::kFieldString : field.type,
                           modified ? 20 : field.size, false);
  }
  FillIndexDefs(source.IndexDefs());
  source.CreateTable();
  source.Open();
  Add(source, 2, 1, 2, "new two");
  Add(source, 3, 1, 2, "new three");
  // The record just added, ID 3, is still current. Its predecessor has no Modified value at all
  // and is copied without trouble, so the merge fails on its second record.
  source.Edit();
  source.FieldByName(kFieldModified).SetAsString("not a date");
  source.Post();
  source.Close();

  TEngineTable exchange(session_);
  const TRecord old_three = Stored("kb.dat", 3);
  try {
    ImportRecords(topic_, exchange, Dir(), "odd.dat");
    FAIL() << "a text became a date";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what())
                  .find("\nThe import stopped there; the records it replaced are kept in "
                        "DReplaced-2001-10-1, whose import brings them back."),
              std::string::npos)
        << error.what();
  }
  // Compared with the copy taken before the import, over all ten fields. The table was complete
  // before the merge reached the record that fails.
  EXPECT_EQ(Stored("DReplaced-2001-10-1", 3), old_three) << "kept before the merge began";
  ExpectTopicTableRestored(exchange);
  std::vector<std::string> topics;
  for (topic_.First(); !topic_.Eof(); topic_.Next())
    topics.push_back(topic_.FieldByName(kFieldTopic).AsString());
  // Root comes first under parent 0. Under parent 1, ID 3 has Sequence 97 and ID 2 has 98, so "old
  // three" precedes "new two". Topic is copied before Modified, so "new three" had already been
  // assigned when the error came and was dropped by the restorer.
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
    // Parent is named because the check follows the field order of the topic table and stops at
    // the first field missing from the source.
    EXPECT_STREQ(error.what(),
                 "The table short.dat has no field 'Parent' of the knowledge base; nothing was imported.");
  }
  ExpectTopicTableRestored(exchange);
  // ID 7 of the source was not appended: the field check comes before the planning and the merge.
  EXPECT_EQ(Ids("kb.dat"), std::vector<int32_t>{1});
}

// Two copies of one knowledge base each add topics, which get the same new
// IDs; one exports them, the other imports them.
class TwoCopiesTest : public UpdateExchangeTest {
 protected:
  void SetUp() override {
    // The base fixture comes first: it sets the disk and makes the knowledge base that the loop
    // below fills.
    UpdateExchangeTest::SetUp();
    ASSERT_TRUE(CreateTopicTable(Dir(), "author.dat", session_));
    author_.SetDatabaseName(Dir());
    author_.SetTableName("author.dat");
    author_.Open();
    for (TEngineTable* copy : {&topic_, &author_}) {
      AddWhole(*copy, 1, 0, "Root", 37000, kStatusFilled);
      // Birds is new in the author's copy and so gets exported, yet it is equal in both copies. It
      // is the one record the import must count as unchanged. Root has another status and stays
      // out of the export.
      AddWhole(*copy, 2, 1, "Birds", 37000, kStatusNew);
    }
    AddWhole(topic_, 6, 1, "Crows", 37000);
    // The reader's own topics.
    AddWhole(topic_, 3, 1, "Owls", 37100);
    AddWhole(topic_, 4, 1, "Ravens", 37100);
    // The author's: 3 newer but under another parent, 4 no newer, 6 a later
    // edit of the same topic, 5 new to the reader.
    AddWhole(author_, 3, 2, "Kestrels", 37200, kStatusNew);
    AddWhole(author_, 4, 1, "Falcons", 37100, kStatusNew);
    AddWhole(author_, 6, 1, "Crows and rooks", 37200, kStatusNew);
    AddWhole(author_, 5, 2, "Hawks", 37200, kStatusNew);
    TEngineTable exchange(session_);
    // The five are 2, 3, 4, 5 and 6 of the author's copy. The table written here is the source the
    // tests below import.
    ASSERT_EQ(ExportNewRecords(author_, exchange, Dir(), session_).records, 5u);
  }

  TEngineTable author_{session_};
};

TEST_F(TwoCopiesTest, TheImportKeepsTheReadersTopicsListsTheCollisionsAndItsTableBringsThemBack) {
  std::map<int32_t, TRecord> before;
  for (int32_t id : {2, 3, 4, 6}) before[id] = Stored("kb.dat", id);

  TEngineTable exchange(session_);
  const TImportResult result = ImportRecords(topic_, exchange, Dir(), "DUpdate-2001-10-1");
  // The updated ones are 3, 4 and 6, the appended one is 5, and the unchanged one is 2.
  EXPECT_EQ(result.updated, 3u);
  EXPECT_EQ(result.appended, 1u);
  EXPECT_EQ(result.unchanged, 1u);
  EXPECT_EQ(result.replaced_table, "DReplaced-2001-10-1");
  EXPECT_EQ(result.replaced_path, Dir() + "DReplaced-2001-10-1.DAT");
  ASSERT_EQ(result.different_topics.size(), 2u);
  EXPECT_EQ(result.different_topics[0].id, 3);
  EXPECT_EQ(result.different_topics[0].stored_topic, "Owls");
  EXPECT_EQ(result.different_topics[0].incoming_topic, "Kestrels");
  EXPECT_EQ(result.different_topics[1].id, 4);
  const std::string report = ImportReport(result);
  EXPECT_NE(report.find("3 updated, 1 appended, 1 unchanged\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  3: \"Owls\" replaced by \"Kestrels\"\n  4: \"Ravens\" replaced by \"Falcons\"\n"),
            std::string::npos)
      << report;
  // Record 6 has another caption but a later date and the same parent, so it is replaced and kept
  // without being listed as a collision.
  EXPECT_EQ(report.find("Crows"), std::string::npos) << "a later edit of the same topic is no collision";
  EXPECT_NE(report.find("kept in DReplaced-2001-10-1"), std::string::npos) << report;
  ExpectTopicTableRestored(exchange);

  EXPECT_EQ(Ids("DReplaced-2001-10-1"), (std::vector<int32_t>{3, 4, 6})) << "not the unchanged 2";
  for (int32_t id : {3, 4, 6}) EXPECT_EQ(Stored("DReplaced-2001-10-1", id), before[id]) << id;
  // Position 2 in the field order is Topic, after ID and Parent.
  EXPECT_EQ(Stored("kb.dat", 3)[2], engine::TValue::Text("Kestrels"));

  // The way back is an ordinary import. It replaces three records in its turn, so it needs a table
  // of its own to keep them, hence the "_2".
  const TImportResult undo = ImportRecords(topic_, exchange, Dir(), "DReplaced-2001-10-1");
  EXPECT_EQ(undo.updated, 3u);
  EXPECT_EQ(undo.replaced_table, "DReplaced-2001-10-1_2") << "the day's first table is not overwritten";
  // Whole records are compared, including Notes and Code. Those two were never overwritten, which
  // is why an import that does not copy them can still restore the records fully.
  for (int32_t id : {2, 3, 4, 6}) EXPECT_EQ(Stored("kb.dat", id), before[id]) << id;
  EXPECT_EQ(Ids("kb.dat"), (std::vector<int32_t>{1, 2, 3, 4, 5, 6})) << "the appended record stays";
}

TEST_F(TwoCopiesTest, ADryRunReportsTheSameAndLeavesEveryFileAsItWas) {
  // Closed before the bytes are taken; the dry run opens the table itself and leaves it open, as
  // the check below expects.
  topic_.Close();
  const std::vector<std::string> files = {"kb.DAT", "kb.IDX", "kb.BLB"};
  std::vector<std::string> bytes;
  for (const std::string& file : files) bytes.push_back(FileBytes(file));

  TEngineTable exchange(session_);
  const TImportResult dry = ImportRecords(topic_, exchange, Dir(), "DUpdate-2001-10-1", TImportMode::kDryRun);
  // Comparing inside EXPECT_TRUE makes a failure name the file instead of printing its binary
  // contents.
  for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(FileBytes(files[i]) == bytes[i]) << files[i];
  EXPECT_FALSE(std::filesystem::exists(dir_.File("DReplaced-2001-10-1.DAT")));
  ExpectTopicTableRestored(exchange);
  const std::string report = ImportReport(dry);
  EXPECT_NE(report.find("Dry run: nothing was changed. The replaced records would be kept in "
                        "DReplaced-2001-10-1.\n"),
            std::string::npos)
      << report;

  const TImportResult done = ImportRecords(topic_, exchange, Dir(), "DUpdate-2001-10-1");
  // The same import is now done for real. The table name agrees as well, because the dry run made
  // no file that would have used it up.
  EXPECT_EQ(std::tie(dry.updated, dry.appended, dry.unchanged, dry.replaced_table),
            std::tie(done.updated, done.appended, done.unchanged, done.replaced_table));
  EXPECT_EQ(dry.different_topics.size(), done.different_topics.size());
}

TEST_F(TwoCopiesTest, AKnowledgeBaseImportedIntoACopyOfItselfReplacesNothing) {
  topic_.Close();
  // The files themselves are copied, with the table closed, so the copy is equal down to the last
  // record; the five are IDs 1, 2, 3, 4 and 6.
  for (const char* extension : {".DAT", ".IDX", ".BLB"})
    std::filesystem::copy_file(dir_.File(std::string("kb") + extension),
                               dir_.File(std::string("copy") + extension));
  TEngineTable exchange(session_);
  const TImportResult result = ImportRecords(topic_, exchange, Dir(), "copy.dat");
  EXPECT_EQ(result.updated, 0u);
  EXPECT_EQ(result.appended, 0u);
  EXPECT_EQ(result.unchanged, 5u);
  EXPECT_EQ(result.replaced_table, "");
  EXPECT_NE(ImportReport(result).find("No stored record was replaced."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("DReplaced-2001-10-1.DAT")));
}

TEST_F(TwoCopiesTest, WhenTheReplacedRecordsCannotBeKeptNothingIsImported) {
  std::map<int32_t, TRecord> before;
  for (int32_t id : {1, 2, 3, 4, 6}) before[id] = Stored("kb.dat", id);
  // Set only now, so that the fixture could still write the update table; from here the table for
  // the replaced records is the one that cannot be made.
  fixed_day_.refused_name = "DReplaced";
  TEngineTable exchange(session_);
  try {
    ImportRecords(topic_, exchange, Dir(), "DUpdate-2001-10-1");
    FAIL() << "imported without keeping the replaced records";
  } catch (const ERecordsNotKept& error) {
    EXPECT_NE(std::string(error.what()).find("could not be kept in DReplaced-2001-10-1"), std::string::npos)
        << error.what();
    // The first part of the text comes from the keeping of the records, the second is added by the
    // import.
    EXPECT_NE(std::string(error.what()).find("; nothing was imported."), std::string::npos) << error.what();
  }
  ExpectTopicTableRestored(exchange);
  // ID 5 would have been appended without replacing anything, but it is missing too: the failure
  // stops the whole merge and not just the updates.
  EXPECT_EQ(Ids("kb.dat"), (std::vector<int32_t>{1, 2, 3, 4, 6}));
  for (const auto& [id, record] : before) EXPECT_EQ(Stored("kb.dat", id), record) << id;
}

}  // namespace
}  // namespace kestrel::schema
