// TFakeDialogs: a scripted TDialogs for the editor's tests. Every question is
// recorded; message boxes answer with the next scripted button (OK when the
// script is empty), file dialogs with the next scripted name (cancel when
// none is left), the print dialog with `print_answer`.
#pragma once

#include <QStringList>
#include <deque>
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
  bool Print(QWidget*, QPrinter&) override {
    ++print_requests;
    return print_answer;
  }

  std::deque<QMessageBox::StandardButton> answers;
  std::deque<QString> file_names;
  std::vector<TShownMessage> messages;
  bool print_answer = false;
  int print_requests = 0;

 private:
  std::optional<QString> NextName() {
    if (file_names.empty()) return std::nullopt;
    QString name = file_names.front();
    file_names.pop_front();
    return name;
  }
};

}  // namespace kestrel::app
