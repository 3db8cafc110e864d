// Start-up: the splash window first, then the application title, the main
// window (shown maximized) and the message loop; when the main window has
// closed, the recent-file list is written and the program ends.
#include <QPointer>

#include "app/error_handler.h"
#include "app/fMain.h"
#include "app/kestrel_application.h"
#include "app/splash.h"
#include "engine/access/file_session.h"

int main(int argc, char** argv) {
  kestrel::app::TKestrelApplication application(argc, argv);

  // The splash frees itself when it closes; one still up at the end goes too.
  QPointer<kestrel::app::TSplash> splash = new kestrel::app::TSplash();
  splash->ShowAndPaint();

  QApplication::setOrganizationName(QStringLiteral("Tarn"));
  QApplication::setApplicationName(kestrel::app::kApplicationTitle);
  kestrel::engine::TFileSession::Start();
  int result = 1;
  {
    kestrel::richbar::TWidgetDialogs dialogs;
    kestrel::app::TForm1 form(dialogs, kestrel::engine::TFileSession::Instance());
    application.SetErrorHandler(&form.Errors());
    form.showMaximized();
    // Becoming active closes the splash; without a window manager nobody
    // else would hand the focus over.
    form.activateWindow();
    result = QApplication::exec();
    application.SetErrorHandler(nullptr);
    form.WriteRecentFiles();
  }
  delete splash.data();
  kestrel::engine::TFileSession::End();
  return result;
}
