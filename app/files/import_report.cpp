/*
 * Wraps text composed by the caller in a window: a caption, a read-only box with the report and an
 * OK button that closes it.
 */
#include "app/files/import_report.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/chrome/error_handler.h"

namespace kestrel::app::files {

TImportReport::TImportReport(const QString& report, QWidget* parent)
    : QDialog(parent), lines_(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("ImportReport"));
  setWindowTitle(chrome::kApplicationTitle);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("The import is done:"), this));
  lines_->setObjectName(QStringLiteral("ImportReportLines"));
  lines_->setReadOnly(true);
  // Set as plain text, so a caption holding characters such as < or & is shown as it is and not
  // read as markup.
  lines_->setPlainText(report);
  layout->addWidget(lines_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  resize(560, 320);
}

QString TImportReport::Text() const { return lines_->toPlainText(); }

}  // namespace kestrel::app::files
