// The main window's import of other notes programs' documents: File > Import
// > CherryTree Document and Markdown Folder. The chosen source is read into
// a tree first (a refusal reaches the error handler, nothing written), then
// added under the selected topic (the top level when none is selected) with
// a progress dialog whose Cancel stops after the topic being written. The
// views are held while the records are posted and read the table once
// afterwards; the report then lists what was made and what was not kept.
#include <QDate>
#include <QProgressDialog>
#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "app/fMain.h"
#include "app/files/import_report.h"
#include "import/cherry_document.h"
#include "import/markdown_folder.h"
#include "import/topic_writer.h"
#include "schema/topic_tree_reading.h"

namespace kestrel::app {
namespace {

double ImportDay() { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate::currentDate())); }

// Imports of fewer topics finish before a progress dialog would help.
constexpr int kProgressDelayMs = 400;

}  // namespace

bool TForm1::RequireOpenForImport() {
  if (topic_table_.Active()) return true;
  errors_.Show(QStringLiteral("Open a knowledge base first: the import adds topics to the open one."));
  return false;
}

void TForm1::ImportCherryTreeExecute() {
  if (!RequireOpenForImport()) return;
  const std::optional<QString> chosen =
      dialogs_.OpenFileName(this, QStringLiteral("Import CherryTree Document"), QString(),
                            QStringLiteral("CherryTree documents (*.ctb *.ctd);;All files (*)"), QStringLiteral("ctb"));
  if (!chosen) return;
  ImportNotes([&](import::TImportReport& report) {
    return import::ReadCherryTreeDocument(chosen->toStdString(), report);
  });
}

void TForm1::ImportMarkdownFolderExecute() {
  if (!RequireOpenForImport()) return;
  const std::optional<QString> chosen = dialogs_.FolderName(this, QStringLiteral("Import Markdown Folder"));
  if (!chosen) return;
  ImportNotes([&](import::TImportReport& report) { return import::ReadMarkdownFolder(chosen->toStdString(), report); });
}

void TForm1::ImportNotes(const TNotesReader& read) {
  if (!StorePendingEdits()) return;
  const tree::TTopicNode* selected = topic_tree_->Selected();
  import::TImportTarget target;
  target.under = selected ? selected->Key() : schema::kRootValue;
  target.modified_day = ImportDay();
  import::TImportReport report;
  const std::vector<import::TImportedTopic> topics = read(report);

  const size_t total = import::CountTopics(topics);
  QProgressDialog progress(QStringLiteral("Importing topics..."), QStringLiteral("Cancel"), 0,
                           static_cast<int>(std::min<size_t>(total, INT32_MAX)), this);
  progress.setObjectName(QStringLiteral("NotesImportProgress"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(kProgressDelayMs);
  const auto step = [&progress](size_t made, size_t) {
    progress.setValue(static_cast<int>(std::min<size_t>(made, INT32_MAX)));
    return !progress.wasCanceled();
  };
  // Records the tree does not hold yet would take part in the new-key rule
  // through its node list; every node is stored here, so the stored IDs are all.
  const schema::TTopicNodeList stored_only;
  topic_table_.DisableControls();
  try {
    import::WriteImportedTopics(topic_table_, stored_only, target, topics, report, step);
  } catch (const import::EImportError&) {
    topic_table_.EnableControls();
    throw;
  } catch (const std::exception& error) {
    topic_table_.EnableControls();
    throw std::runtime_error(std::string(error.what()) + "\n" + std::to_string(report.topics_made) + " of " +
                             std::to_string(total) + " topics were made before the failure.");
  } catch (...) {
    topic_table_.EnableControls();
    throw;
  }
  progress.reset();
  topic_table_.EnableControls();
  if (tree::TTopicNode* folder = topic_tree_->FindNode(target.under)) {
    topic_tree_->Expand(folder, false);
    topic_tree_->SetSelected(folder);
  }
  files::TImportReport shown(QString::fromStdString(report.Text()), this);
  dialogs_.ShowModal(shown);
}

}  // namespace kestrel::app
