// The main window's File commands: New, Open, Reopen through the recent-file
// list, and what happens when the window closes.
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "app/chrome/error_handler.h"
#include "app/fMain.h"
#include "app/files/kb_file_name.h"
#include "app/files/mru_file_list.h"
#include "app/grid/topic_grid.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::app {
namespace {

// The engine writes upper-case extensions; both spellings are knowledge bases.
const QString kNewFilter = QStringLiteral("Tarn Kestrel DB Files (*.dat *.DAT)");
const QString kOpenFilter = QStringLiteral("Tarn Kestrel Files (*.dat *.DAT);;All Files (*)");
const QString kExtension = QStringLiteral("dat");

QSettings RecentFileSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarn"),
                   QStringLiteral("Kestrel"));
}

// The folder of a chosen file becomes the current one, as desktop file
// dialogs do elsewhere: the export writes its update table there.
void EnterFolderOf(const QString& file_name) {
  const QString folder = QFileInfo(file_name).absolutePath();
  if (QFileInfo(folder).isDir()) QDir::setCurrent(folder);
}

}  // namespace

void TForm1::SetUpRecentFiles() {
  QMenu* file_menu = menu_bar_->findChild<QMenu*>(QStringLiteral("&File"));
  // The list's menu goes before the separator above "E&xit".
  QAction* before = nullptr;
  const QList<QAction*> entries = file_menu->actions();
  for (qsizetype i = 1; i < entries.size(); ++i) {
    if (entries[i] == Action(QStringLiteral("FileExit1")) && entries[i - 1]->isSeparator())
      before = entries[i - 1];
  }
  mru_file_list_ = new files::TMruFileList(*file_menu, before, this);
  mru_file_list_->OnClick = [this](const QString& file_name) {
    errors_.Run([this, &file_name] { RecentFileClick(file_name); });
  };
  QSettings settings = RecentFileSettings();
  mru_file_list_->Load(settings);
}

void TForm1::WriteRecentFiles() {
  QSettings settings = RecentFileSettings();
  mru_file_list_->Save(settings);
}

std::optional<QString> TForm1::AskKnowledgeBaseToOpen() {
  std::optional<QString> chosen =
      dialogs_.OpenFileName(this, QStringLiteral("Open"), QString(), kOpenFilter, kExtension);
  if (chosen) EnterFolderOf(*chosen);
  return chosen;
}

void TForm1::OpenTopicTable(const QString& file_name) {
  const files::TKbFileName name = files::SplitKbFileName(file_name);
  topic_table_.SetDatabaseName(name.directory);
  topic_table_.SetTableName(name.table_name);
  tutor_edit_->document()->setModified(false);
  topic_table_.Open();
  // Read-only or immutable files open for reading only; the user learns it
  // before a change is refused.
  if (topic_table_.ReadOnly()) {
    dialogs_.Message(this, QMessageBox::Information, chrome::kApplicationTitle,
                     QStringLiteral("The knowledge base %1 is read-only: it is open for reading, and no "
                                    "change can be stored.")
                         .arg(file_name),
                     QMessageBox::Ok);
  }
  SetTutorReloadPending(false);
  tutor_edit_->document()->setModified(false);
  topic_grid_->reset();
  SetTutorReloadPending(true);
}

void TForm1::FileNew1Execute() {
  const std::optional<QString> chosen =
      dialogs_.NewFileName(this, QStringLiteral("New"), QString(), kNewFilter, kExtension);
  if (!chosen) return;
  const QString file_name = files::WithDefaultExtension(*chosen, kExtension);
  EnterFolderOf(file_name);
  if (!StorePendingEdits()) return;
  topic_table_.Close();
  mru_file_list_->Add(file_name);
  const files::TKbFileName name = files::SplitKbFileName(file_name);
  // An existing knowledge base is opened as it is: a second root would
  // collide with its record 1.
  const bool created = schema::CreateTopicTable(name.directory, name.table_name, session_);
  setWindowTitle(file_name);
  OpenTopicTable(file_name);
  if (!created) return;
  // The root stays unposted: the next command that moves or stores posts it.
  topic_table_.Append();
  topic_table_.FieldByName(schema::kFieldParent).SetAsInteger(schema::kRootRecord.parent);
  topic_table_.FieldByName(schema::kFieldTopic).SetAsString(std::string(schema::kRootRecord.topic));
  topic_table_.FieldByName(schema::kFieldStatus).SetAsInteger(schema::kRootRecord.status);
  topic_table_.FieldByName(schema::kFieldId).SetAsInteger(schema::kRootRecord.id);
}

void TForm1::FileOpen1Execute() {
  const std::optional<QString> chosen = AskKnowledgeBaseToOpen();
  if (!chosen) return;
  OpenKnowledgeBase(*chosen);
}

void TForm1::OpenKnowledgeBase(const QString& file_name) {
  if (!StorePendingEdits()) return;
  mru_file_list_->Add(file_name);
  topic_table_.Close();
  setWindowTitle(file_name);
  OpenTopicTable(file_name);
}

void TForm1::OpenAtStart(const QString& file_name) {
  if (!files::KbFileExists(file_name)) {
    dialogs_.Message(this, QMessageBox::Warning, chrome::kApplicationTitle,
                     QStringLiteral("The knowledge base %1 does not exist.").arg(file_name), QMessageBox::Ok);
    return;
  }
  errors_.Run([this, &file_name] { OpenKnowledgeBase(file_name); });
}

void TForm1::RecentFileClick(const QString& file_name) {
  if (!files::KbFileExists(file_name)) {
    // The open knowledge base stays open; the entry leaves the list only when the user says so.
    const QString question =
        QStringLiteral("The knowledge base %1 no longer exists. Remove it from the list of recent files?")
            .arg(file_name);
    if (dialogs_.Message(this, QMessageBox::Warning, chrome::kApplicationTitle, question,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      mru_file_list_->Add(file_name);
    }
    return;
  }
  mru_file_list_->Add(file_name);
  if (!StorePendingEdits()) return;
  topic_table_.Close();
  OpenTopicTable(file_name);
  setWindowTitle(file_name);
}

}  // namespace kestrel::app
