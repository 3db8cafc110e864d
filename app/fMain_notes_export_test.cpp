// File > Export in the window, driven through its actions and the scripted
// dialogs on a real knowledge base in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/fMain.h"
#include "app/test_knowledge_base.h"
#include "app/tree/topic_tree.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::app {
namespace {

using testing::TFakeDialogs;

using ::testing::HasSubstr;

// A file that cannot be opened reads as empty text, so a missing export fails the check on its
// content. The PDF passes through here too: decoding as UTF-8 may alter its binary parts, but not
// the ASCII signature at its start.
QString ReadText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class NotesExportTest : public ::testing::Test {
 protected:
  // Keys count from 1 and captions from 0, so key 2 is "Topic 1". The table's name is queued first
  // because the action asks for it while it runs.
  void Open(int topics) {
    ASSERT_TRUE(dir_.isValid());
    MakeKnowledgeBase(DirectoryOf(dir_), topics, session_);
    form_ = std::make_unique<TForm1>(dialogs_, session_);
    dialogs_.file_names.push_back(dir_.filePath(kTestTableName));
    form_->Action(QStringLiteral("FileOpen1"))->trigger();
    ASSERT_TRUE(form_->TopicTable().Active());
  }

  // Triggers the export with the answer to "only the subtree?" and the target.
  void Export(const char* action, QMessageBox::StandardButton subtree_answer, const QString& target) {
    // Clearing first leaves only this export's messages to check, the question itself among them.
    // The answer and the target are queued before the trigger, which returns only once the export
    // has ended.
    dialogs_.messages.clear();
    dialogs_.answers.push_back(subtree_answer);
    dialogs_.file_names.push_back(dir_.filePath(target));
    form_->Action(QString::fromUtf8(action))->trigger();
  }

  // Empty when nothing was shown, so a comparison fails instead of back() reading an empty list.
  QString LastMessage() const {
    return dialogs_.messages.empty() ? QString() : dialogs_.messages.back().text;
  }

  // Destruction runs in reverse order: the window goes before the dialogs and the session it was
  // built on, and the folder goes last.
  QTemporaryDir dir_;
  engine::TFileSession session_;
  TFakeDialogs dialogs_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(NotesExportTest, TheFileMenuOffersEveryFormat) {
  Open(1);
  QMenu* export_menu = form_->MenuBar().findChild<QMenu*>(QStringLiteral("ExportMenu"));
  ASSERT_NE(export_menu, nullptr);
  QStringList texts;
  for (QAction* action : export_menu->actions()) texts.append(action->text());
  EXPECT_EQ(texts, QStringList({"&HTML...", "&Markdown...", "&PDF..."}));
  export_menu->show();
  testing::SaveScreenshot(*export_menu, QStringLiteral("file_export_menu"));
}

TEST_F(NotesExportTest, TheWholeKnowledgeBaseOrTheSelectedSubtreeIsWritten) {
  Open(3);
  Export("ExportHtml1", QMessageBox::No, QStringLiteral("whole"));
  EXPECT_EQ(LastMessage(), QStringLiteral("3 topics were written to %1.").arg(dir_.filePath("whole")));
  const QString index = ReadText(dir_.filePath("whole/index.html"));
  for (const char* caption : {"Topic 0", "Topic 1", "Topic 2"})
    EXPECT_TRUE(index.contains(caption)) << caption;

  // This selection serves the PDF export below as well. With Yes only the topic of key 2 is
  // written, hence the single file.
  form_->TopicTree().SetSelected(form_->TopicTree().FindNode(2));
  Export("ExportMarkdown1", QMessageBox::Yes, QStringLiteral("one"));
  EXPECT_EQ(QDir(dir_.filePath("one")).entryList(QDir::Files), QStringList({"Topic 1.md"}));
  EXPECT_THAT(ReadText(dir_.filePath("one/Topic 1.md")).toStdString(), HasSubstr("## Notes\n\nNotes 1\n"));

  Export("ExportPdf1", QMessageBox::Yes, QStringLiteral("one.pdf"));
  EXPECT_EQ(dialogs_.messages.back().icon, QMessageBox::Information) << LastMessage().toStdString();
  EXPECT_TRUE(ReadText(dir_.filePath("one.pdf")).startsWith("%PDF-"));
}

TEST_F(NotesExportTest, CancelStopsALongExportAndSaysHowFarItGot) {
  Open(300);
  // Cancel as soon as the export lets the window handle events.
  QTimer::singleShot(0, form_.get(), [this] {
    // The timer is set before Export() because the trigger blocks until the end. If no progress
    // dialog is found, nothing is cancelled and the count below does not match.
    if (auto* progress = form_->findChild<QProgressDialog*>()) progress->cancel();
  });
  Export("ExportMarkdown1", QMessageBox::No, QStringLiteral("md"));
  // The topic being written is finished before the cancel takes effect, so one is counted and one
  // file exists.
  EXPECT_THAT(LastMessage().toStdString(), HasSubstr("Cancelled: 1 of 300 topics were written"));
  EXPECT_EQ(QDir(dir_.filePath("md")).entryList(QDir::Files).size(), 1);
}

TEST_F(NotesExportTest, AFolderInUseOrACancelledQuestionWritesNothing) {
  Open(2);
  // An empty subfolder is enough for the target to count as in use.
  QDir(dir_.path()).mkpath(QStringLiteral("full/mine"));
  Export("ExportHtml1", QMessageBox::No, QStringLiteral("full"));
  EXPECT_EQ(dialogs_.messages.back().icon, QMessageBox::Critical);
  EXPECT_THAT(LastMessage().toStdString(), HasSubstr("is not empty"));
  // AllEntries lists folders and files alike, so this shows both that "mine" is still there and
  // that nothing was put beside it.
  EXPECT_EQ(QDir(dir_.filePath("full")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
            QStringList({"mine"}));

  dialogs_.file_names.clear();
  Export("ExportPdf1", QMessageBox::Cancel, QStringLiteral("never.pdf"));
  EXPECT_FALSE(QFile::exists(dir_.filePath("never.pdf")));
  EXPECT_EQ(dialogs_.messages.size(), 1u);  // the question only
}

}  // namespace
}  // namespace kestrel::app
