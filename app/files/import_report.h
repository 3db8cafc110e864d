// TImportReport: the window that tells the user what an import did, a line
// each: how many records were updated, appended and left unchanged, the
// replaced records that look like a different topic (ID, the stored caption
// and the imported one) and the table that keeps the replaced records. The
// lines scroll, since an import may replace many.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace kestrel::app::files {

class TImportReport final : public QDialog {
  Q_OBJECT

 public:
  TImportReport(const QString& report, QWidget* parent);
  QString Text() const;

 private:
  QPlainTextEdit* lines_;
};

}  // namespace kestrel::app::files
