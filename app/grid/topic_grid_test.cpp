/*
 * Drives the grid inside the complete main window and compares what the cells show with what the
 * files hold. The suite builds one set of files; each test copies it to a directory of its own,
 * opens TopicTable on the copy and brings the first page to the front. The dialogs are fakes that
 * record the messages and give answers set beforehand, so no test waits for a user. Tests act
 * through keys, the model or the table itself, since changes can start from each of these.
 */
#include "app/grid/topic_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/fMain.h"
#include "app/grid/topic_grid_model.h"
#include "app/test_knowledge_base.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::app::grid {
namespace {
using testing::TFakeDialogs;

// The record at row n has the topic "Topic n", the sequence n and the ID n + 1: row 9000 is "Topic
// 9000" with ID 9001. The tests rely on this to turn rows into IDs.
constexpr int kRecords = 10000;
// Column numbers of the grid.
constexpr int kParentColumn = 0;
constexpr int kSequenceColumn = 1;
constexpr int kTopicColumn = 2;
constexpr int kIdColumn = 5;
constexpr int kNotesColumn = 7;

// One knowledge base of 10,000 records for the whole suite; each test works
// on a copy of its files.
class TopicGridTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    master_ = new QTemporaryDir();
    engine::TFileSession session;
    MakeKnowledgeBase(DirectoryOf(*master_), kRecords, session);
  }
  static void TearDownTestSuite() {
    delete master_;
    master_ = nullptr;
  }

  // form_ is declared after dialogs_ and session_, so both exist before it is built on them and
  // outlive it.
  TopicGridTest() : form_(dialogs_, session_) {
    // The files must be in place before the table opens on them.
    CopyKnowledgeBase(master_->path(), dir_.path());
    form_.TopicTable().SetDatabaseName(DirectoryOf(dir_));
    form_.TopicTable().SetTableName(kTestTableName);
    form_.TopicTable().Open();
    form_.PageCtl1().setCurrentIndex(0);
    form_.resize(900, 600);
    form_.show();
    // Painting and keyboard focus need a window that is really on the screen.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  TTopicGrid& Grid() { return form_.TopicGrid(); }
  TTopicGridModel& Model() { return *static_cast<TTopicGridModel*>(Grid().model()); }
  QString Cell(int row, int column) { return Model().index(row, column).data().toString(); }
  // Looks a record up by ID, not by row, in the test's own copy of the files.
  std::string Stored(int id, const char* field) {
    return StoredField(DirectoryOf(dir_), id, field, session_);
  }

  static QTemporaryDir* master_;
  QTemporaryDir dir_;
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  TForm1 form_;
};

QTemporaryDir* TopicGridTest::master_ = nullptr;

TEST_F(TopicGridTest, ShowsAFarRowAtOnceWithoutMovingTheTableOrReadingEveryRow) {
  ASSERT_EQ(Model().rowCount(), kRecords);
  EXPECT_EQ(Cell(0, kTopicColumn), "Topic 0");

  Grid().scrollTo(Model().index(9000, kTopicColumn), QAbstractItemView::PositionAtTop);
  Grid().viewport()->repaint();
  EXPECT_EQ(Cell(9000, kTopicColumn), "Topic 9000");
  EXPECT_EQ(Cell(9000, kIdColumn), "9001");
  EXPECT_EQ(Cell(9000, kSequenceColumn), "9000");
  EXPECT_EQ(Cell(9000, kNotesColumn), "(MEMO)");
  // Painting read the rows in sight, through the row reader: the current
  // record stayed where it was.
  EXPECT_EQ(form_.TopicTable().RecNo(), 1u);
  // The cache may hold rows from the top and from around 9000, but not those between. Reading
  // 10,000 different rows would leave 272 in it, as 19 fills of 512 make 9,728, so the bound would
  // catch that.
  EXPECT_LE(Model().CachedRows(), 100);
  kestrel::testing::SaveScreenshot(form_, "main_window_list");
}

TEST_F(TopicGridTest, MovingInTheGridMovesTheRecordAndTheGridFollowsTheTable) {
  Grid().setCurrentIndex(Model().index(7000, kTopicColumn));
  EXPECT_EQ(form_.TopicTable().RecNo(), 7001u);
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 7001);

  // Record number 4321 is row 4320. The column stays as it was, because FollowRow changes only the
  // row.
  form_.TopicTable().SetRecNo(4321);
  EXPECT_EQ(Grid().currentIndex().row(), 4320);
  EXPECT_EQ(Grid().currentIndex().column(), kTopicColumn);
  form_.TopicTable().Next();
  EXPECT_EQ(Grid().currentIndex().row(), 4321);
  // The mark moves with the record: row 4321 gets the arrow and the row before it loses it.
  EXPECT_EQ(Model().headerData(4321, Qt::Vertical, Qt::DisplayRole).toString(), QString::fromUtf8("\u25B6"));
  EXPECT_EQ(Model().headerData(4320, Qt::Vertical, Qt::DisplayRole).toString(), "");
}

TEST_F(TopicGridTest, EditingACellPostsTheRecord) {
  const QModelIndex cell = Model().index(8500, kTopicColumn);
  Grid().setCurrentIndex(cell);
  Grid().setFocus();
  Grid().edit(cell);
  // The view creates the line edit when editing starts, as a descendant of the grid, so it can be
  // looked up only after edit().
  auto* editor = Grid().findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Renamed");
  QTest::keyClick(editor, Qt::Key_Tab);  // commits and moves to the next cell

  EXPECT_TRUE(dialogs_.messages.empty());
  EXPECT_EQ(form_.TopicTable().State(), engine::TTableState::Browse);
  // Read from the files by ID, this shows that the edit was posted and not merely held in the
  // table's buffer.
  EXPECT_EQ(Stored(8501, "Topic"), "Renamed");
  EXPECT_EQ(Cell(8500, kTopicColumn), "Renamed");
  EXPECT_EQ(Grid().currentIndex().column(), kTopicColumn + 1);
  // The neighbours, read through the row reader, are untouched; once the
  // record is no longer current the reader shows it as stored.
  EXPECT_EQ(Cell(8499, kTopicColumn), "Topic 8499");
  form_.TopicTable().First();
  EXPECT_EQ(Cell(8500, kTopicColumn), "Renamed");
}

TEST_F(TopicGridTest, EditMenuCopiesAndCutsInTheCellEditor) {
  form_.activateWindow();
  QApplication::setActiveWindow(&form_);
  const QModelIndex cell = Model().index(12, kTopicColumn);
  Grid().setCurrentIndex(cell);
  Grid().edit(cell);
  auto* editor = Grid().findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  editor->selectAll();
  // If the editor is not the window's focus widget, the results below would say nothing about
  // copying and cutting in a cell, so the test stops here.
  ASSERT_EQ(form_.focusWidget(), editor);
  form_.Action("EditCopy1")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "Topic 12");
  form_.Action("EditCut1")->trigger();
  EXPECT_EQ(editor->text(), "");
  // Paste goes only into a rich-text page.
  form_.Action("EditPaste1")->trigger();
  EXPECT_EQ(editor->text(), "");
}

// The field throws on the bad text before Post is reached; errors_ turns that into one message and
// setData returns false.
TEST_F(TopicGridTest, BadCellInputIsRefusedWithTheFieldsMessageAndStoresNothing) {
  struct TCase {
    int column;
    QString text;
    QString message;
  };
  const TCase cases[] = {
      {kParentColumn, "abc", "'abc' is not a valid integer value for field 'Parent'"},
      {kSequenceColumn, "1.5", "'1.5' is not a valid integer value for field 'Sequence'"},
  };
  // The first case leaves row 20 in edit mode. The second still gets through to its field, because
  // MoveTo accepts the row that is already current without posting.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    dialogs_.messages.clear();
    EXPECT_FALSE(Model().setData(Model().index(20, c.column), c.text, Qt::EditRole));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, c.message);
    EXPECT_EQ(dialogs_.messages[0].caption, "Kestrel");
  }
  // The record stays in edit mode with nothing written, and says so.
  EXPECT_EQ(Model().headerData(20, Qt::Vertical, Qt::DisplayRole).toString(), "I");
  // Ends the edit left open by the last case before the stored values of row 20, ID 21, are read.
  form_.TopicTable().Cancel();
  EXPECT_EQ(Stored(21, "Parent"), "0");
  EXPECT_EQ(Stored(21, "Sequence"), "20");
}

// A compiled record test cannot be copied to the row reader: rather than
// show the unfiltered table's rows, the grid shows only the current one.
TEST_F(TopicGridTest, RowsItCannotReadInStepStayBlankNotWrong) {
  int passed = 0;
  // Lets the first ten calls through and refuses all later ones. The table then counts 10 rows and
  // the reader 10,000, so reader_in_step_ is false and StoredRow returns nothing.
  form_.TopicTable().SetFilterTest([&passed](const uint8_t*) { return passed++ < 10; });
  ASSERT_EQ(Model().rowCount(), 10);
  const int current = Model().CurrentRow();
  ASSERT_GE(current, 0);
  EXPECT_EQ(Cell(current, kTopicColumn),
            QString::fromStdString(form_.TopicTable().FieldByName("Topic").AsString()));
  // The remainder keeps the neighbour within the ten rows: after row 9 comes row 0.
  EXPECT_EQ(Cell((current + 1) % 10, kTopicColumn), "");
  form_.TopicTable().SetFilterTest(nullptr);
  EXPECT_EQ(Model().rowCount(), kRecords);
  // With the test removed both counts are 10,000 again, and rows other than the current one can be
  // read.
  EXPECT_EQ(Cell(9999, kTopicColumn), "Topic 9999");
}

// The flag keeps the view from opening an editor; setData refuses separately, for callers that do
// not ask for the flags. Row 3 is ID 4, whose text must still be "Notes 3".
TEST_F(TopicGridTest, MemoCellsAreNotEditedInPlace) {
  EXPECT_FALSE(Model().flags(Model().index(3, kNotesColumn)) & Qt::ItemIsEditable);
  EXPECT_FALSE(Model().setData(Model().index(3, kNotesColumn), "gone", Qt::EditRole));
  EXPECT_EQ(Stored(4, "Notes"), "Notes 3");
  EXPECT_TRUE(Model().flags(Model().index(3, kTopicColumn)) & Qt::ItemIsEditable);
}

TEST_F(TopicGridTest, DeletingAsksFirstAndOnlyYesDeletes) {
  struct TCase {
    QMessageBox::StandardButton answer;
    int rows_after;
    std::string stored_after;
  };
  // The refusal comes first, since the record must still be there for the second case to delete.
  const TCase cases[] = {
      {QMessageBox::No, kRecords, "Topic 5000"},
      {QMessageBox::Yes, kRecords - 1, "<missing>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.answer);
    Grid().setCurrentIndex(Model().index(5000, kTopicColumn));
    Grid().setFocus();
    dialogs_.messages.clear();
    // The answer has to be set before the key is pressed, because the question is asked while the
    // key is being handled.
    dialogs_.answers = {c.answer};
    QTest::keyClick(&Grid(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Question);
    EXPECT_EQ(dialogs_.messages[0].caption, "Confirm");
    EXPECT_EQ(dialogs_.messages[0].text, "Delete record?");
    EXPECT_EQ(Model().rowCount(), c.rows_after);
    EXPECT_EQ(Stored(5001, "Topic"), c.stored_after);
  }
  // The record that followed the deleted one is current.
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 5002);
}

// The new record is row 10,000, one past the last stored row, and is marked with a star. Nothing
// is typed into it, so the table does not count it as modified.
TEST_F(TopicGridTest, LeavingTheGridDropsAnUntouchedNewRecord) {
  Grid().setFocus();
  QTest::keyClick(&Grid(), Qt::Key_Insert);
  ASSERT_EQ(form_.TopicTable().State(), engine::TTableState::Insert);
  EXPECT_EQ(Model().rowCount(), kRecords + 1);
  EXPECT_EQ(Model().headerData(kRecords, Qt::Vertical, Qt::DisplayRole).toString(), "*");

  // Moving the focus to the tree makes the application report the change, and the grid then
  // cancels the insert.
  form_.TopicTree().setFocus();
  EXPECT_EQ(form_.TopicTable().State(), engine::TTableState::Browse);
  EXPECT_EQ(Model().rowCount(), kRecords);
}

}  // namespace
}  // namespace kestrel::app::grid
