/*
 * Runs the two note imports through the window's menu actions and compares the topics that arrive
 * in the tree with the expected outline. Each test starts with a two-topic knowledge base already
 * open; a source path is queued for the scripted dialogs, then the action is triggered and runs to
 * its end. The report dialog is caught by a hook that copies its text for the test to read
 * afterwards. A refused document takes the other way out: a message, no report and an unchanged
 * tree.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <memory>

#include "app/fMain.h"
#include "app/files/import_report.h"
#include "app/test_knowledge_base.h"
#include "app/tree/topic_node.h"
#include "richbar/richedit/rich_edit.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::app {
namespace {

using testing::TFakeDialogs;

// The macro has to be a string literal, since it is joined to "/" at compile time.
QString Fixture(const char* name) { return QStringLiteral(KESTREL_IMPORT_FIXTURES "/") + QLatin1String(name); }

class NotesImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    MakeKnowledgeBase(DirectoryOf(dir_), 2, session_);
    // The report is a local object of the import and is gone when the action returns, so its text
    // is copied while it is up. Only the first report of a test is photographed, because shown_ is
    // empty until then.
    dialogs_.on_modal = [this](QDialog& dialog) {
      auto* report = qobject_cast<files::TImportReport*>(&dialog);
      ASSERT_NE(report, nullptr);
      if (shown_.isEmpty()) {
        dialog.show();
        kestrel::testing::SaveScreenshot(dialog, "notes_import_report");
      }
      shown_ = report->Text();
    };
    form_ = std::make_unique<TForm1>(dialogs_, session_);
    dialogs_.file_names.push_back(dir_.filePath(kTestTableName));
    form_->Action("FileOpen1")->trigger();
    ASSERT_TRUE(form_->TopicTable().Active());
  }

  // The file dialog and the folder dialog both draw on file_names, so one helper serves both
  // imports.
  void Import(const char* action, const QString& source) {
    dialogs_.file_names.push_back(source);
    form_->Action(action)->trigger();
  }

  // The captions below the node `key`, indented by depth.
  QString Outline(int32_t key) {
    // Direct children have depth 0 and no indent, and each level adds two spaces: "Log" below
    // Projects and Kestrel has depth 2 and gets four. A node without children gives an empty
    // string. The key must exist in the tree.
    QString out;
    const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
      for (int i = 0; i < item->childCount(); ++i) {
        out += QString(2 * depth, ' ') + item->child(i)->text(0) + "\n";
        walk(item->child(i), depth + 1);
      }
    };
    walk(form_->TopicTree().FindNode(key), 0);
    return out;
  }

  QTemporaryDir dir_;
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
  QString shown_;
};

TEST_F(NotesImportTest, FileImportAddsTheTreeUnderTheSelectedTopicAndShowsTheReport) {
  QMenu* file = form_->MenuBar().findChild<QMenu*>(QStringLiteral("&File"));
  ASSERT_NE(file, nullptr);
  QMenu* import = file->findChild<QMenu*>(QStringLiteral("ImportMenu"));
  ASSERT_NE(import, nullptr);
  ASSERT_EQ(import->actions().size(), 2);
  EXPECT_EQ(import->actions()[0]->text(), "&CherryTree Document...");
  EXPECT_EQ(import->actions()[1]->text(), "&Markdown Folder...");

  form_->TopicTree().SetSelected(form_->TopicTree().FindNode(2));
  Import("ImportMarkdownFolder1", Fixture("notes"));
  // The streamed text is evaluated only on failure, when there is a message for front() to return.
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front().text.toStdString();
  EXPECT_EQ(Outline(2), "inbox\nProjects\n  Kestrel\n    Log\n    Plan\n");
  EXPECT_TRUE(shown_.startsWith("5 topics were made.\nNot kept as it was:\n")) << shown_.toStdString();
  // The import disables the table's controls while it writes; left that way, the views would no
  // longer follow the table.
  EXPECT_FALSE(form_->TopicTable().ControlsDisabled());
  form_->TopicTree().expandAll();
  form_->show();
  kestrel::testing::SaveScreenshot(*form_, "notes_import_tree");

  form_->TopicTree().SetSelected(form_->TopicTree().FindNode(1));
  Import("ImportCherryTree1", Fixture("sample.ctd"));
  EXPECT_EQ(Outline(1), "Formatting\n  Objects\nCode\nPlain\n");
  EXPECT_EQ(StoredField(DirectoryOf(dir_), 1, "Topic", session_), "Topic 0") << "the folder itself stays";
  // The formatting as the Tutor page shows it.
  QTreeWidgetItem* formatting = form_->TopicTree().FindNode(1)->child(0);
  // Selecting the node makes its record the current one, which loads the page read next.
  form_->TopicTree().SetSelected(static_cast<tree::TTopicNode*>(formatting));
  EXPECT_TRUE(form_->TutorEdit().toPlainText().startsWith("Title\nbold italic underlined struck coloured mono"))
      << form_->TutorEdit().toPlainText().toStdString();
  kestrel::testing::SaveScreenshot(*form_, "notes_import_page");
  form_->TopicTree().SetSelected(static_cast<tree::TTopicNode*>(formatting->child(0)));
  kestrel::testing::SaveScreenshot(*form_, "notes_import_objects");
}

TEST_F(NotesImportTest, ARefusedDocumentIsShownAndAddsNothing) {
  QTemporaryDir source;
  const QString laughs = source.filePath("laughs.ctd");
  QFile file(laughs);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Entity b would expand to just four letters, so it is the declaration that is refused, not the
  // size.
  file.write("<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;\">]>"
             "<cherrytree><node name=\"x\">&b;</node></cherrytree>");
  file.close();
  Import("ImportCherryTree1", laughs);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "laughs.ctd declares XML entities; such documents are refused, nothing was imported.");
  // The refusal is thrown while the source is being read, before anything is written or the report
  // dialog is built.
  EXPECT_TRUE(dialogs_.shown_modal.empty());
  EXPECT_EQ(form_->TopicTree().topLevelItemCount(), 2);
  EXPECT_EQ(Outline(1), "");
  form_->Action("ImportCherryTree1")->trigger();  // no name: the dialog was cancelled
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

}  // namespace
}  // namespace kestrel::app
