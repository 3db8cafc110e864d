// The tree commands of the main window, driven headless through their
// actions on knowledge bases in a temporary directory. Every command is
// checked on the records stored in the files (read through a table object of
// their own) as well as on the tree.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <vector>

#include "app/fMain.h"
#include "app/test_knowledge_base.h"
#include "engine/testing/fixed_day.h"
#include "schema/kept_records.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"
#include "testing/fake_dialogs.h"

namespace kestrel::app {
namespace {
using testing::TFakeDialogs;
using tree::TTopicNode;

// What Open() writes for one record. Without a status the field is left unset and so stays null,
// which the tests keep apart from 0.
struct TRecordSpec {
  int id;
  int parent;
  const char* topic;
  std::optional<int> status;
};

// One record as the files hold it.
struct TStored {
  // Optional because a stored field can be null: a status command on an empty table, for example,
  // leaves a record with neither ID nor Parent.
  std::optional<int> id;
  std::optional<int> parent;
  std::string topic;
  std::optional<int> status;
  std::optional<int> sequence;
  std::optional<double> modified;
};

// Turns a null field into std::nullopt rather than a number, so that a comparison tells a null
// Status from a stored 0.
std::optional<int> IntegerOf(const engine::TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

// The tree's shape by keys: "1(2 3) 4" is node 1 with the children 2 and 3,
// then the top-level node 4.
QString Outline(QTreeWidgetItem* item) {
  QString text = QString::number(TTopicNode::Of(item)->Key());
  // A leaf ends the recursion and gets no parentheses: for kBook node 3 gives "3", its parent
  // "2(3)" and the root "1(2(3) 4)".
  if (item->childCount() == 0) return text;
  QStringList children;
  for (int i = 0; i < item->childCount(); ++i) children.append(Outline(item->child(i)));
  return text + "(" + children.join(' ') + ")";
}

// The one record has the filled status, so AddTopic accepts it as a parent.
const std::vector<TRecordSpec> kNewKnowledgeBase = {{1, 0, "Root", schema::kStatusFilled}};

// Root(Chapter(Section) Appendix) Index: two levels below the root.
const std::vector<TRecordSpec> kBook = {
    {1, 0, "Root", 1}, {2, 1, "Chapter", 1}, {3, 2, "Section", 2}, {4, 1, "Appendix", 2}, {5, 0, "Index", 2}};

// The fixture holds a real window over real table files; the dialogs and the day are replaced. A
// test usually calls Open(), Select() and Trigger(), then compares Shape() and StoredRecords().
// Tests that leave out Open() check the commands on a closed table.
class TreeCommandsTest : public ::testing::Test {
 protected:
  // The disk is exchanged in the body, when fixed_day_ has already been built around the disk the
  // session had before.
  TreeCommandsTest() : form_(dialogs_, session_) { session_.SetDisk(&fixed_day_); }
  // Members are destroyed in reverse order, so fixed_day_ goes before session_. Its address is
  // taken out of the session first, or the session would be left with a dangling pointer.
  ~TreeCommandsTest() override { session_.SetDisk(nullptr); }

  // Opens a knowledge base of `records` in a directory of its own; one
  // opened before is closed.
  void Open(const std::vector<TRecordSpec>& records) {
    // Loops call Open() once per case on the same window. The old table is closed before its names
    // change, and the messages are cleared so that the counts checked later belong to one case.
    form_.TopicTable().Close();
    dialogs_.messages.clear();
    // The counter is raised before use: the first call gets the directory "1/", the second "2/".
    // No case sees the records or the deleted table of another. The closing slash lets a file name
    // be appended directly.
    directory_ = DirectoryOf(dir_) + std::to_string(++opened_) + "/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(directory_)));
    schema::CreateTopicTable(Directory(), kTestTableName, session_);
    {
      // The block ends the life of this table object before the window opens the same files, so
      // the window starts from records that are already posted.
      engine::TEngineTable table(session_);
      table.SetDatabaseName(Directory());
      table.SetTableName(kTestTableName);
      table.Open();
      for (const TRecordSpec& record : records) {
        table.Append();
        table.FieldByName("ID").SetAsInteger(record.id);
        table.FieldByName("Parent").SetAsInteger(record.parent);
        table.FieldByName("Topic").SetAsString(record.topic);
        // Left out for std::nullopt, which leaves the field null instead of writing a 0.
        if (record.status) table.FieldByName("Status").SetAsInteger(*record.status);
        table.Post();
      }
    }
    // Both names are set while the window's table is closed; opening it then fills the tree from
    // the new directory.
    form_.TopicTable().SetDatabaseName(Directory());
    form_.TopicTable().SetTableName(kTestTableName);
    form_.TopicTable().Open();
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  const std::string& Directory() const { return directory_; }

  // Reads through a fresh table object, not the window's, so a change that is merely set in the
  // window's record and not yet posted does not count as stored.
  std::vector<TStored> StoredRecords() {
    engine::TEngineTable table(session_);
    table.SetDatabaseName(Directory());
    table.SetTableName(kTestTableName);
    table.Open();
    std::vector<TStored> records;
    for (table.First(); !table.Eof(); table.Next()) {
      const engine::TField& modified = table.FieldByName("Modified");
      // The braces fill TStored by position, so the order here must stay that of its fields.
      records.push_back({IntegerOf(table.FieldByName("ID")), IntegerOf(table.FieldByName("Parent")),
                         table.FieldByName("Topic").AsString(), IntegerOf(table.FieldByName("Status")),
                         IntegerOf(table.FieldByName("Sequence")),
                         modified.IsNull() ? std::nullopt : std::optional<double>(modified.AsDateTime())});
    }
    return records;
  }

  // Reads the files again on each call and returns a copy, so calls before and after a command can
  // differ.
  std::optional<TStored> Stored(int id) {
    for (const TStored& record : StoredRecords()) {
      // An optional is compared with a plain int here: a record whose ID is null matches no id.
      if (record.id == id) return record;
    }
    return std::nullopt;
  }

  void Select(std::optional<int> id) {
    tree::TTopicTree& topics = form_.TopicTree();
    topics.SetSelected(id ? topics.FindNode(*id) : nullptr);
    // Catches a wrong id in a test: if FindNode() has no node for it, nothing gets selected
    // although an id was given. With std::nullopt an empty selection is what is wanted.
    ASSERT_EQ(topics.Selected() == nullptr, !id);
  }

  // Takes the action by its object name, so menu items and buttons such as "btnAddTopic" are
  // driven the same way. The tests read the results straight after this call.
  void Trigger(const char* action) { form_.Action(QString::fromUtf8(action))->trigger(); }

  // Joins the top-level outlines with blanks: kBook gives "1(2(3) 4) 5", and an empty tree gives
  // an empty string. The order of siblings counts in the comparison.
  QString Shape() const {
    QStringList top;
    for (int i = 0; i < form_.TopicTree().topLevelItemCount(); ++i) {
      top.append(Outline(form_.TopicTree().topLevelItem(i)));
    }
    return top.join(' ');
  }

  std::optional<int> SelectedKey() const {
    const TTopicNode* selected = form_.TopicTree().Selected();
    return selected != nullptr ? std::optional<int>(selected->Key()) : std::nullopt;
  }

  // Asks the schema for the name through the same session the window uses, so the expected texts
  // need no date written into them.
  QString TodaysDeletedTable() {
    return QString::fromStdString(schema::TodaysTableName(schema::kDeletedTableStem, session_));
  }

  // Every stored record with all ten fields, in ID order.
  std::vector<std::vector<engine::TValue>> WholeRecords() {
    engine::TEngineTable table(session_);
    table.SetDatabaseName(Directory());
    table.SetTableName(kTestTableName);
    table.SetIndexFieldNames("");
    table.Open();
    std::vector<std::vector<engine::TValue>> records;
    for (table.First(); !table.Eof(); table.Next()) {
      records.emplace_back();
      // Goes by the schema's field list, so a field added there is compared as well without a
      // change here.
      for (const schema::TTopicField& field : schema::TopicFields())
        records.back().push_back(table.FieldByName(field.name).Value());
    }
    return records;
  }

  // Sets a memo of every stored record, so that losing one would show.
  void FillNotes() {
    // Record 2 of kBook gets the notes "notes of Chapter" and the code "code 2", so mixed-up
    // records would show too. The window's table is not told of these changes; the caller has to
    // refresh it.
    engine::TEngineTable table(session_);
    table.SetDatabaseName(Directory());
    table.SetTableName(kTestTableName);
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      table.Edit();
      table.FieldByName("Notes").SetAsString("notes of " + table.FieldByName("Topic").AsString());
      table.FieldByName("Code").SetAsString("code " + table.FieldByName("ID").AsString());
      table.Post();
    }
  }

  void ExpectNoMessage() { EXPECT_TRUE(dialogs_.messages.empty()); }

  void ExpectOnlyMessage(QMessageBox::Icon icon, const QString& caption, const QString& text,
                         QMessageBox::StandardButtons buttons) {
    // Must be an ASSERT: the lines below index the first message, which does not exist in an empty
    // list.
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, icon);
    EXPECT_EQ(dialogs_.messages[0].caption, caption);
    EXPECT_EQ(dialogs_.messages[0].text, text);
    EXPECT_EQ(dialogs_.messages[0].buttons, buttons);
  }

  // The order of these members matters. fixed_day_ is initialised from session_, and form_ is
  // built with dialogs_ and session_, so it comes last and is destroyed first. dir_ stands first,
  // so the directory is removed after everything that may still have files open in it.
  QTemporaryDir dir_;
  std::string directory_;
  int opened_ = 0;
  engine::TFileSession session_;
  testing::TFixedDay fixed_day_{session_.Disk()};
  TFakeDialogs dialogs_;
  TForm1 form_;
};

// ---- Adding

TEST_F(TreeCommandsTest, AddCommandsStoreTheNewNodeWithItsStatusAndDate) {
  // The fields from `caption` on are expectations: `parent` is the value stored in the new record,
  // and `stamped` tells whether Modified gets the fixed date or stays null.
  struct TCase {
    const char* name;
    const char* action;
    std::optional<int> selected;
    const char* caption;
    int parent;
    QString shape;
    bool stamped;
  };
  // AddFolder puts the node beside the selected one, with the same parent: node 4 has Parent 1, so
  // the new record gets 1 as well. AddSubFolder and AddTopic put it below: with node 2 selected it
  // gets Parent 2. The two folder commands work without a selection and then add at the top level
  // with Parent 0.
  const TCase cases[] = {
      {"item beside the root", "AddFolder", 1, "New Folder", 0, "1(2(3) 4) 5 6", true},
      {"item beside a child", "AddFolder", 4, "New Folder", 1, "1(2(3) 4 6) 5", true},
      {"item with nothing selected", "AddFolder", std::nullopt, "New Folder", 0, "1(2(3) 4) 5 6", true},
      {"sub-folder of a child", "AddSubFolder", 2, "SubFolder", 2, "1(2(3 6) 4) 5", true},
      {"sub-folder with nothing selected", "AddSubFolder", std::nullopt, "SubFolder", 0, "1(2(3) 4) 5 6",
       true},
      {"child of a filled folder", "AddTopic", 2, "New Topic", 2, "1(2(3 6) 4) 5", false},
      {"child via the hidden button", "btnAddTopic", 1, "New Topic", 1, "1(2(3) 4 6) 5", false},
  };
  // Every case starts from a new copy of kBook, whose highest key is 5; that is why the new node
  // has key 6 throughout.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kBook);
    Select(c.selected);
    Trigger(c.action);
    ExpectNoMessage();
    EXPECT_EQ(Shape(), c.shape);
    // The new node has the next key, is selected and its record is current.
    EXPECT_EQ(SelectedKey(), 6);
    EXPECT_EQ(form_.TopicTree().FindNode(6)->Caption(), c.caption);
    EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 6);
    // Browse shows that the command has posted its change and left no edit open in the window's
    // table.
    EXPECT_EQ(form_.TopicTable().State(), engine::TTableState::Browse);
    const std::optional<TStored> stored = Stored(6);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->topic, c.caption);
    EXPECT_EQ(stored->parent, c.parent);
    // A new folder starts with the empty status too, although it may be meant to hold topics.
    EXPECT_EQ(stored->status, schema::kStatusEmpty);
    EXPECT_EQ(stored->sequence, std::nullopt);
    // Compares optionals, so an unstamped record must have a null Modified and not merely another
    // date.
    EXPECT_EQ(stored->modified, c.stamped ? std::optional<double>(testing::kFixedDate) : std::nullopt);
    EXPECT_EQ(StoredRecords().size(), kBook.size() + 1);
  }
}

TEST_F(TreeCommandsTest, AddChildOnTheRootOfANewKnowledgeBaseThenOnTheNewTopic) {
  Open(kNewKnowledgeBase);
  // The root is filled, so the first AddTopic goes through. The second one below meets the node
  // that the first has just selected, without another Select().
  Select(1);
  Trigger("AddTopic");
  ExpectNoMessage();
  EXPECT_EQ(Shape(), "1(2)");
  ASSERT_TRUE(Stored(2).has_value());
  EXPECT_EQ(Stored(2)->topic, "New Topic");
  EXPECT_EQ(Stored(2)->status, schema::kStatusEmpty);

  // The new topic is selected and has Status 2: it takes no topic below it.
  Trigger("AddTopic");
  ExpectOnlyMessage(QMessageBox::Critical, "Error", "You cannot add Topic to a Topic. Please select a Folder",
                    QMessageBox::Ok);
  EXPECT_EQ(Shape(), "1(2)");
  EXPECT_EQ(StoredRecords().size(), 2u);
}

TEST_F(TreeCommandsTest, AddChildIsRefusedBelowAnyStatusButFilled) {
  // Null and 0 are separate cases, as is a number that stands for another picture: the command
  // asks for the filled status and does not just exclude the empty one.
  const struct {
    const char* name;
    std::optional<int> status;
  } cases[] = {{"empty", schema::kStatusEmpty},
               {"new", schema::kStatusNew},
               {"null", std::nullopt},
               {"zero", 0},
               {"other picture", 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Node 1 is filled but not selected, so a command that looked at the wrong node would add a
    // topic here and fail the test.
    Open({{1, 0, "Root", schema::kStatusFilled}, {2, 0, "Other", c.status}});
    Select(2);
    Trigger("AddTopic");
    ExpectOnlyMessage(QMessageBox::Critical, "Error",
                      "You cannot add Topic to a Topic. Please select a Folder", QMessageBox::Ok);
    EXPECT_EQ(Shape(), "1 2");
    EXPECT_EQ(StoredRecords().size(), 2u);
    // The refusal must not touch the record either: a null status is still null afterwards.
    EXPECT_EQ(Stored(2)->status, c.status);
  }
}

TEST_F(TreeCommandsTest, AddChildWithNothingSelectedDoesNothing) {
  Open(kNewKnowledgeBase);
  // Unlike AddFolder and AddSubFolder, AddTopic does not fall back to the top level when nothing
  // is selected.
  Select(std::nullopt);
  Trigger("AddTopic");
  ExpectNoMessage();
  EXPECT_EQ(Shape(), "1");
  EXPECT_EQ(StoredRecords().size(), 1u);
}

TEST_F(TreeCommandsTest, AddingOnAClosedKnowledgeBaseIsShownAsAnErrorAndAddsNothing) {
  for (const char* action : {"AddFolder", "AddSubFolder"}) {
    SCOPED_TRACE(action);
    // Cleared by hand because Open() is not called here; otherwise the second action would find
    // the message of the first.
    dialogs_.messages.clear();
    Trigger(action);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // The icon and caption are those of a caught error; a refusal by AddTopic has the caption
    // "Error" instead. The wording of the error is left open.
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs_.messages[0].caption, "Kestrel");
    EXPECT_EQ(form_.TopicTree().topLevelItemCount(), 0);
    EXPECT_FALSE(form_.TopicTable().Active());
  }
}

// The knowledge base is open read-only: the insert fails, the node goes
// again and no record gets the new status or date.
TEST_F(TreeCommandsTest, AFailedInsertEndsTheAddCommandBeforeItWritesTheStatus) {
  for (const char* action : {"AddFolder", "AddSubFolder", "AddTopic"}) {
    SCOPED_TRACE(action);
    Open(kBook);
    // The read-only flag is changed while the table is closed and takes effect when it is opened
    // again.
    form_.TopicTable().Close();
    form_.TopicTable().SetReadOnly(true);
    form_.TopicTable().Open();
    // Node 1 is filled, so AddTopic passes its own check of the status and gets as far as the
    // insert, like the two folder commands.
    Select(1);
    const std::vector<TStored> before = StoredRecords();
    Trigger(action);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(dialogs_.messages[0].caption, "Kestrel");
    // 6 is the key the new node would have had.
    EXPECT_EQ(form_.TopicTree().FindNode(6), nullptr);
    // The flag belongs to the window's table object, which lives on into the next case, so it is
    // taken back here.
    form_.TopicTable().Close();
    form_.TopicTable().SetReadOnly(false);
    const std::vector<TStored> after = StoredRecords();
    // Equal sizes are a condition for the loop, which uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].id, before[i].id);
      EXPECT_EQ(after[i].topic, before[i].topic);
      EXPECT_EQ(after[i].status, before[i].status);
      EXPECT_EQ(after[i].modified, before[i].modified);
    }
  }
}

// A caption typed in place is only set in the record; the next command that
// changes the table stores it with its own change.
TEST_F(TreeCommandsTest, APendingRenameIsStoredByTheNextCommand) {
  // The selected nodes are chosen so that no command is refused: node 2 is filled and takes a
  // topic, while node 4 has the older sibling 2 to go below and the parent 1 to leave.
  const struct {
    const char* action;
    int selected;
  } cases[] = {{"AddFolder", 4},    {"AddSubFolder", 4}, {"AddTopic", 2},   {"DemoteItem1", 4},
               {"PromoteItem1", 4}, {"StatusEmpty1", 4}, {"btnTopicNew", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    Open(kBook);
    Select(c.selected);
    // Edit and set without Post leave the table as typing a caption in the tree does: the new text
    // is in the window's record but not in the file.
    form_.TopicTable().Edit();
    form_.TopicTable().FieldByName("Topic").SetAsString("Renamed");
    Trigger(c.action);
    ExpectNoMessage();
    // Read through another table object, so the new caption is found only if the command has
    // posted it.
    EXPECT_EQ(Stored(c.selected)->topic, "Renamed");
    EXPECT_EQ(form_.TopicTree().FindNode(c.selected)->Caption(), "Renamed");
  }
}

// ---- Deleting

TEST_F(TreeCommandsTest, DeleteItemAsksFirstAndTakesLeavesOnly) {
  // `refusal` is empty when no second box is expected, and `gone` lists the keys whose records
  // must have left the file.
  struct TCase {
    const char* name;
    std::optional<int> selected;
    QMessageBox::StandardButton answer;
    QString refusal;  // the error box after the question, if any
    QString shape;
    std::vector<int> gone;
  };
  // The question comes before any check: it is asked with nothing selected, and for a node with
  // children the refusal follows the Yes.
  const TCase cases[] = {
      {"leaf, yes", 3, QMessageBox::Yes, "", "1(2 4) 5", {3}},
      {"top-level leaf, yes", 5, QMessageBox::Yes, "", "1(2(3) 4)", {5}},
      {"leaf, no", 3, QMessageBox::No, "", "1(2(3) 4) 5", {}},
      {"node with children, yes",
       2,
       QMessageBox::Yes,
       "Sorry, this item has children. Please delete them first....",
       "1(2(3) 4) 5",
       {}},
      {"nothing selected, yes", std::nullopt, QMessageBox::Yes, "", "1(2(3) 4) 5", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kBook);
    Select(c.selected);
    dialogs_.answers = {c.answer};
    Trigger("DeleteItem");
    ASSERT_GE(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(dialogs_.messages[0].caption, "Confirm");
    // A leaf the command deletes is named with the table that will keep it.
    const QString note = "\n\nThe item can be brought back with Import from " + TodaysDeletedTable() + ".";
    // The note depends on the node and not on the answer: leaf 3 gets it with No as well. Node 2,
    // which has a child, and an empty selection get the bare question.
    EXPECT_EQ(dialogs_.messages[0].text,
              "Delete Item ?" + (c.selected && c.refusal.isEmpty() ? note : QString()));
    EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(dialogs_.messages.size(), 1u);
    } else {
      ASSERT_EQ(dialogs_.messages.size(), 2u);
      EXPECT_EQ(dialogs_.messages[1].icon, QMessageBox::Critical);
      EXPECT_EQ(dialogs_.messages[1].caption, "Error - Cannot delete");
      EXPECT_EQ(dialogs_.messages[1].text, c.refusal);
      EXPECT_EQ(dialogs_.messages[1].buttons, QMessageBox::Ok);
    }
    EXPECT_EQ(Shape(), c.shape);
    // Deleting leaf 3 leaves 5 - 1 = 4 records; the refused and declined cases keep all 5.
    EXPECT_EQ(StoredRecords().size(), kBook.size() - c.gone.size());
    for (int id : c.gone) EXPECT_FALSE(Stored(id).has_value()) << id;
  }
}

TEST_F(TreeCommandsTest, DeleteItemFromTheToolbarButtonAsksTheSameQuestion) {
  Open(kBook);
  Select(4);
  dialogs_.answers = {QMessageBox::Yes};
  // The button must reach the same command as DeleteItem. Node 4 goes, and its older sibling 2
  // keeps its child: "1(2(3)) 5".
  Trigger("btnDeleteItem");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith("Delete Item ?\n\nThe item can be brought back"));
  EXPECT_EQ(Shape(), "1(2(3)) 5");
  EXPECT_FALSE(Stored(4).has_value());
}

// Deletes in the window keep the records in the day's DDeleted table: a
// subtree with the Delete key, then a leaf with Delete Item, appended to the
// same table; its import brings both back with their IDs and Parents.
TEST_F(TreeCommandsTest, DeletedNodesComeBackWholeThroughTheImportOfTheDayTable) {
  Open(kBook);
  FillNotes();
  // The notes were written through another table object, so the window's table reads its records
  // again before the delete copies them.
  form_.TopicTable().Refresh();
  // Taken after FillNotes(), so the comparison at the end covers the notes and codes as well.
  const std::vector<std::vector<engine::TValue>> before = WholeRecords();
  const QString kept = TodaysDeletedTable();

  Select(2);
  // The Delete key's question is answered with OK, that of Delete Item with Yes. The key also
  // takes nodes with children: its text counts the one node below "Chapter", node 3.
  dialogs_.answers = {QMessageBox::Ok};
  QTest::keyClick(&form_.TopicTree(), Qt::Key_Delete);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "Do you want to delete the item \"Chapter\"\n\nThe item and the 1 below it "
            "can be brought back with Import from " +
                kept + ".");
  EXPECT_EQ(Shape(), "1(4) 5");
  // This second delete must add to the day's table and not replace it, or the import could bring
  // back just one of the two.
  Select(4);
  dialogs_.answers = {QMessageBox::Yes};
  Trigger("DeleteItem");
  EXPECT_EQ(Shape(), "1 5");
  // One question per delete makes two; a third message would be an error box, and its text is
  // printed on failure.
  ASSERT_EQ(dialogs_.messages.size(), 2u) << dialogs_.messages.back().text.toStdString();

  // Answers the import's file dialog. Directory() ends with a slash, so the table's name can
  // follow at once.
  dialogs_.file_names.push_back(QString::fromStdString(Directory()) + kept + ".DAT");
  Trigger("btnImport");
  // Still the two questions: the import reports through its modal window and not through a message
  // box.
  ASSERT_EQ(dialogs_.messages.size(), 2u) << dialogs_.messages.back().text.toStdString();
  EXPECT_EQ(dialogs_.shown_modal.back(), "ImportReport");
  EXPECT_EQ(WholeRecords(), before);
  form_.TopicTree().FullExpand();
  EXPECT_EQ(Shape(), "1(2(3) 4) 5");
}

TEST_F(TreeCommandsTest, WhenTheDeletedRecordsCannotBeKeptNothingIsDeleted) {
  Open(kBook);
  // A folder holds the name of the day's table: it cannot be read or made.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Directory()) + TodaysDeletedTable() + ".DAT"));
  Select(2);
  dialogs_.answers = {QMessageBox::Ok};
  QTest::keyClick(&form_.TopicTree(), Qt::Key_Delete);
  ASSERT_EQ(dialogs_.messages.size(), 2u);
  // The question no longer promises that the item can be brought back, since the day's table
  // cannot be used.
  EXPECT_EQ(dialogs_.messages[0].text, "Do you want to delete the item \"Chapter\"");
  // The OK above confirmed the delete, so it is the failure to keep the records that stops it. The
  // whole subtree stays, both node 2 and its child 3.
  EXPECT_EQ(dialogs_.messages[1].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs_.messages[1].text.contains("could not be kept in " + TodaysDeletedTable()))
      << dialogs_.messages[1].text.toStdString();
  EXPECT_TRUE(dialogs_.messages[1].text.endsWith("; nothing was deleted."))
      << dialogs_.messages[1].text.toStdString();
  EXPECT_EQ(StoredRecords().size(), kBook.size());
  form_.TopicTree().FullExpand();
  EXPECT_EQ(Shape(), "1(2(3) 4) 5");
}

// ---- Demote and promote

TEST_F(TreeCommandsTest, DemoteAndPromoteRefuseWithAPlainMessageAndChangeNothing) {
  struct TCase {
    const char* name;
    const char* action;
    std::optional<int> selected;
    QString text;
  };
  // Demoting needs an older sibling to move below, and promoting needs a parent to leave. Nodes 1
  // and 2 are the first on their levels, and node 5 is at the top already.
  const TCase cases[] = {
      {"demote, nothing selected", "DemoteItem1", std::nullopt, "Select/create node first"},
      {"demote the first child", "DemoteItem1", 2, "Can't demote. No older sibling."},
      {"demote the first top-level node", "DemoteItem1", 1, "Can't demote. No older sibling."},
      {"promote, nothing selected", "PromoteItem1", std::nullopt, "Select/create node first"},
      {"promote a top-level node", "PromoteItem1", 5, "Can't promote. No higher level."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kBook);
    const std::vector<TStored> before = StoredRecords();
    Select(c.selected);
    Trigger(c.action);
    ExpectOnlyMessage(QMessageBox::NoIcon, "Kestrel", c.text, QMessageBox::Ok);
    EXPECT_EQ(Shape(), "1(2(3) 4) 5");
    const std::vector<TStored> after = StoredRecords();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].parent, before[i].parent) << i;
  }
}

TEST_F(TreeCommandsTest, DemoteAndPromoteMoveTheNodeAndStoreItsParent) {
  struct TCase {
    const char* name;
    const char* action;
    int selected;
    QString shape;
    int parent;  // stored in the moved record
  };
  // Demote makes the node the last child of its older sibling: 4 follows 2, so it goes below 2,
  // after 3. Promote puts it right after its former parent: 3 leaves 2 and stands between 2 and 4,
  // with the root's key 1 as its Parent.
  const TCase cases[] = {
      {"demote the second top-level node", "DemoteItem1", 5, "1(2(3) 4 5)", 1},
      {"demote a second child", "DemoteItem1", 4, "1(2(3 4)) 5", 2},
      // Below a top-level parent the record names itself: it shows at the top level.
      {"promote a child of the root", "PromoteItem1", 4, "1(2(3)) 4 5", 4},
      {"promote a grandchild", "PromoteItem1", 3, "1(2 3 4) 5", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kBook);
    const std::vector<TStored> before = StoredRecords();
    Select(c.selected);
    Trigger(c.action);
    ExpectNoMessage();
    EXPECT_EQ(Shape(), c.shape);
    EXPECT_EQ(SelectedKey(), c.selected);
    ASSERT_TRUE(Stored(c.selected).has_value());
    EXPECT_EQ(Stored(c.selected)->parent, c.parent);
    // No other record changes, and the moved one keeps its other fields.
    for (const TStored& old : before) {
      const std::optional<TStored> now = Stored(*old.id);
      ASSERT_TRUE(now.has_value());
      // Only the Parent of the moved record is exempt. Its other fields are compared as well, so a
      // move must not stamp Modified.
      if (old.id != c.selected) {
        EXPECT_EQ(now->parent, old.parent) << *old.id;
      }
      EXPECT_EQ(now->topic, old.topic);
      EXPECT_EQ(now->status, old.status);
      EXPECT_EQ(now->sequence, old.sequence);
      EXPECT_EQ(now->modified, old.modified);
    }
    // The moved node is shown open.
    TTopicNode* moved = form_.TopicTree().FindNode(c.selected);
    // Walks up from the moved node to the top level. For node 4 promoted out of the root there is
    // no ancestor, and the loop does not run.
    for (QTreeWidgetItem* up = moved->parent(); up != nullptr; up = up->parent())
      EXPECT_TRUE(up->isExpanded());
  }
}

TEST_F(TreeCommandsTest, APromotedNodeStaysAtTheTopLevelWhenTheKnowledgeBaseIsReopened) {
  Open(kBook);
  Select(4);
  Trigger("PromoteItem1");
  // Closing and opening builds the tree from the stored records. The Parents are then 0 for nodes
  // 1 and 5, 1 for 2, 2 for 3 and 4 for 4, so 5 now comes before 4, while right after the command
  // 4 stood before 5.
  form_.TopicTable().Close();
  form_.TopicTable().Open();
  // Read anew in Parent order: the record naming itself comes last, at the top level.
  EXPECT_EQ(Shape(), "1(2(3)) 5 4");
  EXPECT_EQ(Stored(4)->parent, 4);
}

TEST_F(TreeCommandsTest, DemoteOpensTheMovedSubtree) {
  Open({{1, 0, "First", 1}, {2, 0, "Second", 1}, {3, 2, "Below", 1}, {4, 3, "Deeper", 2}});
  // Everything is closed first, so the open nodes checked below must come from the command. Node 4
  // is a leaf and is not checked.
  Trigger("AllCollapse");
  Select(2);
  Trigger("DemoteItem1");
  EXPECT_EQ(Shape(), "1(2(3(4)))");
  EXPECT_EQ(Stored(2)->parent, 1);
  for (int id : {1, 2, 3}) EXPECT_TRUE(form_.TopicTree().FindNode(id)->isExpanded()) << id;
}

// ---- Expand and collapse

TEST_F(TreeCommandsTest, ExpandAllOpensEveryLevelAndCollapseAllClosesThem) {
  Open(kBook);
  const int with_children[] = {1, 2};
  // The collapse before the expand gives a known start, so the test does not depend on how the
  // tree looks after Open().
  Trigger("AllCollapse");
  for (int id : with_children) EXPECT_FALSE(form_.TopicTree().FindNode(id)->isExpanded()) << id;
  Trigger("AllExpand");
  for (int id : with_children) EXPECT_TRUE(form_.TopicTree().FindNode(id)->isExpanded()) << id;
  Trigger("AllCollapse");
  for (int id : with_children) EXPECT_FALSE(form_.TopicTree().FindNode(id)->isExpanded()) << id;
  ExpectNoMessage();
  EXPECT_EQ(StoredRecords().size(), kBook.size());
}

// A selection hidden by the collapse goes to its top-level node, while the
// window says it is collapsing; the flag is clear again afterwards.
TEST_F(TreeCommandsTest, CollapseAllMovesAHiddenSelectionUpWhileItSaysSo) {
  // `flags_seen` holds one entry for each change of selection during the command, with the
  // window's flag at that moment. An empty list means that the selection did not change.
  struct TCase {
    const char* name;
    std::optional<int> selected;
    std::optional<int> selected_after;
    std::vector<bool> flags_seen;
  };
  const TCase cases[] = {
      {"grandchild", 3, 1, {true}},
      {"top-level node", 5, 5, {}},
      {"nothing", std::nullopt, std::nullopt, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(kBook);
    // Opens the tree so that node 3 can be seen when it is selected and is then hidden by the
    // collapse.
    Trigger("AllExpand");
    Select(c.selected);
    std::vector<bool> flags_seen;
    // Connected after Select(), so that change is not recorded. The lambda keeps a reference to a
    // variable of this case, which is why it is disconnected before the case ends.
    const QMetaObject::Connection watch =
        QObject::connect(&form_.TopicTree(), &tree::TTopicTree::OnChange,
                         [&] { flags_seen.push_back(form_.CollapsingAll()); });
    Trigger("AllCollapse");
    QObject::disconnect(watch);
    EXPECT_EQ(flags_seen, c.flags_seen);
    EXPECT_EQ(SelectedKey(), c.selected_after);
    if (c.selected_after) {
      // The current record has to follow the selection to the top-level node: from 3 to 1.
      EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), *c.selected_after);
    }
    EXPECT_FALSE(form_.CollapsingAll());
  }
}

TEST_F(TreeCommandsTest, ExpandAndCollapseAllOnAClosedKnowledgeBaseDoNothing) {
  // Open() is not called, so the tree is empty and the table closed. The flag must be clear here
  // too, not only after a collapse that had nodes to work on.
  for (const char* action : {"AllExpand", "AllCollapse"}) {
    SCOPED_TRACE(action);
    Trigger(action);
    ExpectNoMessage();
    EXPECT_FALSE(form_.CollapsingAll());
  }
}

// ---- Status commands

// Editing an empty table starts an insert: the record holds only Status and
// Modified, has no ID and so shows no node.
TEST_F(TreeCommandsTest, StatusCommandOnAnEmptyKnowledgeBaseStoresARecordWithoutID) {
  const struct {
    const char* action;
    int status;
  } cases[] = {{"StatusNonEmpty1", 1}, {"StatusEmpty1", 2}, {"btnTopicNew", 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    // With no records there is no node to select; the command works on the table alone.
    Open({});
    Trigger(c.action);
    ExpectNoMessage();
    const std::vector<TStored> records = StoredRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, std::nullopt);
    EXPECT_EQ(records[0].parent, std::nullopt);
    // TStored keeps the topic as a plain string, so a field that was not set shows as empty text.
    EXPECT_EQ(records[0].topic, "");
    EXPECT_EQ(records[0].status, c.status);
    EXPECT_EQ(records[0].modified, testing::kFixedDate);
    EXPECT_EQ(form_.TopicTree().topLevelItemCount(), 0);
  }
}

// The status commands work on the current record, not on the selection.
TEST_F(TreeCommandsTest, StatusCommandsStampTheCurrentRecordAndShowItsPicture) {
  Open(kBook);
  // Selecting the node also makes its record the current one, and that is the record the command
  // changes.
  Select(4);
  Trigger("btnTopicNew");
  EXPECT_EQ(Stored(4)->status, schema::kStatusNew);
  EXPECT_EQ(Stored(4)->modified, testing::kFixedDate);
  // The node's picture is the Status number itself, so the tree has to show the new value without
  // being reopened.
  EXPECT_EQ(form_.TopicTree().FindNode(4)->Picture(), schema::kStatusNew);
  // Open() leaves Modified null, so a date in any of these records would mean that the command had
  // stamped more than the current one.
  for (int id : {1, 2, 3, 5}) EXPECT_EQ(Stored(id)->modified, std::nullopt) << id;
}

}  // namespace
}  // namespace kestrel::app
