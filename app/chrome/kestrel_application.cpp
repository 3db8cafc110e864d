#include "app/chrome/kestrel_application.h"

#include "app/chrome/error_handler.h"

namespace kestrel::app::chrome {

bool TKestrelApplication::notify(QObject* receiver, QEvent* event) {
  return Deliver(handler_, [&] { return QApplication::notify(receiver, event); });
}

bool TKestrelApplication::Deliver(TErrorHandler* handler, const std::function<bool()>& delivery) {
  try {
    return delivery();
  } catch (...) {
    if (handler != nullptr) handler->ShowCurrent();
    return true;
  }
}

}  // namespace kestrel::app::chrome
