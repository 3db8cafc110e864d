// TKestrelApplication: the application object. An exception that escapes an
// event handler ends that event and reaches the default error handler
// instead of ending the program.
#pragma once

#include <QApplication>
#include <functional>

namespace kestrel::app::chrome {

class TErrorHandler;

class TKestrelApplication : public QApplication {
 public:
  TKestrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  // `handler` must outlive its use; nullptr shows nothing (the exception is
  // then only swallowed, never lets the loop die).
  void SetErrorHandler(TErrorHandler* handler) { handler_ = handler; }

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs one delivery: what escapes it goes to `handler` (when there is one)
  // and the event counts as handled.
  static bool Deliver(TErrorHandler* handler, const std::function<bool()>& delivery);

 private:
  TErrorHandler* handler_ = nullptr;
};

}  // namespace kestrel::app::chrome
