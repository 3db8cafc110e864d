// TErrorHandler: the application's default error handler. Every exception
// that a command does not handle itself ends the command and is shown here in
// a message box with an error icon, an OK button and the caption "Kestrel".
// EAbort is the silent abort: it ends a command and shows nothing.
#pragma once

#include <QString>
#include <exception>
#include <functional>

#include "richbar/dialogs/dialogs.h"

class QWidget;

namespace kestrel::app::chrome {

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

inline const QString kApplicationTitle = QStringLiteral("Kestrel");

class TErrorHandler {
 public:
  TErrorHandler(richbar::dialogs::TDialogs& dialogs, QWidget* parent) : dialogs_(dialogs), parent_(parent) {}

  // Shows the exception in flight (call from a catch block).
  void ShowCurrent();
  void Show(const QString& message);

  // Runs `command`; whatever escapes it is shown. Returns false when it failed.
  bool Run(const std::function<void()>& command);

 private:
  richbar::dialogs::TDialogs& dialogs_;
  QWidget* parent_;
};

}  // namespace kestrel::app::chrome
