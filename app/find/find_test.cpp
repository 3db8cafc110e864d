/*
 * Drives the find features through the real main form: menu actions, buttons and pages, with fake
 * dialogs that record each message instead of showing it. The first fixture is enough for searches
 * within a page; the second adds a small knowledge base in a temporary directory and opens it in
 * the form. A search of the knowledge base advances only while events are processed, so a test
 * starts it, lets the event loop run to its end and then reads the results.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <vector>

#include "app/fMain.h"
#include "app/find/find_commands.h"
#include "app/find/find_dialog.h"
#include "app/find/knowledge_search_dock.h"
#include "app/test_knowledge_base.h"
#include "richbar/richedit/rich_edit.h"
#include "testing/fake_dialogs.h"

namespace kestrel::app::find {
namespace {
using testing::TFakeDialogs;
using testing::TShownMessage;

class FindTest : public ::testing::Test {
 protected:
  // The form is shown and made active so that setFocus() in the tests gives a page the real focus,
  // which Find uses to pick its target.
  FindTest() : form_(dialogs_, session_) {
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.activateWindow();
    QApplication::setActiveWindow(&form_);
  }

  TFindDialog& Dialog() { return form_.FindCommands().Dialog(); }
  TKnowledgeSearchDock& Dock() { return form_.FindCommands().Dock(); }

  // The order matters: `form_` is built from `dialogs_` and `session_`, so it must come after
  // them, and it is then destroyed before them.
  QTemporaryDir dir_;
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  TForm1 form_;
};

// In "one two One\nbone one" the matches start at 0, 8, 13 (inside "bone") and 17. Whole words
// drops 13, match case drops 8, and the last Find Next of each case wraps to 0 with one message.
TEST_F(FindTest, FindNextSelectsEachMatchInTurnAndWrapsWithAMessage) {
  struct TCase {
    const char* name;
    bool match_case;
    bool whole_words;
    const char* text;
    std::vector<int> starts;  // the selection after each Find Next; -1: nothing selected
    std::vector<QString> messages;
  };
  const QString kWrapped = "No more matches of \"one\" below; searching again from the top of the page.";
  const TCase cases[] = {
      {"any case", false, false, "one", {0, 8, 13, 17, 0}, {kWrapped}},
      {"whole words", false, true, "one", {0, 8, 17, 0}, {kWrapped}},
      {"match case", true, false, "one", {0, 13, 17, 0}, {kWrapped}},
      {"missing", false, false, "zzz", {-1}, {"Cannot find \"zzz\"."}},
  };
  richbar::richedit::TRichEdit& editor = form_.TutorEdit();
  editor.setPlainText("one two One\nbone one");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.messages.clear();
    // Drops the selection left by the case before, so that each case searches from the top.
    editor.moveCursor(QTextCursor::Start);
    editor.setFocus();
    form_.Action("EditFind1")->trigger();
    ASSERT_TRUE(Dialog().isVisible());
    // Set after the action, because Find may fill the field from a selection.
    Dialog().TextEdit().setText(c.text);
    Dialog().MatchCase().setChecked(c.match_case);
    Dialog().WholeWords().setChecked(c.whole_words);
    std::vector<int> starts;
    for (size_t i = 0; i < c.starts.size(); ++i) {
      // The first from the dialog's button, the others with F3 in the page.
      if (i == 0) {
        QTest::mouseClick(&Dialog().FindNextButton(), Qt::LeftButton);
      } else {
        editor.setFocus();
        form_.Action("EditFindNext1")->trigger();
      }
      const QTextCursor cursor = editor.textCursor();
      starts.push_back(cursor.hasSelection() ? cursor.selectionStart() : -1);
      if (cursor.hasSelection()) {
        // Compared without case, as a search for "one" may rightly select "One".
        EXPECT_EQ(cursor.selectedText().compare(c.text, Qt::CaseInsensitive), 0);
      }
    }
    EXPECT_EQ(starts, c.starts);
    std::vector<QString> messages;
    for (const TShownMessage& message : dialogs_.messages) messages.push_back(message.text);
    EXPECT_EQ(messages, c.messages);
  }
}

// Both pages contain "word", so a search in the wrong page would show up as a selection in the
// Tutor text. Positions 6 to 10 of "notes word" are that word.
TEST_F(FindTest, FindSearchesTheFocusedPageAndTakesItsSelectionAsTheText) {
  form_.TutorEdit().setPlainText("tutor word");
  form_.NotesEdit().setPlainText("notes word");
  form_.PageCtl1().setCurrentIndex(3);
  form_.NotesEdit().setFocus();
  QTextCursor cursor(form_.NotesEdit().document());
  cursor.setPosition(6);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  form_.NotesEdit().setTextCursor(cursor);
  form_.Action("EditFind1")->trigger();
  EXPECT_EQ(Dialog().Text(), "word");
  // Without this the search would start behind the selected match and wrap, with a message.
  form_.NotesEdit().moveCursor(QTextCursor::Start);
  QTest::mouseClick(&Dialog().FindNextButton(), Qt::LeftButton);
  EXPECT_EQ(form_.NotesEdit().textCursor().selectionStart(), 6);
  EXPECT_FALSE(form_.TutorEdit().textCursor().hasSelection());

  // The List page has no text to search: said so, rather than nothing at all.
  TForm1 other(dialogs_, session_);
  other.show();
  other.PageCtl1().setCurrentIndex(0);
  // Filled in directly, as Find Next with an empty text would open the find window instead of
  // reaching the message under test.
  other.FindCommands().Dialog().TextEdit().setText("word");
  dialogs_.messages.clear();
  other.Action("EditFindNext1")->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "Find looks in the text of the Tutor, Example and Notes pages: show one of them first.");
}

class KnowledgeBaseFindTest : public FindTest {
 protected:
  // Works on the files with a table of its own and closes it before the form opens the same table,
  // so the form starts with the changed Notes already stored.
  KnowledgeBaseFindTest() {
    MakeKnowledgeBase(DirectoryOf(dir_), 3, session_);
    engine::TEngineTable table(session_);
    table.SetDatabaseName(DirectoryOf(dir_));
    table.SetTableName(kTestTableName);
    table.Open();
    EXPECT_TRUE(table.Locate("ID", engine::TValue::Integer(2), 0));
    table.Edit();
    // The bold group splits "target" in the stored RTF, so the word is found only if the search
    // reads the page's text and not its raw markup.
    table.FieldByName("Notes").SetAsString("{\\rtf1\\ansi first line\\par second {\\b ta}rget here\\par}");
    table.Post();
    table.Close();
    form_.TopicTable().SetDatabaseName(DirectoryOf(dir_));
    form_.TopicTable().SetTableName(kTestTableName);
    form_.TopicTable().Open();
  }

  // Returns as soon as the click is handled: the search has then been started, not finished.
  void SearchFor(const QString& text) {
    form_.Action("EditFindInBase1")->trigger();
    EXPECT_TRUE(Dock().isVisible());
    Dock().TextEdit().setText(text);
    QTest::mouseClick(&Dock().SearchButton(), Qt::LeftButton);
  }

  // Each qWait() runs the event loop, which lets the dock's timer fire; the wait gives up after
  // 1000 rounds of 5 ms. The ASSERT leaves only this helper, so the calling test goes on after a
  // failure.
  void WaitForTheEnd() {
    for (int i = 0; i < 1000 && Dock().Running(); ++i) QTest::qWait(5);
    ASSERT_FALSE(Dock().Running());
  }
};

TEST_F(KnowledgeBaseFindTest, ResultsComeFromTheTimerAndChoosingOneShowsTheMatch) {
  SearchFor("target");
  // The search runs in slices from the event loop, not inside the click.
  EXPECT_TRUE(Dock().Running());
  EXPECT_EQ(Dock().Results().topLevelItemCount(), 0);
  WaitForTheEnd();
  // One step of progress for each of the three records.
  EXPECT_EQ(Dock().Progress().value(), 3);
  ASSERT_EQ(Dock().Results().topLevelItemCount(), 1);
  QTreeWidgetItem* item = Dock().Results().topLevelItem(0);
  EXPECT_EQ(item->text(0), "Topic 1");
  EXPECT_EQ(item->text(1), "Notes");
  // The context is the line of the match alone, without the line before it and without markup.
  EXPECT_EQ(item->text(2), "second target here");
  // The editor's record did not move while the search ran.
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 1);

  // Emits the tree's own signal in place of a double click or the Enter key.
  emit Dock().Results().itemActivated(item, 0);
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 2);
  ASSERT_NE(form_.TopicTree().Selected(), nullptr);
  EXPECT_EQ(form_.TopicTree().Selected()->Key(), 2);
  EXPECT_EQ(form_.PageCtl1().currentIndex(), 3);
  const QTextCursor selection = form_.NotesEdit().textCursor();
  EXPECT_EQ(selection.selectedText(), "target");
  // "first line" is 10 characters and its paragraph end 1, then "second " adds 7: the match starts
  // at 18.
  EXPECT_EQ(selection.selectionStart(), 18);

  // Another knowledge base open: its records are not the ones found.
  QTemporaryDir other_dir;
  MakeKnowledgeBase(DirectoryOf(other_dir), 3, session_);
  form_.TopicTable().Close();
  form_.TopicTable().SetDatabaseName(DirectoryOf(other_dir));
  form_.TopicTable().Open();
  dialogs_.messages.clear();
  // The row is left over from the first knowledge base. Its ID must not move the table, which
  // stays on record 1 while the message is shown.
  emit Dock().Results().itemActivated(item, 0);
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 1);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "These matches are from another knowledge base: search again.");
}

// A match in a Tutor text goes through the tree: the text typed into the
// page before is stored into its own record, and the found topic's text is
// loaded before the match is selected in it.
TEST_F(KnowledgeBaseFindTest, ChoosingATutorMatchStoresThePageAndShowsTheFoundText) {
  {
    // A second table changes record 3 behind the form's back; the block destroys it before the
    // form's table is refreshed.
    engine::TEngineTable table(session_);
    table.SetDatabaseName(DirectoryOf(dir_));
    table.SetTableName(kTestTableName);
    table.Open();
    ASSERT_TRUE(table.Locate("ID", engine::TValue::Integer(3), 0));
    table.Edit();
    table.FieldByName("Content").SetAsString("{\\rtf1\\ansi a kestrel hovers\\par}");
    table.Post();
  }
  form_.TopicTable().Refresh();
  form_.PageCtl1().setCurrentIndex(1);
  form_.TutorEdit().moveCursor(QTextCursor::End);
  // Typed but not posted: at this point the text exists only in the editor.
  QTest::keyClicks(&form_.TutorEdit(), "typed for 1");
  SearchFor("kestrel");
  WaitForTheEnd();
  ASSERT_EQ(Dock().Results().topLevelItemCount(), 1);
  emit Dock().Results().itemActivated(Dock().Results().topLevelItem(0), 0);
  EXPECT_EQ(form_.TopicTable().FieldByName("ID").AsInteger(), 3);
  EXPECT_EQ(form_.PageCtl1().currentIndex(), 1);
  EXPECT_EQ(form_.TutorEdit().textCursor().selectedText(), "kestrel");
  // The typed text must have reached record 1, where it was typed, although record 3 is current
  // now.
  EXPECT_NE(StoredField(DirectoryOf(dir_), 1, "Content", session_).find("typed for 1"), std::string::npos);
}

// The click on Cancel comes before the event loop has run a slice, which is why no result may
// appear.
TEST_F(KnowledgeBaseFindTest, CancelStopsTheSearchAndNothingOpenIsRefused) {
  SearchFor("Example");
  ASSERT_TRUE(Dock().CancelButton().isEnabled());
  QTest::mouseClick(&Dock().CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(Dock().Running());
  // Gives a timer that was wrongly left running the chance to fire and add rows.
  QTest::qWait(20);
  EXPECT_EQ(Dock().Results().topLevelItemCount(), 0);
  EXPECT_FALSE(Dock().CancelButton().isEnabled());

  // Run to the end: every record's Example page matches.
  SearchFor("Example");
  WaitForTheEnd();
  EXPECT_EQ(Dock().Results().topLevelItemCount(), 3);

  // With the table closed, the dock is refused a target and the search ends before it begins.
  form_.TopicTable().Close();
  dialogs_.messages.clear();
  SearchFor("Example");
  EXPECT_FALSE(Dock().Running());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Open a knowledge base first: there is nothing to search.");
}

}  // namespace
}  // namespace kestrel::app::find
