// TScriptedDialogs: a TDialogs for tests. Each kind of dialog answers from a
// queue the test fills (an empty queue answers "cancel"), and every call is
// recorded so the test can check what was asked.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <deque>
#include <optional>
#include <vector>

#include "richbar/dialogs.h"

namespace kestrel::richbar::testing {

class TScriptedDialogs : public TDialogs {
 public:
  struct TMessage {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
  };
  struct TFileRequest {
    QString caption;
    QString start;  // the directory or the proposed name
    QString filter;
    QString suffix;
  };

  std::deque<QMessageBox::StandardButton> message_answers;
  std::deque<std::optional<QString>> file_answers;
  std::deque<std::optional<QColor>> colour_answers;
  // Where an accepted print dialog sends the output (a PDF file); empty cancels.
  std::deque<QString> print_answers;

  std::vector<TMessage> messages;
  std::vector<TFileRequest> open_requests;
  std::vector<TFileRequest> save_requests;
  std::vector<QColor> colour_requests;

  QMessageBox::StandardButton Message(QWidget*, QMessageBox::Icon icon, const QString& caption,
                                      const QString& text, QMessageBox::StandardButtons) override {
    messages.push_back({icon, caption, text});
    return Next(message_answers, QMessageBox::Ok);
  }
  std::optional<QString> OpenFileName(QWidget*, const QString& caption, const QString& directory,
                                      const QString& filter, const QString& suffix) override {
    open_requests.push_back({caption, directory, filter, suffix});
    return Next(file_answers, std::optional<QString>());
  }
  std::optional<QString> SaveFileName(QWidget*, const QString& caption, const QString& proposed,
                                      const QString& filter, const QString& suffix) override {
    save_requests.push_back({caption, proposed, filter, suffix});
    return Next(file_answers, std::optional<QString>());
  }
  std::optional<QColor> Colour(QWidget*, const QColor& initial) override {
    colour_requests.push_back(initial);
    return Next(colour_answers, std::optional<QColor>());
  }
  bool Print(QWidget*, QPrinter& printer) override {
    const QString file = Next(print_answers, QString());
    if (file.isEmpty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return true;
  }
  int ShowModal(QDialog&) override { return QDialog::Rejected; }

 private:
  template <typename T>
  static T Next(std::deque<T>& answers, T otherwise) {
    if (answers.empty()) return otherwise;
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace kestrel::richbar::testing
