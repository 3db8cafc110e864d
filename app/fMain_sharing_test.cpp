// Two main windows on one knowledge base, each with a table object and an
// engine session of its own, as two editors in two processes would have:
// each sees the other's changes within the idle check, both add nodes
// without colliding keys, and text typed into a record the other holds or
// removes is never lost.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <functional>
#include <memory>
#include <set>

#include "app/chrome/status_panels.h"
#include "app/fMain.h"
#include "app/pages/memo_binding.h"
#include "app/pages/tutor_page.h"
#include "app/test_knowledge_base.h"
#include "content/rtf/plain_text.h"
#include "content/zipper.h"
#include "engine/os/forwarding_services.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"
#include "schema/tutor_content.h"
#include "testing/fake_dialogs.h"

namespace kestrel::app {

namespace rtf = content::rtf;

namespace {
using testing::TFakeDialogs;
using tree::TTopicNode;

// One editor: a window with its own dialogs and engine session.
struct TEditor {
  TFakeDialogs dialogs;
  engine::TFileSession session;
  TForm1 form{dialogs, session};

  tree::TTopicTree& Tree() { return form.TopicTree(); }
  TTopicNode* Node(int32_t key) { return Tree().FindNode(key); }
  void Select(int32_t key) { Tree().SetSelected(Node(key)); }
  void Type(richbar::richedit::TRichEdit& editor, const QString& text) {
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(text);
  }
  QString Notice(const char* sheet) {
    const auto* label = form.findChild<QLabel*>(QString::fromLatin1(sheet) + "Notice");
    return label != nullptr && label->isVisible() ? label->text() : QString();
  }
};

class SharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeKnowledgeBase(DirectoryOf(dir_), kTopics, session_);
    for (TEditor* editor : {&a_, &b_}) {
      engine::TEngineTable& table = editor->form.TopicTable();
      table.SetDatabaseName(DirectoryOf(dir_));
      table.SetTableName(kTestTableName);
      // A failing lock gives up at once: the tests wait for nothing.
      table.SetLockRetryCount(1);
      table.SetLockWaitTime(1);
      table.Open();
      editor->form.resize(700, 300);
      editor->form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor->form));
    }
  }

  std::string Stored(int id, const char* field) {
    return StoredField(DirectoryOf(dir_), id, field, session_);
  }
  std::string StoredTutor(int id) {
    content::TZipper zipper;
    const std::string stored = Stored(id, "Content");
    const auto* bytes = reinterpret_cast<const uint8_t*>(stored.data());
    const std::optional<std::string> text = schema::TutorText({bytes, stored.size()}, zipper);
    return text ? rtf::PlainText(*text) : std::string("<damaged>");
  }
  std::set<int32_t> StoredIds() {
    engine::TEngineTable table(session_);
    table.SetDatabaseName(DirectoryOf(dir_));
    table.SetTableName(kTestTableName);
    table.Open();
    std::set<int32_t> ids;
    for (table.First(); !table.Eof(); table.Next()) ids.insert(table.FieldByName("ID").AsInteger());
    return ids;
  }

  static constexpr int kTopics = 40;
  QTemporaryDir dir_;
  engine::TFileSession session_;
  TEditor a_;
  TEditor b_;
};

TEST_F(SharingTest, ANodeAddedInOneWindowAppearsInTheOtherKeepingItsSelectionExpansionScrollAndTyping) {
  // B: topic 2 gets a child, is expanded and selected; the pane is scrolled
  // to the end; text is being typed on the Tutor page.
  TTopicNode* child = a_.Tree().AddChild(a_.Node(2), "Child of 2");
  const int32_t child_key = child->Key();
  b_.form.IdleCheck();
  ASSERT_NE(b_.Node(child_key), nullptr);
  b_.Node(2)->setExpanded(true);
  b_.Select(child_key);
  b_.Type(b_.form.TutorEdit(), "typing in B");
  QScrollBar* scroll = b_.Tree().verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0) << "the pane scrolls";
  scroll->setValue(scroll->maximum());
  const int scrolled = scroll->value();
  b_.form.StatusPanels().SetText(chrome::TStatusPanels::kText, {});

  TTopicNode* added = a_.Tree().AddChild(a_.Node(1), "From A");
  const int32_t added_key = added->Key();
  a_.form.StatusPanels().SetText(chrome::TStatusPanels::kText, {});
  a_.form.IdleCheck();
  EXPECT_EQ(a_.form.StatusPanels().Text(chrome::TStatusPanels::kText), "")
      << "its own add is no change elsewhere";
  EXPECT_EQ(b_.Node(added_key), nullptr) << "not before the check";
  // The window's own timer runs the check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return b_.Node(added_key) != nullptr; }, 3 * TForm1::kIdleCheckMs));
  ASSERT_NE(b_.Node(added_key), nullptr);
  EXPECT_EQ(b_.Node(added_key)->text(0), "From A");
  EXPECT_EQ(b_.Tree().ParentValue(*b_.Node(added_key)), 1);
  EXPECT_EQ(b_.Tree().Selected(), b_.Node(child_key));
  EXPECT_TRUE(b_.Node(2)->isExpanded());
  EXPECT_EQ(scroll->value(), scrolled);
  EXPECT_EQ(b_.form.TutorEdit().toPlainText(), "typing in B");
  EXPECT_TRUE(b_.form.TutorEdit().document()->isModified());
  EXPECT_EQ(b_.form.StatusPanels().Text(chrome::TStatusPanels::kText), TForm1::kChangedElsewhere);
  EXPECT_TRUE(a_.dialogs.messages.empty());
  EXPECT_TRUE(b_.dialogs.messages.empty());

  // Deleted and renamed elsewhere: the other window follows as well.
  a_.Tree().DeleteNode(a_.Node(5));
  ASSERT_NE(a_.Node(6), nullptr);
  a_.Select(6);
  a_.form.TopicTable().Edit();
  a_.form.TopicTable().FieldByName("Topic").SetAsString("Renamed in A");
  a_.form.TopicTable().Post();
  b_.form.IdleCheck();
  EXPECT_EQ(b_.Node(5), nullptr);
  EXPECT_EQ(b_.Node(6)->text(0), "Renamed in A");
  EXPECT_EQ(b_.Tree().Selected(), b_.Node(child_key));
}

// What B reads follows A's posts; where B's caret stands does not move for
// a post that did not change B's text.
TEST_F(SharingTest, PagesNotBeingTypedInShowTheOthersTextAndKeepTheirCaret) {
  a_.Select(2);
  b_.Select(2);
  a_.Type(a_.form.TutorEdit(), "A's tutor text");
  a_.Select(3);
  b_.form.IdleCheck();
  EXPECT_EQ(b_.form.TutorEdit().toPlainText(), "A's tutor text");
  EXPECT_FALSE(b_.form.TutorEdit().document()->isModified());

  b_.form.PageCtl1().setCurrentIndex(3);
  QTextCursor caret = b_.form.NotesEdit().textCursor();
  caret.setPosition(3);
  b_.form.NotesEdit().setTextCursor(caret);
  a_.Tree().AddChild(a_.Node(1), "elsewhere");
  b_.form.IdleCheck();
  EXPECT_EQ(b_.form.StatusPanels().Text(chrome::TStatusPanels::kText), TForm1::kChangedElsewhere);
  EXPECT_EQ(b_.form.NotesEdit().textCursor().position(), 3);

  a_.form.PageCtl1().setCurrentIndex(3);
  a_.Select(2);
  a_.Type(a_.form.NotesEdit(), " and more");
  a_.Select(3);
  b_.form.IdleCheck();
  EXPECT_EQ(b_.form.NotesEdit().toPlainText(), "Notes 1 and more");
}

// The Example and Notes pages take the field's text anew only when their
// record or its stored value changed: each step gives the number of loads
// it should cause on each of B's pages.
TEST_F(SharingTest, PagesLoadTheirTextOnlyWhenTheRecordOrTheStoredValueChanged) {
  b_.Select(2);
  b_.form.PageCtl1().setCurrentIndex(3);
  a_.form.PageCtl1().setCurrentIndex(3);
  struct TStep {
    const char* what;
    std::function<void()> act;
    int example_loads;
    int notes_loads;
  };
  const TStep steps[] = {
      {"a click to another node after typing",
       [&] {
         b_.Type(b_.form.NotesEdit(), " typed in B");
         b_.Select(3);
       },
       1, 1},
      {"a click to another node without typing", [&] { b_.Select(4); }, 1, 1},
      {"a click back to the typed node", [&] { b_.Select(2); }, 1, 1},
      {"a re-read after another window's post that changed the shown value",
       [&] {
         a_.Select(2);
         a_.Type(a_.form.NotesEdit(), " and A's");
         a_.Select(3);
         b_.form.IdleCheck();
       },
       0, 1},
      {"a re-read after another window's post that left the shown values as they were",
       [&] {
         a_.Select(2);
         a_.form.TopicTable().Edit();
         a_.form.TopicTable().FieldByName("Topic").SetAsString("Renamed in A");
         a_.form.TopicTable().Post();
         b_.form.IdleCheck();
       },
       0, 0},
  };
  for (const TStep& step : steps) {
    const int example_before = b_.form.ExampleBinding().Loads();
    const int notes_before = b_.form.NotesBinding().Loads();
    step.act();
    EXPECT_EQ(b_.form.ExampleBinding().Loads() - example_before, step.example_loads) << step.what;
    EXPECT_EQ(b_.form.NotesBinding().Loads() - notes_before, step.notes_loads) << step.what;
  }
  EXPECT_EQ(b_.form.NotesEdit().toPlainText(), "Notes 1 typed in B and A's");
  EXPECT_EQ(b_.Node(2)->text(0), "Renamed in A");
}

TEST_F(SharingTest, BothWindowsAddInTurnAndEveryAddSucceedsWithADistinctId) {
  std::set<int32_t> keys;
  for (int round = 0; round < 3; ++round) {
    for (TEditor* editor : {&a_, &b_}) {
      // No idle check in between: each window's tree is stale.
      editor->Select(1);
      editor->form.Action("AddFolder")->trigger();
      ASSERT_TRUE(editor->dialogs.messages.empty()) << editor->dialogs.messages.front().text.toStdString();
      keys.insert(editor->Tree().Selected()->Key());
    }
  }
  EXPECT_EQ(keys.size(), 6u);
  const std::set<int32_t> stored = StoredIds();
  EXPECT_EQ(stored.size(), kTopics + 6u);
  for (int32_t key : keys) EXPECT_TRUE(stored.contains(key)) << key;
  a_.form.IdleCheck();
  b_.form.IdleCheck();
  for (int32_t key : keys) {
    EXPECT_NE(a_.Node(key), nullptr) << key;
    EXPECT_NE(b_.Node(key), nullptr) << key;
  }
}

// A holds topic 2 in edit mode (typing on its Notes page); B types into the
// same topic's Notes and Tutor pages. What B typed is stored once A lets
// go, and what A stored in the same field meanwhile is replaced only when B
// says so.
TEST_F(SharingTest, TextTypedWhileTheRecordIsHeldElsewhereIsStoredOnceItIsFree) {
  a_.Select(2);
  b_.Select(2);
  a_.form.PageCtl1().setCurrentIndex(3);
  a_.Type(a_.form.NotesEdit(), " and A's note");
  ASSERT_EQ(a_.form.TopicTable().State(), engine::TTableState::Edit);

  b_.form.PageCtl1().setCurrentIndex(3);
  b_.Type(b_.form.NotesEdit(), " and B's note");
  EXPECT_TRUE(b_.dialogs.messages.empty()) << "no message box for what the other user does";
  EXPECT_EQ(
      b_.Notice("TabSheet3"),
      "The topic \"Topic 1\" is being edited in another window; your text is kept and stored when it is "
      "free.");
  EXPECT_TRUE(b_.form.NotesBinding().Held());
  EXPECT_EQ(b_.form.NotesEdit().toPlainText(), "Notes 1 and B's note");

  // B moves on: the text stays in its page for its own record.
  b_.Select(3);
  EXPECT_EQ(b_.form.NotesEdit().toPlainText(), "Notes 1 and B's note");
  b_.form.IdleCheck();
  EXPECT_TRUE(b_.form.NotesBinding().Held()) << "still held by A";

  // A moves on: its note is stored and the record is free. B's idle check
  // finds A's note where B's was to go: B is asked before it is replaced,
  // and keeps A's, B's own going to the clipboard.
  a_.Select(3);
  EXPECT_EQ(rtf::PlainText(Stored(2, "Notes")), "Notes 1 and A's note");
  b_.dialogs.answers = {QMessageBox::No};
  b_.form.IdleCheck();
  ASSERT_EQ(b_.dialogs.messages.size(), 1u);
  EXPECT_EQ(b_.dialogs.messages[0].text,
            "The Notes text of \"Topic 1\" was changed in another window while you typed.\n\n"
            "Store your text in its place? (No keeps the other text and copies yours to the clipboard.)");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Notes 1 and B's note");
  EXPECT_FALSE(b_.form.NotesBinding().Held());
  EXPECT_EQ(rtf::PlainText(Stored(2, "Notes")), "Notes 1 and A's note");
  EXPECT_EQ(b_.Notice("TabSheet3"), "");
  EXPECT_EQ(b_.form.NotesEdit().toPlainText(), "Notes 2") << "the page shows the current record again";
  EXPECT_EQ(b_.form.TopicTable().FieldByName("ID").AsInteger(), 3);

  // Again, and B replaces A's note this time.
  a_.Select(2);
  a_.Type(a_.form.NotesEdit(), " again");
  b_.Select(2);
  b_.Type(b_.form.NotesEdit(), " B's reply");
  ASSERT_TRUE(b_.form.NotesBinding().Held());
  a_.Select(3);
  b_.dialogs.messages.clear();
  b_.dialogs.answers = {QMessageBox::Yes};
  b_.form.IdleCheck();
  EXPECT_EQ(b_.dialogs.messages.size(), 1u);
  EXPECT_FALSE(b_.form.NotesBinding().Held());
  EXPECT_EQ(rtf::PlainText(Stored(2, "Notes")), "Notes 1 and A's note B's reply");
  b_.dialogs.messages.clear();

  // The Tutor page: A holds the record again, changing its Notes only; B's
  // Tutor text waits, then goes in without a question.
  a_.Select(2);
  a_.Type(a_.form.NotesEdit(), "!");
  b_.form.PageCtl1().setCurrentIndex(1);
  b_.Select(2);
  b_.Type(b_.form.TutorEdit(), "B's tutor text");
  b_.Select(4);
  EXPECT_TRUE(b_.form.TutorPage().Held());
  EXPECT_EQ(b_.form.TutorEdit().toPlainText(), "B's tutor text");
  EXPECT_NE(b_.Notice("TabSheet2"), "");
  a_.Select(3);
  b_.form.IdleCheck();
  EXPECT_FALSE(b_.form.TutorPage().Held());
  EXPECT_EQ(StoredTutor(2), "B's tutor text");
  EXPECT_EQ(b_.form.TutorPage().LoadedId(), 4) << "then the current record's text loads";
  EXPECT_TRUE(a_.dialogs.messages.empty());
  EXPECT_TRUE(b_.dialogs.messages.empty());
}

TEST_F(SharingTest, ATutorTextStoredElsewhereMeanwhileIsReplacedOnlyWhenTheUserSaysSo) {
  a_.Select(2);
  b_.Select(2);
  a_.Type(a_.form.TutorEdit(), "A's text");
  a_.Select(3);
  ASSERT_EQ(StoredTutor(2), "A's text");
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer);
    b_.dialogs.messages.clear();
    b_.dialogs.answers = {answer};
    b_.Type(b_.form.TutorEdit(), "B's text");
    b_.Select(4);
    ASSERT_EQ(b_.dialogs.messages.size(), 1u) << "B's page still shows the text A replaced";
    EXPECT_TRUE(b_.dialogs.messages[0].text.startsWith("The Tutor text of \"Topic 1\" was changed"));
    EXPECT_FALSE(b_.form.TutorPage().Held());
    if (answer == QMessageBox::No) {
      EXPECT_EQ(StoredTutor(2), "A's text");
      EXPECT_EQ(QGuiApplication::clipboard()->text(), "B's text");
      // Back on the topic, B sees A's text and may type on it.
      b_.Select(2);
      EXPECT_EQ(b_.form.TutorEdit().toPlainText(), "A's text");
      // A changes it once more, unseen by B.
      a_.Select(2);
      a_.Type(a_.form.TutorEdit(), " again");
      a_.Select(3);
      b_.form.TutorEdit().clear();
    } else {
      EXPECT_EQ(StoredTutor(2), "B's text");
    }
  }
}

TEST_F(SharingTest, TextTypedIntoATopicDeletedElsewhereIsOfferedBack) {
  b_.Select(4);
  a_.Tree().DeleteNode(a_.Node(4));
  // B types on the Tutor page of the topic A deleted, and moves on.
  b_.Type(b_.form.TutorEdit(), "kept for a new topic");
  b_.dialogs.answers = {QMessageBox::Yes};
  b_.Select(3);
  ASSERT_EQ(b_.dialogs.messages.size(), 1u);
  EXPECT_EQ(
      b_.dialogs.messages[0].text,
      "The topic \"Topic 3\" is no longer in the knowledge base, but your Tutor text for it is kept.\n\n"
      "Store it as a new topic \"Topic 3\" in the same place? (No copies it to the clipboard.)");
  const std::set<int32_t> ids = StoredIds();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kTopics));
  const int32_t new_id = *ids.rbegin();
  EXPECT_EQ(new_id, kTopics + 1);
  EXPECT_EQ(Stored(new_id, "Topic"), "Topic 3");
  EXPECT_EQ(Stored(new_id, "Parent"), "0");
  EXPECT_EQ(StoredTutor(new_id), "kept for a new topic");
  EXPECT_FALSE(b_.form.TutorPage().Held());
  EXPECT_NE(b_.Node(new_id), nullptr) << "the new topic shows in the tree";

  // B types on the Notes page of a topic A deleted: the clipboard takes it.
  b_.Select(6);
  a_.Tree().DeleteNode(a_.Node(6));
  b_.form.PageCtl1().setCurrentIndex(3);
  b_.dialogs.messages.clear();
  b_.dialogs.answers = {QMessageBox::No};
  b_.Type(b_.form.NotesEdit(), " on the clipboard");
  ASSERT_EQ(b_.dialogs.messages.size(), 1u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Notes 5 on the clipboard");
  EXPECT_EQ(StoredIds().size(), static_cast<size_t>(kTopics - 1)) << "no new topic this time";
  EXPECT_FALSE(b_.form.NotesBinding().Held());
  EXPECT_TRUE(a_.dialogs.messages.empty());
}

// A disk that fails: reads with EIO while `unreadable`, writes with ENOSPC while `full`.
class TFailingDisk : public engine::TForwardingServices {
 public:
  using TForwardingServices::TForwardingServices;
  int Read(engine::TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override {
    if (unreadable) return EIO;
    return TForwardingServices::Read(handle, offset, buffer, count, done);
  }
  int Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
            size_t* done) override {
    if (full) return ENOSPC;
    return TForwardingServices::Write(handle, offset, buffer, count, done);
  }
  bool unreadable = false;
  bool full = false;
};

// Any failed store keeps the text, not only a lock or a deletion: the
// failure is shown once, the page says the text is kept, and the text goes
// in at the next try that succeeds.
TEST_F(SharingTest, TextThatTheDiskRefusedIsKeptAndStoredAtTheNextTry) {
  TFailingDisk disk(a_.session.Disk());
  engine::TEngineTable& table = a_.form.TopicTable();
  table.Close();
  a_.session.SetDisk(&disk);
  table.Open();
  a_.Select(2);
  a_.Type(a_.form.TutorEdit(), "written while the disk failed");
  disk.unreadable = true;
  a_.Select(3);
  ASSERT_EQ(a_.dialogs.messages.size(), 1u) << "told once";
  EXPECT_EQ(a_.dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(a_.form.TutorPage().Held());
  EXPECT_EQ(a_.form.TutorEdit().toPlainText(), "written while the disk failed");
  EXPECT_TRUE(a_.Notice("TabSheet2").startsWith("Your text for \"Topic 1\" could not be stored ("))
      << a_.Notice("TabSheet2").toStdString();
  a_.Select(4);
  EXPECT_EQ(a_.dialogs.messages.size(), 1u) << "not again at every try";
  EXPECT_TRUE(a_.form.TutorPage().Held());

  disk.unreadable = false;
  a_.Select(5);
  EXPECT_FALSE(a_.form.TutorPage().Held());
  EXPECT_EQ(StoredTutor(2), "written while the disk failed");
  EXPECT_EQ(a_.Notice("TabSheet2"), "");

  // A full disk fails the write-back itself; the post is rolled back, so the
  // text stays in the page and is stored once there is room again.
  a_.Type(a_.form.TutorEdit(), "written on a full disk");
  disk.full = true;
  a_.Select(6);
  EXPECT_TRUE(a_.form.TutorPage().Held());
  EXPECT_EQ(a_.form.TutorEdit().toPlainText(), "written on a full disk");
  disk.full = false;
  a_.Select(7);
  EXPECT_FALSE(a_.form.TutorPage().Held());
  EXPECT_EQ(StoredTutor(5), "written on a full disk");
  table.Close();
  a_.session.SetDisk(nullptr);
}

}  // namespace
}  // namespace kestrel::app
