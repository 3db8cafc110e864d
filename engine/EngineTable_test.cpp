// The table object on topic tables: states and their failures, field
// objects, moves, deletes, notifications, Locate and index switches.
#include "engine/EngineTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/errors/database_error.h"
#include "engine/errors/error_codes.h"
#include "engine/testing/engine_table_fixture.h"
#include "engine/testing/error_code.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::engine {
namespace {

using testing::AddTopic;
using testing::CodeOf;

// Drives a table object through its public calls on files in a temporary directory and checks the
// current record, the state and the error texts. The fixture opens an empty topic table; Fill adds
// records whose order differs between ID and Parent;Sequence, and Walk reads back the visible IDs
// in the order in force. A test that needs a second user opens another table object on the same
// session. MessageOf turns a database error into its text, gives "" when nothing is thrown and
// lets other exceptions through, while CodeOf is used where the error number counts.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return "";
}

class EngineTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::CreateTopicTable(table_, dir_.Path(), "Topics.DAT", false, true);
    table_.Open();
  }
  // IDs 1..n: Parent = id % 3, Sequence = 10 - id, Topic "Topic <id>".
  void Fill(int32_t n) {
    // Sequence falls as the ID rises, so within a parent the highest ID comes first: Fill(12)
    // gives parent 1 the order 10, 7, 4, 1 with Sequence 0, 3, 6, 9.
    for (int32_t id = 1; id <= n; ++id) AddTopic(table_, id, id % 3, 10 - id, "Topic " + std::to_string(id));
  }
  int32_t Id() { return table_.FieldByName("ID").AsInteger(); }
  // Moves the table and leaves it on the last record with Eof set. The loop ends because Next on
  // the last record stays there and sets Eof; on an empty table First already sets it.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> ids;
    for (table_.First(); !table_.Eof(); table_.Next()) ids.push_back(Id());
    return ids;
  }

  // Members are destroyed in reverse order: the table goes before the session it refers to, and
  // the directory with the files goes last.
  testing::TTempDir dir_;
  TFileSession session_;
  TEngineTable table_{session_};
};

TEST_F(EngineTableTest, FieldByNameIgnoresCaseAndNamesTheMissingField) {
  EXPECT_EQ(table_.FieldByName("id").Name(), "ID");
  EXPECT_EQ(table_.FieldCount(), 10);
  EXPECT_EQ(table_.Fields(4).Name(), "Content");
  EXPECT_EQ(MessageOf([&] { table_.FieldByName("Nope"); }), "Field 'Nope' not found");
  // Without a name the message stands bare; with one, the name and a colon go in front.
  table_.SetName("TopicTable");
  EXPECT_EQ(MessageOf([&] { table_.FieldByName("Nope"); }), "TopicTable: Field 'Nope' not found");
}

// No call here may change the state, so the cases share one table object. The two passes, unnamed
// and named, show which messages take the prefix: Post in Browse does, a field write in Browse
// does not.
TEST_F(EngineTableTest, InterfaceFailuresCarryTheNamePrefixWhereTheyShould) {
  struct TCase {
    const char* what;
    std::function<void(TEngineTable&)> call;
    std::string_view message;
    bool prefixed;
  };
  // These rely on the table staying empty, which holds because none of them posts a record.
  const std::vector<TCase> open_cases = {
      {"Post in Browse", [](TEngineTable& t) { t.Post(); }, kMsgNotEditing, true},
      {"field write in Browse", [](TEngineTable& t) { t.FieldByName("ID").SetAsInteger(1); }, kMsgNotEditing,
       false},
      {"memo stream for writing in Browse",
       [](TEngineTable& t) { t.CreateBlobStream(t.FieldByName("Notes"), kBlobWrite); }, kMsgNotEditing,
       false},
      {"Delete on an empty table", [](TEngineTable& t) { t.Delete(); }, kMsgDataSetEmpty, true},
      {"DatabaseName while open", [](TEngineTable& t) { t.SetDatabaseName("/tmp/"); }, kMsgDatabaseOpen,
       false},
      {"CreateTable while open", [](TEngineTable& t) { t.CreateTable(); }, kMsgDataSetOpen, false},
      {"unknown index fields", [](TEngineTable& t) { t.SetIndexFieldNames("Status"); },
       "No index for fields 'Status'", false},
  };
  // The case that clears the table name comes last; the loop sets the name again before it reopens
  // the table.
  const std::vector<TCase> closed_cases = {
      {"Edit", [](TEngineTable& t) { t.Edit(); }, kMsgDataSetClosed, true},
      {"Append", [](TEngineTable& t) { t.Append(); }, kMsgDataSetClosed, true},
      {"Delete", [](TEngineTable& t) { t.Delete(); }, kMsgDataSetClosed, true},
      {"First", [](TEngineTable& t) { t.First(); }, kMsgDataSetClosed, true},
      {"Next", [](TEngineTable& t) { t.Next(); }, kMsgDataSetClosed, true},
      {"Open without a name",
       [](TEngineTable& t) {
         t.SetTableName("");
         t.Open();
       },
       kMsgMissingTableName, false},
  };
  for (const char* name : {"", "TopicTable"}) {
    table_.SetName(name);
    const std::string prefix = *name ? std::string(name) + ": " : "";
    for (const TCase& c : open_cases) {
      EXPECT_EQ(MessageOf([&] { c.call(table_); }), (c.prefixed ? prefix : "") + std::string(c.message))
          << c.what;
      EXPECT_EQ(table_.State(), TTableState::Browse) << c.what;
    }
    table_.Close();
    for (const TCase& c : closed_cases) {
      EXPECT_EQ(MessageOf([&] { c.call(table_); }), (c.prefixed ? prefix : "") + std::string(c.message))
          << c.what;
      EXPECT_EQ(table_.State(), TTableState::Inactive) << c.what;
    }
    table_.SetTableName("Topics.DAT");
    table_.Open();
  }

  // The loop ends with the name TopicTable set, hence the prefix expected below. SetReadOnly needs
  // the table closed.
  table_.Close();
  table_.SetReadOnly(true);
  table_.Open();
  EXPECT_TRUE(table_.ReadOnly());
  for (auto call : {&TEngineTable::Edit, &TEngineTable::Append}) {
    EXPECT_EQ(MessageOf([&] { (table_.*call)(); }), "TopicTable: Cannot modify a read-only dataset");
  }
}

TEST_F(EngineTableTest, StatesFollowTheTransitionTable) {
  EXPECT_EQ(table_.State(), TTableState::Browse);
  // With no record to stand on, both ends are reported at once.
  EXPECT_TRUE(table_.Bof() && table_.Eof());
  table_.Edit();  // on an empty table: an insert
  EXPECT_EQ(table_.State(), TTableState::Insert);
  table_.FieldByName("ID").SetAsInteger(5);
  table_.Post();
  EXPECT_EQ(table_.State(), TTableState::Browse);
  EXPECT_EQ(table_.RecordCount(), 1u);
  EXPECT_EQ(Id(), 5);

  table_.Edit();
  EXPECT_EQ(table_.State(), TTableState::Edit);
  table_.Edit();  // nothing in Edit
  table_.Cancel();
  EXPECT_EQ(table_.State(), TTableState::Browse);
  table_.Cancel();  // nothing in Browse
  table_.Append();
  table_.Delete();  // in Insert: Cancel
  EXPECT_EQ(table_.State(), TTableState::Browse);
  EXPECT_EQ(table_.RecordCount(), 1u);
  // Cancelling the insert brings back the record that was current before Append.
  EXPECT_EQ(Id(), 5);

  // An unchanged edit is cancelled by a move, a changed one posted.
  table_.Edit();
  table_.First();
  EXPECT_EQ(table_.State(), TTableState::Browse);
  table_.Edit();
  table_.FieldByName("Status").SetAsInteger(17);
  // Next posts the change before it moves. As this is the only record, the table stays on it and
  // Status can be read back.
  table_.Next();
  EXPECT_EQ(table_.FieldByName("Status").AsInteger(), 17);

  // A duplicate key leaves the insert as it was.
  table_.Append();
  table_.FieldByName("ID").SetAsInteger(5);
  EXPECT_EQ(CodeOf([&] { table_.Post(); }), kErrDuplicateKey);
  EXPECT_EQ(table_.State(), TTableState::Insert);
  // The failed Post kept the values entered, so correcting the key is enough for the same insert
  // to go through.
  table_.FieldByName("ID").SetAsInteger(6);
  table_.Post();
  EXPECT_EQ(table_.RecordCount(), 2u);
}

TEST_F(EngineTableTest, AppendWhileEditingWritesTheChangeAndCloseDropsAnEdit) {
  Fill(2);
  table_.First();
  table_.Edit();
  table_.FieldByName("Topic").SetAsString("Changed");
  table_.Append();
  EXPECT_EQ(table_.State(), TTableState::Insert);
  // Drops the new insert alone; the edit before it was already posted by Append.
  table_.Cancel();
  ASSERT_TRUE(table_.Locate("ID", TValue::Integer(1), 0));
  EXPECT_EQ(table_.FieldByName("Topic").AsString(), "Changed");

  table_.Edit();
  table_.FieldByName("Topic").SetAsString("Dropped");
  // Close does not follow the rule of the moves: a changed edit is not posted, so the file still
  // holds "Changed".
  table_.Close();
  table_.Open();
  ASSERT_TRUE(table_.Locate("ID", TValue::Integer(1), 0));
  EXPECT_EQ(table_.FieldByName("Topic").AsString(), "Changed");
}

TEST_F(EngineTableTest, MovesAndDeletesAtTheEnds) {
  Fill(3);
  table_.SetIndexFieldNames("Parent;Sequence");  // order 3, 1, 2
  EXPECT_EQ(Walk(), (std::vector<int32_t>{3, 1, 2}));
  table_.Last();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(Id(), 2);
  // The cursor runs off the end and is brought back with Prior, which leaves record 2 current and
  // Eof set.
  table_.Next();
  EXPECT_TRUE(table_.Eof());
  EXPECT_EQ(Id(), 2) << "Next on the last record keeps it";
  // A move that finds a record clears both flags.
  table_.Prior();
  EXPECT_FALSE(table_.Eof());
  EXPECT_EQ(Id(), 1);
  table_.First();
  // The mirror case: the cursor runs off the start, Next brings it back to record 3, and Bof is
  // set.
  table_.Prior();
  EXPECT_TRUE(table_.Bof());
  EXPECT_EQ(Id(), 3);

  table_.First();
  table_.Next();
  table_.Delete();  // in the middle: the one that followed
  EXPECT_EQ(Id(), 2);
  table_.Delete();  // the last: the new last
  EXPECT_EQ(Id(), 3);
  EXPECT_EQ(table_.RecordCount(), 1u);
  table_.Delete();  // the only one
  EXPECT_TRUE(table_.Bof() && table_.Eof());
  EXPECT_TRUE(table_.IsEmpty());
  // With no record left, a field reads as null and does not keep the deleted record's value.
  EXPECT_TRUE(table_.FieldByName("ID").IsNull());
}

TEST_F(EngineTableTest, RecNoAndOrdinalPositioning) {
  Fill(20);
  // In ID order position and ID agree for these records, so ordinal 13 is ID 13.
  table_.SetIndexFieldNames("");
  table_.SetRecNo(13);
  EXPECT_EQ(Id(), 13);
  EXPECT_EQ(table_.RecNo(), 13u);
  // An ordinal beyond the 20 records ends on the last one and does not fail.
  table_.SetRecNo(99);
  EXPECT_EQ(Id(), 20);
}

TEST_F(EngineTableTest, NullValuesCopyAsNullsAndNullMemosAsEmptyText) {
  TEngineTable other(session_);
  testing::CreateTopicTable(other, dir_.Path(), "Other.DAT");
  other.Open();
  AddTopic(table_, 1, 0, 0);
  table_.Edit();
  table_.FieldByName("Status").Clear();
  table_.Post();
  other.Append();
  // Whole values are copied, so nulls need no check of their own on the way.
  for (const char* name : {"ID", "Status", "Topic", "Modified", "Notes"}) {
    other.FieldByName(name).SetValue(table_.FieldByName(name).Value());
  }
  other.Post();
  EXPECT_EQ(other.FieldByName("ID").AsInteger(), 1);
  EXPECT_TRUE(other.FieldByName("Status").IsNull());
  EXPECT_TRUE(other.FieldByName("Status").Value().IsNull());
  EXPECT_TRUE(other.FieldByName("Topic").IsNull());
  EXPECT_TRUE(other.FieldByName("Modified").Value().IsNull());
  // A null memo gives empty text as its value, and writing that text leaves the target memo null,
  // so both checks hold.
  EXPECT_EQ(other.FieldByName("Notes").Value(), TValue::Text(""));
  EXPECT_TRUE(other.FieldByName("Notes").IsNull());
}

TEST_F(EngineTableTest, FieldAccessorsConvertAndRefuse) {
  table_.Append();
  TField& status = table_.FieldByName("Status");
  TField& topic = table_.FieldByName("Topic");
  TField& modified = table_.FieldByName("Modified");
  status.SetAsString("42");
  EXPECT_EQ(status.AsInteger(), 42);
  // Empty text makes an integer field null. AsInteger then gives 0, so IsNull is needed to tell it
  // from a stored zero.
  status.SetAsString("");
  EXPECT_TRUE(status.IsNull());
  EXPECT_EQ(status.AsInteger(), 0);
  EXPECT_EQ(MessageOf([&] { status.SetAsString("4x"); }),
            "'4x' is not a valid integer value for field 'Status'");
  modified.SetAsDateTime(36971.75);  // 21 March 2001, 18:00: the day is kept
  EXPECT_EQ(modified.AsDateTime(), 36971.0);
  EXPECT_EQ(modified.AsString(), "3/21/2001");
  // Text longer than the field is cut without an error, here from 300 characters to 250.
  topic.SetAsString(std::string(300, 'x'));
  EXPECT_EQ(topic.AsString().size(), 250u);
  topic.SetAsString("Grüße €");
  EXPECT_EQ(topic.AsString(), "Grüße €");
  topic.SetAsString("日本");
  EXPECT_EQ(topic.AsString(), "日本");
  // The field's own flag refuses the write although the table is in Insert and takes values for
  // other fields.
  topic.SetReadOnly(true);
  EXPECT_EQ(MessageOf([&] { topic.SetAsString("x"); }), "Field 'Topic' cannot be modified");
  topic.SetReadOnly(false);
  table_.FieldByName("ID").SetAsInteger(1);
  table_.Post();
  // The reference taken before Post stays usable and now reads the posted record.
  EXPECT_EQ(topic.AsString(), "日本");
}

TEST_F(EngineTableTest, DeclaredFieldsComeInDeclarationOrder) {
  table_.Close();
  for (const char* name :
       {"Parent", "Sequence", "Topic", "Status", "Modified", "ID", "Content", "Notes", "Example", "Code"}) {
    // Only the name is declared; the kind comes from the table at Open, as the integer kind of ID
    // shows below.
    table_.DeclareField(name);
  }
  table_.Open();
  ASSERT_EQ(table_.FieldCount(), 10);
  EXPECT_EQ(table_.Fields(0).Name(), "Parent");
  EXPECT_EQ(table_.Fields(5).Name(), "ID");
  EXPECT_EQ(table_.Fields(5).Kind(), kFieldInteger);
  table_.Close();
  // One declared name the table does not have makes the whole Open fail, and the table object
  // stays inactive.
  table_.DeclareField("Missing");
  EXPECT_EQ(MessageOf([&] { table_.Open(); }), "Field 'Missing' not found");
  EXPECT_FALSE(table_.Active());
}

TEST_F(EngineTableTest, ExistsAndEngineVersion) {
  EXPECT_TRUE(table_.Exists());
  // Setting a version has no effect on what is read back.
  table_.SetEngineVersion("9.99");
  EXPECT_EQ(table_.EngineVersion(), "1.21");
  table_.Close();
  EXPECT_TRUE(table_.Exists());
  // Deleting the data file alone is enough for Exists to turn false.
  std::remove((dir_.Path() + "/Topics.DAT").c_str());
  EXPECT_FALSE(table_.Exists());
  // An empty name gives false here, whereas Open fails on it.
  table_.SetTableName("");
  EXPECT_FALSE(table_.Exists());
}

TEST_F(EngineTableTest, DatabaseNameTakesBackslashesAndTrailingBlanks) {
  table_.Close();
  table_.SetDatabaseName(dir_.Path() + "\\  ");
  table_.Open();
  EXPECT_TRUE(table_.Active());
  table_.Close();
  // A directory name of 260 characters must give a database error, since MessageOf catches no
  // other kind; its wording is left open.
  table_.SetDatabaseName(dir_.Path() + "/" + std::string(260, 'd'));
  EXPECT_NE(MessageOf([&] { table_.Open(); }), "");
}

TEST_F(EngineTableTest, PostChecksRequiredFields) {
  TEngineTable table(session_);
  table.SetDatabaseName(dir_.Path());
  table.SetTableName("Req.DAT");
  // The last argument makes Key required and leaves Name optional. No index is defined, so
  // CreateTable adds one empty slot.
  table.FieldDefs().Add("Key", kFieldInteger, 0, true);
  table.FieldDefs().Add("Name", kFieldString, 20, false);
  table.CreateTable();
  table.Open();
  table.Append();
  table.FieldByName("Name").SetAsString("x");
  // The check stops the post before a record is written and keeps the insert, so filling Key and
  // posting again gives exactly one record.
  EXPECT_EQ(MessageOf([&] { table.Post(); }), "Field 'Key' must have a value");
  EXPECT_EQ(table.State(), TTableState::Insert);
  table.FieldByName("Key").SetAsInteger(1);
  table.Post();
  EXPECT_EQ(table.RecordCount(), 1u);
}

// The export's filter selects exactly the records marked new; a bad
// expression fails at the assignment and leaves the filter in force; posts
// the filter hides leave the visible records.
TEST_F(EngineTableTest, FilterSelectsTheRecordsThatPassAndRefusesAtTheAssignment) {
  Fill(12);
  // Editing during the walk is possible because Status is not part of the order in force: after
  // each Post the record keeps its place and Next goes on from it.
  for (table_.First(); !table_.Eof(); table_.Next()) {
    table_.Edit();
    // IDs 4, 8 and 12 get 17, the others 2.
    table_.FieldByName("Status").SetAsInteger(Id() % 4 == 0 ? 17 : 2);
    table_.Post();
  }
  table_.SetFilter("(Status = '17')");
  table_.SetFiltered(true);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{4, 8, 12}));
  EXPECT_EQ(table_.RecordCount(), 3u);

  EXPECT_EQ(MessageOf([&] { table_.SetFilter("Status = 'x'"); }), "'x' is not a valid integer value");
  EXPECT_EQ(table_.Filter(), "(Status = '17')");
  EXPECT_EQ(Walk(), (std::vector<int32_t>{4, 8, 12}));

  table_.First();
  table_.Edit();
  table_.FieldByName("Status").SetAsInteger(2);
  table_.Post();
  EXPECT_EQ(Id(), 8) << "the hidden record gives way to the next visible one";
  EXPECT_EQ(Walk(), (std::vector<int32_t>{8, 12}));

  // Starts from record 12, so that the move to 8 can come only from SetFiltered, which here finds
  // the value unchanged and leaves the filters as they are.
  table_.Last();
  table_.SetFiltered(true);
  EXPECT_EQ(Id(), 8) << "Filtered := yes moves to the first record even when it was yes";

  table_.Close();
  table_.Open();
  EXPECT_EQ(Walk(), (std::vector<int32_t>{8, 12})) << "a stored filter is in force at Open";
  table_.SetFiltered(false);
  EXPECT_EQ(Walk().size(), 12u);
}

// Filter texts end to end: through the compiler, the engine's evaluation and
// the cursor, to the records the table visits or the message it refuses with.
TEST_F(EngineTableTest, FilterTextsSelectTheirRecordsOrFailWithTheirMessage) {
  struct TRow {
    int32_t id;
    int32_t status;  // 0 = null
    const char* topic;
  };
  // Chosen to differ in case, in length and in a real star at the end of "Ab*"; record 4 has no
  // Status.
  const TRow rows[] = {{1, 1, "Abc"}, {2, 2, "abd"}, {3, 17, "Ab*"}, {4, 0, "Ab"}, {5, 17, "b"}, {6, 2, "B"}};
  for (const TRow& row : rows) {
    table_.Append();
    table_.FieldByName("ID").SetAsInteger(row.id);
    if (row.status != 0) table_.FieldByName("Status").SetAsInteger(row.status);
    table_.FieldByName("Topic").SetAsString(row.topic);
    table_.Post();
  }
  struct TCase {
    const char* text;
    int options;
    std::vector<int32_t> ids;  // the records that pass, in ID order
    const char* message;       // or the message the assignment fails with
  };
  // With options 0 the star stands for any ending, none included, so "Ab" passes too. Option 2
  // takes it literally and leaves record 3; option 1 ignores case and adds "abd". The ordered
  // comparisons still tell case apart under option 1: >= 'b' finds "b" but not "B".
  const TCase cases[] = {
      {"(Status = '17')", 0, {3, 5}, nullptr},
      {"Status = 17", 0, {3, 5}, nullptr},
      {"17 = Status", 0, {3, 5}, nullptr},
      {"(Status=17)", 0, {3, 5}, nullptr},
      {"Topic = 'Ab*'", 0, {1, 3, 4}, nullptr},
      {"Topic = 'Ab*'", 2, {3}, nullptr},
      {"Topic = 'Ab*'", 1, {1, 2, 3, 4}, nullptr},
      {"Topic > 'b'", 1, {}, nullptr},
      {"Topic >= 'b'", 1, {5}, nullptr},
      {"Status = NULL", 0, {4}, nullptr},
      {"Status <> NULL AND NOT Status = 2", 0, {1, 3, 5}, nullptr},
      {"Status > NULL", 0, {}, "NULL only allowed with '=' and '<>'"},
      {"Status", 0, {}, "Field 'Status' is not of type Boolean"},
      {"17", 0, {}, "Incorrectly formed filter expression"},
      {"Status = 1 AND", 0, {}, "Expression expected but nothing found"},
      {"Status = 1 Topic", 0, {}, "Filter expression incorrectly terminated"},
      {"Content = 'x'", 0, {}, "Field 'Content' cannot be used in a filter expression"},
  };
  // Switched on first, so that every text assigned below takes effect at once.
  table_.SetFiltered(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.options));
    // Emptied before the options change, because SetFilterOptions compiles the stored text again
    // and would run the last case's text under the new options.
    table_.SetFilter("");
    table_.SetFilterOptions(c.options);
    if (c.message != nullptr) {
      EXPECT_EQ(MessageOf([&] { table_.SetFilter(c.text); }), c.message);
      continue;
    }
    table_.SetFilter(c.text);
    EXPECT_EQ(Walk(), c.ids);
    // The count follows the filter: hidden records are left out.
    EXPECT_EQ(table_.RecordCount(), c.ids.size());
  }
}

TEST_F(EngineTableTest, EmptyTableOpenAndClosed) {
  table_.Close();
  table_.SetExclusive(true);
  table_.Open();
  Fill(5);
  table_.Edit();
  table_.FieldByName("Status").SetAsInteger(1);
  // The changed edit is posted first, then removed with the rest. The table stays open and can be
  // filled again.
  table_.EmptyTable();
  EXPECT_TRUE(table_.IsEmpty());
  EXPECT_EQ(table_.RecordCount(), 0u);
  Fill(3);
  table_.Close();
  // On a closed table the files are opened for this call alone, so Open has to follow before the
  // count can be read.
  table_.EmptyTable();
  table_.Open();
  EXPECT_EQ(table_.RecordCount(), 0u);
  // ID 1 was in use before the cut; that it posts without a duplicate key shows the index was
  // emptied as well.
  AddTopic(table_, 1, 0, 0);
  EXPECT_EQ(table_.RecordCount(), 1u);
}

// Records what the views are told.
class TRecordingView : public TTableView {
 public:
  // Each call adds its mark in order of arrival, so a whole sequence can be compared as one text.
  void ActiveChanged() override { log += "A"; }
  void StateChanged() override { log += "S"; }
  void DataSetChanged() override { log += "D"; }
  void RecordMoved() override { log += "M"; }
  void FieldChanged(TField& field) override { log += "F(" + field.Name() + ")"; }
  void AboutToPost() override { log += "P"; }
  std::string log;
};

TEST_F(EngineTableTest, NotificationsAndDisableControls) {
  Fill(3);
  TRecordingView view;
  table_.AttachView(&view);
  table_.First();
  table_.Next();
  table_.Edit();
  table_.FieldByName("Status").SetAsInteger(2);
  table_.Post();
  // First gives D, Next M, Edit S, the field write F(Status), and Post gives P, S and D.
  EXPECT_EQ(view.log, "DMSF(Status)PSD");

  view.log.clear();
  // The calls are counted: after two of them the first EnableControls still reports nothing, and
  // the second sends what was held back.
  table_.DisableControls();
  table_.DisableControls();
  table_.Edit();
  table_.FieldByName("Status").SetAsInteger(3);
  table_.EnableControls();
  EXPECT_EQ(view.log, "");
  table_.EnableControls();
  EXPECT_EQ(view.log, "SD") << "state differs from the first DisableControls, then dataset changed";

  view.log.clear();
  table_.DisableControls();
  table_.Post();  // AboutToPost still reaches the views
  // The state was Edit at DisableControls and ends as Browse, so a single S covers all the changes
  // in between.
  table_.Edit();
  table_.Cancel();
  table_.EnableControls();
  EXPECT_EQ(view.log, "PSD");

  view.log.clear();
  // The one A comes from this Close; disabling and enabling afterwards adds nothing.
  table_.Close();
  table_.DisableControls();
  table_.EnableControls();
  EXPECT_EQ(view.log, "A") << "no dataset changed on a closed table";
  // The view is local to the test while the table belongs to the fixture and outlives it, so it
  // has to be detached here.
  table_.DetachView(&view);
}

// ---- Locate and index switches

TEST_F(EngineTableTest, LocateById) {
  Fill(30);
  table_.First();
  table_.Next();
  const int32_t before = Id();
  // An integer has no prefix to match, so the partial option must change nothing.
  for (int options : {0, int{kPartialKey}}) {
    ASSERT_TRUE(table_.Locate("id", TValue::Integer(7), options));
    EXPECT_EQ(Id(), 7) << options;
    EXPECT_EQ(table_.IndexFieldNames(), "");
  }
  table_.Locate("ID", TValue::Integer(before), 0);
  EXPECT_FALSE(table_.Locate("ID", TValue::Integer(99), 0));
  EXPECT_EQ(Id(), before) << "a failed Locate does not move";
  // The cursor must also be where it was after the failed search, so that a move goes on from the
  // record shown.
  table_.Next();
  EXPECT_NE(Id(), before);
  EXPECT_EQ(MessageOf([&] { table_.Locate("Nope", TValue::Integer(1), 0); }), "Field 'Nope' not found");
}

// A second table object on the same files stands for another process: its
// posts show in the first one's update counter and largest ID.
TEST_F(EngineTableTest, AnotherTablesPostsShowInForeignChangesAndTheLargestValue) {
  EXPECT_TRUE(table_.LargestValue("ID").IsNull()) << "an empty table";
  Fill(5);
  TEngineTable other(session_);
  other.SetDatabaseName(dir_.Path());
  other.SetTableName("Topics.DAT");
  other.SetIndexFieldNames("Parent;Sequence");
  other.Open();
  // Both work in another order than ID, so LargestValue cannot simply take the last record, and
  // record 3 must stay current while it looks.
  table_.SetIndexFieldNames("Parent;Sequence");
  table_.Locate("ID", TValue::Integer(3), 0);

  // The counter is compared only with earlier readings; its starting value means nothing here.
  const uint32_t seen = table_.ForeignChanges();
  EXPECT_EQ(table_.ForeignChanges(), seen) << "reading changes nothing";
  AddTopic(table_, 30, 1, 1, "Posted here");
  EXPECT_EQ(table_.ForeignChanges(), seen) << "its own posts do not count";
  AddTopic(other, 40, 1, 1, "Posted elsewhere");
  const uint32_t pending = table_.ForeignChanges();
  EXPECT_NE(pending, seen);
  table_.Refresh();
  EXPECT_EQ(table_.ForeignChanges(), pending) << "the change check that finds it counts it once";
  table_.Locate("ID", TValue::Integer(3), 0);
  EXPECT_EQ(table_.LargestValue("id"), TValue::Integer(40));
  EXPECT_EQ(Id(), 3) << "the current record stays";
  EXPECT_EQ(table_.IndexFieldNames(), "Parent;Sequence");

  ASSERT_TRUE(other.Locate("ID", TValue::Integer(40), 0));
  other.Delete();
  // The other table's delete is seen at once: with 40 gone, the largest is the 30 posted here.
  EXPECT_EQ(table_.LargestValue("ID"), TValue::Integer(30));
  EXPECT_EQ(MessageOf([&] { table_.LargestValue("Status"); }), "No index for fields 'Status'");
  table_.Close();
  EXPECT_EQ(table_.ForeignChanges(), 0u);
}

TEST_F(EngineTableTest, LargestValueOfAnExclusiveTableUsesItsOwnCursor) {
  table_.Close();
  table_.SetExclusive(true);
  table_.SetIndexFieldNames("Parent;Sequence");
  table_.Open();
  Fill(9);
  table_.Locate("ID", TValue::Integer(4), 0);
  EXPECT_EQ(table_.LargestValue("ID"), TValue::Integer(9));
  // The search on the ID index must not show afterwards: record 4 is still current and a walk
  // still visits all nine.
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(Walk().size(), 9u);
}

TEST_F(EngineTableTest, LocateByStringPrefixOnACaseInsensitiveIndex) {
  AddTopic(table_, 1, 0, 0, "Beta");
  AddTopic(table_, 2, 0, 1, "alphabet");
  AddTopic(table_, 3, 0, 2, "Alpine");
  AddTopic(table_, 4, 0, 3, "Gamma");
  table_.SetIndexFieldNames("Topic");
  // With case ignored, "alphabet" sorts before "Alpine". "ALP" fits both and gives record 2, the
  // first; "alpi" fits only record 3.
  ASSERT_TRUE(table_.Locate("topic", TValue::Text("ALP"), kCaseInsensitive | kPartialKey));
  EXPECT_EQ(Id(), 2) << "first in TopicName order: alphabet";
  ASSERT_TRUE(table_.Locate("Topic", TValue::Text("alpi"), kCaseInsensitive | kPartialKey));
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(table_.Locate("Topic", TValue::Text("alp"), kCaseInsensitive)) << "whole text without the bit";
  // Case-sensitive options cannot use the case-insensitive index: the filter path.
  EXPECT_FALSE(table_.Locate("Topic", TValue::Text("ALP"), kPartialKey));
  // With case observed, "alphabet" no longer fits "Alp", which leaves "Alpine".
  ASSERT_TRUE(table_.Locate("Topic", TValue::Text("Alp"), kPartialKey));
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(table_.Locate("ID", TValue::Integer(1), kPartialKey) && Id() != 1);
}

TEST_F(EngineTableTest, LocateOnParentTakesTheFilterPathInParentTopicOrder) {
  Fill(12);  // Parent = id % 3, Sequence = 10 - id
  table_.SetIndexFieldNames("Parent;Sequence");
  // Parent 1 holds IDs 1, 4, 7 and 10 with Sequence 9, 6, 3 and 0, so 10 comes first in this
  // order.
  ASSERT_TRUE(table_.Locate("Parent", TValue::Integer(1), 0));
  EXPECT_EQ(Id(), 10) << "Parent 1 with the smallest Sequence";
  ASSERT_TRUE(
      table_.Locate("Parent;Sequence", std::vector<TValue>{TValue::Integer(2), TValue::Integer(5)}, 0));
  EXPECT_EQ(Id(), 5);
  // Fill gives parents 0 to 2 only, so the search fails and record 5 stays current.
  EXPECT_FALSE(table_.Locate("Parent", TValue::Integer(7), 0));
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(table_.RecordCount(), 12u) << "the temporary filter is gone";
}

TEST_F(EngineTableTest, SwitchingTheIndexKeepsTheRecord) {
  Fill(9);
  table_.SetIndexFieldNames("Parent;Sequence");
  ASSERT_TRUE(table_.Locate("ID", TValue::Integer(4), 0));
  table_.SetIndexFieldNames("");
  EXPECT_EQ(Id(), 4);
  // Proves the new order is in use: by ID 5 follows 4, while by Parent;Sequence it would be 1.
  table_.Next();
  EXPECT_EQ(Id(), 5);
  table_.SetIndexFieldNames("Parent;Sequence");
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(table_.IndexName(), "");
  // An index is set either by name or by fields; setting one clears the other.
  table_.SetIndexName("TopicName");
  EXPECT_EQ(table_.IndexFieldNames(), "");
  EXPECT_EQ(Id(), 5);
  EXPECT_EQ(CodeOf([&] { table_.SetIndexName("Nope"); }), kErrIndexName);
}

TEST_F(EngineTableTest, APostedRecordTheFilterHidesMovesToTheNextVisible) {
  Fill(6);
  table_.SetIndexFieldNames("");
  // A null value in the list lets records with a null Status pass, which is all six here. Filtered
  // is never set, as the record test works without it.
  table_.SetFilterTest(table_.MakeEqualityFilter("Status", {TValue()}, 0));
  EXPECT_EQ(table_.RecordCount(), 6u);
  ASSERT_TRUE(table_.Locate("ID", TValue::Integer(3), 0));
  table_.Edit();
  // With Status 17 record 3 fails the test once posted, so record 4, the next visible one, becomes
  // current.
  table_.FieldByName("Status").SetAsInteger(17);
  table_.Post();
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(table_.RecordCount(), 5u);
  EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 4, 5, 6}));
  // Takes the test away, and the hidden record counts again.
  table_.SetFilterTest(nullptr);
  EXPECT_EQ(table_.RecordCount(), 6u);
}

// An encrypted table asks the session's OnPassword when its password is not
// in the list, and a Locate clone borrows the password of the open table.
TEST_F(EngineTableTest, EncryptedTableAsksForItsPasswordAndLendsItToLocate) {
  session_.SetPrivateDir(dir_.Path());  // the full rebuild's temporary table
  Fill(12);
  table_.Close();
  // The same structure, now encrypted.
  for (size_t i = 0; i < table_.FieldDefs().Count(); ++i) {
    // RestructureTable reads only the restructure lists, so every field and index that is to
    // remain must be copied into them.
    const TFieldDefItem& f = table_.FieldDefs()[i];
    table_.RestructureFieldDefs().Add(f.name, f.kind, f.size, f.required, "", "", "", "",
                                      static_cast<int>(i + 1));
  }
  for (size_t i = 0; i < table_.IndexDefs().Count(); ++i) {
    const TIndexDefItem& x = table_.IndexDefs()[i];
    table_.RestructureIndexDefs().Add(x.name, x.fields, x.options, 0);
  }
  table_.RestructureTable(0, 0, 1, 0, true, "Secret", "", 512, true);
  // Emptied so that Open cannot find the password there; with no handler set yet, it has to fail.
  session_.Passwords().RemoveAll();

  EXPECT_EQ(CodeOf([&] { table_.Open(); }), kErrPasswordRequired);
  int asked = 0;
  // Adding the password and setting go_on lets Open carry on; one question is enough.
  session_.OnPassword = [&](bool& go_on) {
    ++asked;
    session_.Passwords().Add("Secret");
    go_on = true;
  };
  table_.Open();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Walk().size(), 12u);

  // With handler and list both gone, the Locate below can get the password only from the open
  // table. The other index order makes it need the clone.
  session_.OnPassword = nullptr;
  session_.Passwords().RemoveAll();
  table_.SetIndexFieldNames("Parent;Sequence");
  ASSERT_TRUE(table_.Locate("ID", TValue::Integer(7), 0));
  EXPECT_EQ(Id(), 7);
  EXPECT_FALSE(session_.Passwords().Contains("Secret")) << "the password was lent for the clone's open only";
}

}  // namespace
}  // namespace kestrel::engine
