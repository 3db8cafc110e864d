/*
 * Drives the main form's page editors through key presses, menu actions and signals, and compares
 * what they show with what the table has stored. Both fixtures build a fresh knowledge base in a
 * temporary directory and a whole form on it, with fake dialogs that give prepared answers and
 * record messages. The first leaves the table closed, so that a test can open it and follow typed
 * text from the editor into the record; the second opens it at once and tests commands, printing
 * and links.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCharFormat>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <functional>

#include "app/fMain.h"
#include "app/pages/page_editor.h"
#include "app/pages/rich_text_window.h"
#include "app/test_knowledge_base.h"
#include "content/rtf/plain_text.h"
#include "richbar/richedit/rich_edit.h"
#include "testing/fake_dialogs.h"

namespace kestrel::app::pages {

namespace richedit = richbar::richedit;

namespace {
using testing::TFakeDialogs;

// The knowledge base has three records. Their texts count from 0 while ids and record numbers
// count from 1, so record 1 holds "Example 0" and "Notes 0".
class BoundEditorTest : public ::testing::Test {
 protected:
  BoundEditorTest() : form_(dialogs_, session_) {
    MakeKnowledgeBase(DirectoryOf(dir_), 3, session_);
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  // Also used to start over: after a Close, opening again stands on the first record, whichever
  // was current before.
  void OpenKnowledgeBase() {
    form_.TopicTable().SetDatabaseName(DirectoryOf(dir_));
    form_.TopicTable().SetTableName(kTestTableName);
    form_.TopicTable().Open();
  }

  // Types `text` at the end of the editor's text.
  void TypeInto(richedit::TRichEdit& editor, const QString& text) {
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, text);
  }

  // The stored page's text without its formatting: the editors store RTF.
  std::string Stored(int id, const char* field) {
    // Reads the stored value, not the table's edit buffer: while a change is unposted this still
    // gives the old text.
    return content::rtf::PlainText(StoredField(DirectoryOf(dir_), id, field, session_));
  }

  // The order matters: form_ is built from dialogs_ and session_, and as the last member it is
  // destroyed first, while they and the directory still exist.
  QTemporaryDir dir_;
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  TForm1 form_;
};

TEST_F(BoundEditorTest, EditorsAreReadOnlyAndEmptyWhileNothingIsOpen) {
  for (richedit::TRichEdit* editor : {&form_.TutorEdit(), &form_.ExampleEdit(), &form_.NotesEdit()}) {
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_TRUE(editor->toPlainText().isEmpty());
  }
}

// Follows the record by a relative move, an absolute one and a close: Next goes from record 1 to
// 2, which holds "Example 1"; SetRecNo(3) gives "Notes 2".
TEST_F(BoundEditorTest, EditorsShowTheCurrentRecordAndFollowIt) {
  OpenKnowledgeBase();
  EXPECT_EQ(form_.ExampleEdit().toPlainText(), "Example 0");
  EXPECT_EQ(form_.NotesEdit().toPlainText(), "Notes 0");
  EXPECT_FALSE(form_.ExampleEdit().isReadOnly());
  form_.TopicTable().Next();
  EXPECT_EQ(form_.ExampleEdit().toPlainText(), "Example 1");
  form_.TopicTable().SetRecNo(3);
  EXPECT_EQ(form_.NotesEdit().toPlainText(), "Notes 2");
  form_.TopicTable().Close();
  EXPECT_TRUE(form_.ExampleEdit().toPlainText().isEmpty());
  EXPECT_TRUE(form_.ExampleEdit().isReadOnly());
}

// However the record comes to be stored, the typed text goes with it.
TEST_F(BoundEditorTest, TypingEditsTheRecordAndTheTextIsWrittenWhenItIsPosted) {
  struct TCase {
    const char* how;
    std::function<void(TForm1&)> store;
  };
  // Three ways to a post: asked for directly, implied by leaving the record, and set off by a
  // command of the form.
  const TCase cases[] = {
      {"Post", [](TForm1& form) { form.TopicTable().Post(); }},
      {"moving on", [](TForm1& form) { form.TopicTable().Next(); }},
      {"a status command", [](TForm1& form) { form.Action("btnTopicNew")->trigger(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    OpenKnowledgeBase();
    form_.PageCtl1().setCurrentIndex(2);
    TypeInto(form_.ExampleEdit(), " typed");
    // The keys alone put the table into Edit, with no call from the test; the stored text stays
    // "Example 0" until the post.
    EXPECT_EQ(form_.TopicTable().State(), engine::TTableState::Edit);
    EXPECT_EQ(Stored(1, "Example"), "Example 0");
    c.store(form_);
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(Stored(1, "Example"), "Example 0 typed");
    // The Notes editor was loaded too but not typed into: a load must not count as a change.
    EXPECT_EQ(Stored(1, "Notes"), "Notes 0");
    // Moving on leaves another record current; closing and opening returns to record 1. Without
    // the reset the second case would end in "Example 0 typed typed".
    form_.TopicTable().Close();
    // Back to the text as it was for the next case.
    OpenKnowledgeBase();
    form_.TopicTable().Edit();
    form_.TopicTable().FieldByName("Example").SetAsString("Example 0");
    form_.TopicTable().Post();
    form_.TopicTable().Close();
  }
}

TEST_F(BoundEditorTest, CancelBringsBackTheStoredText) {
  OpenKnowledgeBase();
  form_.PageCtl1().setCurrentIndex(3);
  TypeInto(form_.NotesEdit(), " scrapped");
  form_.TopicTable().Cancel();
  EXPECT_EQ(form_.NotesEdit().toPlainText(), "Notes 0");
  // Leaving the record would post any text still pending, so the stored "Notes 0" shows that
  // Cancel dropped the typed text for good, not just from view.
  form_.TopicTable().Next();
  EXPECT_EQ(Stored(1, "Notes"), "Notes 0");
}

TEST_F(BoundEditorTest, FullWindowEditorSavesBackIntoThePageOnlyOnSaveAndExit) {
  OpenKnowledgeBase();
  struct TCase {
    const char* how;
    bool save_and_exit;
    QMessageBox::StandardButton answer;  // to the question Escape asks
    bool closed;
    std::string stored;
  };
  // `answer` matters only for Escape: Save and Exit asks nothing, so its NoButton goes unused. Yes
  // must end like Save and Exit; No and Cancel leave the page alone, and Cancel also keeps the
  // window.
  const TCase cases[] = {
      {"Save and Exit", true, QMessageBox::NoButton, true, "Example 0 in window"},
      {"Escape, drop the text", false, QMessageBox::No, true, "Example 0"},
      {"Escape, stay", false, QMessageBox::Cancel, false, "Example 0"},
      {"Escape, keep the text", false, QMessageBox::Yes, true, "Example 0 in window"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.how);
    form_.TopicTable().Close();
    OpenKnowledgeBase();
    form_.TopicTable().Edit();
    // Two of the cases store "Example 0 in window", so each round first puts the plain text back;
    // otherwise a window could open on the text of an earlier round.
    form_.TopicTable().FieldByName("Example").SetAsString("Example 0");
    form_.TopicTable().Post();
    dialogs_.messages.clear();
    dialogs_.answers = {c.answer};
    auto* window = new TRichTextWindow(form_.ExampleEdit(), dialogs_, form_.Errors(), &form_);
    window->show();
    EXPECT_EQ(window->windowTitle(), "Edit Rich Text");
    EXPECT_EQ(window->Editor().toPlainText(), "Example 0");
    window->Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&window->Editor(), " in window");
    if (c.save_and_exit) {
      window->Action("Save and E&xit")->trigger();
      EXPECT_TRUE(dialogs_.messages.empty());
    } else {
      QTest::keyClick(window, Qt::Key_Escape);
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Question);
    }
    EXPECT_EQ(window->isVisible(), !c.closed);
    // Moving away posts the record if the window changed the page; moving back makes record 1
    // current again.
    form_.TopicTable().Next();
    form_.TopicTable().Prior();
    EXPECT_EQ(Stored(1, "Example"), c.stored);
    if (!c.closed) {
      // The window of the Cancel case is still open with changed text, so closing it asks again;
      // No drops the text and lets it go.
      dialogs_.answers = {QMessageBox::No};
      window->close();
    }
  }
}

TEST_F(BoundEditorTest, FullWindowEditorHasItsCommandsAndPrintsUnderTheJobName) {
  auto* window = new TRichTextWindow(form_.TutorEdit(), dialogs_, form_.Errors(), &form_);
  for (const char* caption :
       {"&Load...", "Save &As...", "Save and E&xit", "&Print...", "Page Set&up...", "Insert &Object...",
        "&Format Bar", "&Toolbar", "&Status Bar", "&Hints", "&Ruler"}) {
    SCOPED_TRACE(caption);
    EXPECT_NE(window->Action(caption), nullptr);
  }
  // A widget in a window that is not shown does not count as visible, so the window is shown
  // first: otherwise the checks for hidden bars would pass by themselves.
  window->show();
  for (const char* caption : {"&Toolbar", "&Status Bar", "&Format Bar", "&Ruler"}) {
    SCOPED_TRACE(caption);
    QAction* on_off = window->Action(caption);
    EXPECT_TRUE(on_off->isChecked());
    on_off->trigger();
    EXPECT_FALSE(on_off->isChecked());
  }
  EXPECT_FALSE(window->findChild<QToolBar*>()->isVisible());
  EXPECT_FALSE(window->findChild<QStatusBar*>()->isVisible());
  EXPECT_FALSE(window->findChild<QWidget*>("FormatRuler")->isVisible());
  EXPECT_FALSE(window->findChild<QWidget*>("FormatBar")->isVisible());
  EXPECT_TRUE(window->Editor().isVisible());

  // The dialog is declined: the request is counted, but PrintRichText returns before printing.
  dialogs_.print_answer = false;
  window->Action("&Print...")->trigger();
  EXPECT_EQ(dialogs_.print_requests, 1);
  // A file that cannot be read is an error, and the text stays.
  window->Editor().setPlainText("kept");
  dialogs_.file_names = {dir_.filePath("missing.rtf")};
  window->Action("&Load...")->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith("Cannot open file"));
  EXPECT_EQ(window->Editor().toPlainText(), "kept");
  window->close();
}

}  // namespace
}  // namespace kestrel::app::pages

namespace kestrel::app::pages {
namespace {

// One record is enough here: these tests act on the editors' text, not on moves between records.
class PageEditorTest : public ::testing::Test {
 protected:
  // The Tutor page shows the first record of an open knowledge base, so that it can be typed into.
  PageEditorTest() : form_(dialogs_, session_) {
    MakeKnowledgeBase(DirectoryOf(dir_), 1, session_);
    form_.TopicTable().SetDatabaseName(DirectoryOf(dir_));
    form_.TopicTable().SetTableName(kTestTableName);
    form_.TopicTable().Open();
    form_.TopicTreeChange();
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.activateWindow();
    // Qt gives keyboard focus only within the active window; without it FocusedTutor's setFocus
    // would not take hold, and the Edit commands act on the focused editor.
    QApplication::setActiveWindow(&form_);
  }

  // The Tutor editor holding `text`, all selected, with the focus.
  richedit::TRichEdit& FocusedTutor(const QString& text) {
    richedit::TRichEdit& editor = form_.TutorEdit();
    editor.setPlainText(text);
    editor.selectAll();
    editor.setFocus();
    return editor;
  }

  QTemporaryDir dir_;
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  TForm1 form_;
};

TEST_F(PageEditorTest, EditMenuStylesTheFocusedEditorsSelection) {
  struct TCase {
    const char* action;
    std::function<bool(const QTextCharFormat&)> applied;
  };
  const TCase cases[] = {
      {"EditBold1", [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; }},
      {"EditItalic1", [](const QTextCharFormat& f) { return f.fontItalic(); }},
      {"EditUnderline1", [](const QTextCharFormat& f) { return f.fontUnderline(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.action);
    richedit::TRichEdit& editor = FocusedTutor("styled");
    ASSERT_EQ(form_.focusWidget(), &editor);
    form_.Action(c.action)->trigger();
    EXPECT_TRUE(c.applied(editor.currentCharFormat()));
    form_.Action(c.action)->trigger();  // a second time: off again
    EXPECT_FALSE(c.applied(editor.currentCharFormat()));
  }
}

TEST_F(PageEditorTest, EditMenuCutsCopiesAndPastesThroughTheClipboard) {
  richedit::TRichEdit& editor = FocusedTutor("clip");
  form_.Action("EditCopy1")->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "clip");
  EXPECT_EQ(editor.toPlainText(), "clip");
  // The cut leaves the editor empty, so two pastes give "clip" twice and nothing else.
  form_.Action("EditCut1")->trigger();
  EXPECT_EQ(editor.toPlainText(), "");
  form_.Action("EditPaste1")->trigger();
  form_.Action("EditPaste1")->trigger();
  EXPECT_EQ(editor.toPlainText(), "clipclip");

  // With the focus elsewhere nothing changes.
  form_.TopicTree().setFocus();
  form_.Action("EditCut1")->trigger();
  form_.Action("EditBold1")->trigger();
  EXPECT_EQ(editor.toPlainText(), "clipclip");
}

TEST_F(PageEditorTest, PrintsUnderTheJobNameWithInchMargins) {
  QTemporaryDir dir;
  auto* support = form_.TutorEdit().findChild<TPageEditorSupport*>();
  ASSERT_NE(support, nullptr);
  form_.TutorEdit().setPlainText("printed text");
  dialogs_.print_answer = true;
  // The print goes into a PDF file, whose size above 0 shows that something was written after the
  // dialog.
  dialogs_.print_to_file = dir.filePath("page.pdf");
  support->PrintText();
  EXPECT_EQ(dialogs_.printed_job_name, "Cobalt 4");
  EXPECT_EQ(dialogs_.printed_margins, QMarginsF(1, 1, 1, 1));
  EXPECT_GT(QFileInfo(dialogs_.print_to_file).size(), 0);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Stands in for the desktop's browser.
class TUrlCatcher : public QObject {
  Q_OBJECT
 public:
  // QDesktopServices calls the handler by the name given to setUrlHandler, through the
  // meta-object, so the method must be invokable.
  Q_INVOKABLE void Open(const QUrl& url) { opened.append(url); }
  QList<QUrl> opened;
};

TEST_F(PageEditorTest, ClickedLinksGoToTheDesktop) {
  TUrlCatcher catcher;
  // While registered, the catcher gets the https links and no browser starts. The registration
  // holds for the whole process and the catcher is a local object, so it is taken back at the end.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
  for (richedit::TRichEdit* editor : {&form_.TutorEdit(), &form_.ExampleEdit(), &form_.NotesEdit()}) {
    SCOPED_TRACE(editor->objectName().toStdString());
    catcher.opened.clear();
    emit editor->LinkClicked(QStringLiteral("https://example.org/kb"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("https://example.org/kb")));
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(PageEditorTest, OpensTheFullWindowEditorOnItsOwnText) {
  auto* support = form_.NotesEdit().findChild<TPageEditorSupport*>();
  ASSERT_NE(support, nullptr);
  auto* window = qobject_cast<TRichTextWindow*>(support->OpenFullWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "Edit Rich Text");
  // The window takes over the font of its page editor, so the Arial of the notes page must appear
  // here as well.
  EXPECT_EQ(window->Editor().font().family(), "Arial");
  window->close();
}

}  // namespace
}  // namespace kestrel::app::pages

#include "page_editors_test.moc"
