// File > Export: the selected subtree or the whole knowledge base as an HTML
// folder, a Markdown folder or one PDF document. The export reads through a
// table object of its own, read-only, so the window's table keeps its
// index, filter and current record. A modal progress dialog shows the topics
// written and offers Cancel; the window repaints while it runs. What was
// written before a Cancel stays.
#include <QApplication>
#include <QProgressDialog>
#include <algorithm>
#include <climits>

#include "app/fMain.h"
#include "app/files/pdf_export.h"
#include "app/tree/topic_node.h"
#include "app/tree/topic_tree.h"
#include "engine/EngineTable.h"
#include "export/topic_source.h"
#include "export/tree_export.h"

namespace kestrel::app {
namespace {

struct TExportKind {
  QString name;    // "HTML"
  QString filter;  // for the file dialog
  QString suffix;  // of the proposed name
  bool is_folder;
};

}  // namespace

void TForm1::ExportHtml1Execute() { ExportNotes(TNotesExport::kHtml); }
void TForm1::ExportMarkdown1Execute() { ExportNotes(TNotesExport::kMarkdown); }
void TForm1::ExportPdf1Execute() { ExportNotes(TNotesExport::kPdf); }

void TForm1::ExportNotes(TNotesExport format) {
  if (!topic_table_.Active()) {
    dialogs_.Message(this, QMessageBox::Information, chrome::kApplicationTitle,
                     QStringLiteral("Open a knowledge base first; there is nothing to export."),
                     QMessageBox::Ok);
    return;
  }
  const TExportKind kind =
      format == TNotesExport::kHtml
          ? TExportKind{QStringLiteral("HTML"), QStringLiteral("Folders (*)"), QStringLiteral("-html"), true}
      : format == TNotesExport::kMarkdown
          ? TExportKind{QStringLiteral("Markdown"), QStringLiteral("Folders (*)"),
                        QStringLiteral("-markdown"), true}
          : TExportKind{QStringLiteral("PDF"), QStringLiteral("PDF Files (*.pdf)"), QStringLiteral(".pdf"),
                        false};
  std::optional<int32_t> subtree;
  if (tree::TTopicNode* selected = TopicTree().Selected()) {
    const QMessageBox::StandardButton answer = dialogs_.Message(
        this, QMessageBox::Question, chrome::kApplicationTitle,
        QStringLiteral("Export only \"%1\" and the topics below it?\nNo exports the whole knowledge base.")
            .arg(selected->text(0)),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::Yes) subtree = selected->Key();
  }
  const QString caption = kind.is_folder ? QStringLiteral("Export as %1 into a new folder").arg(kind.name)
                                         : QStringLiteral("Export as %1").arg(kind.name);
  const QString stem = QString::fromStdString(topic_table_.TableName()).section(QLatin1Char('.'), 0, 0);
  // A folder is named as a new file (the export refuses one that is not
  // empty); a PDF replaces an existing file only when the dialog asked.
  const std::optional<QString> target =
      kind.is_folder ? dialogs_.NewFileName(this, caption, stem + kind.suffix, kind.filter, QString())
                     : dialogs_.SaveFileName(this, caption, stem + kind.suffix, kind.filter, QStringLiteral("pdf"));
  if (!target) return;
  if (!StorePendingEdits()) return;

  engine::TEngineTable table(session_);
  table.SetDatabaseName(topic_table_.DatabaseName());
  table.SetTableName(topic_table_.TableName());
  table.SetReadOnly(true);
  exporting::TExportReport report;
  size_t total = 0;
  try {
    table.Open();
    exporting::TTopicSource source(table, subtree);
    total = source.Count();
    QProgressDialog progress(QStringLiteral("Exporting %1 topics as %2...").arg(total).arg(kind.name),
                             QStringLiteral("Cancel"), 0, static_cast<int>(std::min<size_t>(total, INT_MAX)),
                             this);
    progress.setWindowTitle(chrome::kApplicationTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const exporting::TExportProgress step = [&](size_t done, size_t) {
      progress.setValue(static_cast<int>(std::min<size_t>(done, INT_MAX)));
      QApplication::processEvents();
      return !progress.wasCanceled();
    };
    const std::string path = target->toStdString();
    switch (format) {
      case TNotesExport::kHtml:
        report = exporting::ExportHtml(source, path, step);
        break;
      case TNotesExport::kMarkdown:
        report = exporting::ExportMarkdown(source, path, step);
        break;
      case TNotesExport::kPdf:
        report = files::ExportPdf(source, *target, step);
        break;
    }
    progress.reset();
    table.Close();
  } catch (const std::exception& error) {
    if (table.Active()) table.Close();
    dialogs_.Message(this, QMessageBox::Critical, chrome::kApplicationTitle,
                     QStringLiteral("The export failed: %1").arg(QString::fromStdString(error.what())),
                     QMessageBox::Ok);
    return;
  }
  QString text =
      report.cancelled
          ? QStringLiteral("Cancelled: %1 of %2 topics were written to %3.").arg(report.topics).arg(total)
          : QStringLiteral("%1 topics were written to %3.").arg(report.topics);
  text = text.arg(*target);
  if (!report.problems.empty()) {
    text += QStringLiteral("\n\nThese pages could not be read and were left out:");
    for (const std::string& problem : report.problems)
      text += QStringLiteral("\n") + QString::fromStdString(problem);
  }
  dialogs_.Message(this, report.problems.empty() ? QMessageBox::Information : QMessageBox::Warning,
                   chrome::kApplicationTitle, text, QMessageBox::Ok);
}

}  // namespace kestrel::app
