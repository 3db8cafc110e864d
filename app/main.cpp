// Start-up: the command line (help and the version are answered without a
// window, and a PDF export runs without one), the splash window, the
// application title, the main window (shown maximized, with the knowledge
// base named on the command line) and the message loop; when the main
// window has closed (File > Exit, or SIGTERM or SIGHUP from the system), the
// recent-file list is written and the program ends.
#include <QCoreApplication>
#include <QPointer>

#include "app/chrome/error_handler.h"
#include "app/chrome/kestrel_application.h"
#include "app/chrome/splash.h"
#include "app/chrome/termination_signals.h"
#include "app/fMain.h"
#include "app/files/pdf_command.h"
#include "app/files/start_options.h"
#include "engine/access/file_session.h"
#include "kestrel_version.h"

namespace {

void NameTheApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("Tarn"));
  QCoreApplication::setApplicationName(kestrel::app::chrome::kApplicationTitle);
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION_TEXT));
}

}  // namespace

int main(int argc, char** argv) {
  if (kestrel::app::files::AsksForPdfExport(argc, argv)) return kestrel::app::files::RunPdfExport(argc, argv);
  if (kestrel::app::files::AsksForHelpOrVersion(argc, argv)) {
    QCoreApplication text_only(argc, argv);
    NameTheApplication();
    kestrel::app::files::ReadStartOptions(text_only);
    return 0;
  }
  kestrel::app::chrome::TKestrelApplication application(argc, argv);
  NameTheApplication();
  const std::optional<QString> file_to_open = kestrel::app::files::ReadStartOptions(application);

  // The splash frees itself when it closes; one still up at the end goes too.
  QPointer<kestrel::app::chrome::TSplash> splash = new kestrel::app::chrome::TSplash();
  splash->ShowAndPaint();

  kestrel::engine::TFileSession::Start();
  int result = 1;
  {
    kestrel::richbar::dialogs::TWidgetDialogs dialogs;
    kestrel::app::TForm1 form(dialogs, kestrel::engine::TFileSession::Instance());
    application.SetErrorHandler(&form.Errors());
    kestrel::app::chrome::TTerminationSignals termination;
    form.ExitWhenSignalled(termination);
    form.showMaximized();
    // Becoming active closes the splash; without a window manager nobody
    // else would hand the focus over.
    form.activateWindow();
    if (file_to_open) form.OpenAtStart(*file_to_open);
    result = QApplication::exec();
    application.SetErrorHandler(nullptr);
    form.WriteRecentFiles();
  }
  delete splash.data();
  kestrel::engine::TFileSession::End();
  return result;
}
