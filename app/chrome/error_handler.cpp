#include "app/chrome/error_handler.h"

#include <new>

namespace kestrel::app::chrome {

void TErrorHandler::Show(const QString& message) {
  dialogs_.Message(parent_, QMessageBox::Critical, kApplicationTitle, message, QMessageBox::Ok);
}

void TErrorHandler::ShowCurrent() {
  try {
    throw;
  } catch (const EAbort&) {
  } catch (const std::bad_alloc&) {
    Show(QStringLiteral("There is not enough memory for this command."));
  } catch (const std::exception& error) {
    Show(QString::fromUtf8(error.what()));
  } catch (...) {
    Show(QStringLiteral("Unknown error"));
  }
}

bool TErrorHandler::Run(const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (...) {
    ShowCurrent();
    return false;
  }
}

}  // namespace kestrel::app::chrome
