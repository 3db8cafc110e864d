// TFakeDialogs: the TDialogs for tests and benchmarks. Every question is
// recorded so the test can check what was asked; each kind of dialog answers
// from what the test scripted:
//   message box   the next of `answers`, OK when none is left
//   file dialogs  the next of `file_names` (open, save and new alike),
//                 cancel when none is left
//   colour        the next of `colour_answers`, cancel when none is left
//   print         `print_answer`; when accepted with `print_to_file` set, the
//                 job goes to that PDF file
//   ShowModal     hands the window to `on_modal`, never waits, "rejected"
#pragma once

#include <QColor>
#include <QDialog>
#include <QMarginsF>
#include <QPrinter>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "richbar/dialogs/dialogs.h"

namespace kestrel::testing {

struct TShownMessage {
  QMessageBox::Icon icon;
  QString caption;
  QString text;
  QMessageBox::StandardButtons buttons;
};

struct TFileRequest {
  QString caption;
  QString start;  // the directory or the proposed name
  QString filter;
  QString suffix;
};

class TFakeDialogs : public richbar::dialogs::TDialogs {
 public:
  QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, QMessageBox::StandardButtons buttons) override {
    messages.push_back({icon, caption, text, buttons});
    return Next(answers, QMessageBox::Ok);
  }
  std::optional<QString> OpenFileName(QWidget*, const QString& caption, const QString& directory,
                                      const QString& filter, const QString& suffix) override {
    open_requests.push_back({caption, directory, filter, suffix});
    return Next(file_names, std::optional<QString>());
  }
  std::optional<QString> SaveFileName(QWidget*, const QString& caption, const QString& proposed,
                                      const QString& filter, const QString& suffix) override {
    save_requests.push_back({caption, proposed, filter, suffix});
    return Next(file_names, std::optional<QString>());
  }
  std::optional<QString> NewFileName(QWidget*, const QString& caption, const QString& proposed,
                                     const QString& filter, const QString& suffix) override {
    new_requests.push_back({caption, proposed, filter, suffix});
    return Next(file_names, std::optional<QString>());
  }
  std::optional<QColor> Colour(QWidget*, const QColor& initial) override {
    colour_requests.push_back(initial);
    return Next(colour_answers, std::optional<QColor>());
  }
  bool Print(QWidget*, QPrinter& printer) override {
    ++print_requests;
    printed_job_name = printer.docName();
    printed_margins = printer.pageLayout().margins(QPageLayout::Inch);
    if (print_answer && !print_to_file.isEmpty()) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(print_to_file);
    }
    return print_answer;
  }
  int ShowModal(QDialog& dialog) override {
    shown_modal.push_back(dialog.objectName());
    if (on_modal) on_modal(dialog);
    return QDialog::Rejected;
  }

  std::deque<QMessageBox::StandardButton> answers;
  std::deque<std::optional<QString>> file_names;
  std::deque<std::optional<QColor>> colour_answers;
  bool print_answer = false;
  QString print_to_file;
  std::function<void(QDialog&)> on_modal;

  std::vector<TShownMessage> messages;
  std::vector<TFileRequest> open_requests;
  std::vector<TFileRequest> save_requests;
  std::vector<TFileRequest> new_requests;
  std::vector<QColor> colour_requests;
  int print_requests = 0;
  QString printed_job_name;
  QMarginsF printed_margins;
  std::vector<QString> shown_modal;  // the windows' object names

 private:
  template <typename T>
  static T Next(std::deque<T>& script, T otherwise) {
    if (script.empty()) return otherwise;
    otherwise = script.front();
    script.pop_front();
    return otherwise;
  }
};

}  // namespace kestrel::testing
