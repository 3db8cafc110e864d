// TFakeDialogs: a scripted TDialogs for the editor's tests. Every question is
// recorded; message boxes answer with the next scripted button (OK when the
// script is empty), file dialogs with the next scripted name (cancel when
// none is left), the print dialog with `print_answer` (recording the job
// name and margins it was shown).
#pragma once

#include <QDialog>
#include <QPrinter>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "richbar/dialogs.h"

namespace kestrel::app {

struct TShownMessage {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
  QMessageBox::StandardButtons buttons;
};

class TFakeDialogs : public richbar::TDialogs {
 public:
  QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, QMessageBox::StandardButtons buttons) override {
    messages.push_back({icon, caption, text, buttons});
    if (answers.empty()) return QMessageBox::Ok;
    const QMessageBox::StandardButton answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<QString> OpenFileName(QWidget*, const QString&, const QString&, const QString&,
                                      const QString&) override {
    return NextName();
  }
  std::optional<QString> SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                                      const QString&) override {
    return NextName();
  }
  std::optional<QColor> Colour(QWidget*, const QColor&) override { return std::nullopt; }
  bool Print(QWidget*, QPrinter& printer) override {
    ++print_requests;
    printed_job_name = printer.docName();
    printed_margins = printer.pageLayout().margins(QPageLayout::Inch);
    if (!print_to_file.isEmpty()) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(print_to_file);
    }
    return print_answer;
  }
  // Records the window's name instead of waiting for it to close, and hands
  // it to `on_modal` first.
  int ShowModal(QDialog& dialog) override {
    shown_modal.push_back(dialog.objectName());
    if (on_modal) on_modal(dialog);
    return QDialog::Rejected;
  }

  std::deque<QMessageBox::StandardButton> answers;
  std::deque<QString> file_names;
  std::vector<TShownMessage> messages;
  std::vector<QString> shown_modal;
  std::function<void(QDialog&)> on_modal;
  bool print_answer = false;
  QString print_to_file;  // with print_answer: the PDF file printed to
  int print_requests = 0;
  QString printed_job_name;
  QMarginsF printed_margins;

 private:
  std::optional<QString> NextName() {
    if (file_names.empty()) return std::nullopt;
    QString name = file_names.front();
    file_names.pop_front();
    return name;
  }
};

}  // namespace kestrel::app
