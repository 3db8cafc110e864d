/*
 * Catches whatever an event handler throws, reports it if a handler is set, and counts the event
 * as handled.
 */
#include "app/kestrel_application.h"

#include "app/error_handler.h"

namespace kestrel::app {

bool TKestrelApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (handler_ != nullptr) handler_->ShowCurrent();
    return true;
  }
}

}  // namespace kestrel::app
