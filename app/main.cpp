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

namespace kestrel::app {
namespace {

void NameTheApplication() {
  QCoreApplication::setOrganizationName(QStringLiteral("Tarn"));
  QCoreApplication::setApplicationName(chrome::kApplicationTitle);
  QCoreApplication::setApplicationVersion(QStringLiteral(KESTREL_VERSION_TEXT));
}

int RunEditor(int argc, char** argv) {
  if (files::AsksForPdfExport(argc, argv)) return files::RunPdfExport(argc, argv);
  if (files::AsksForHelpOrVersion(argc, argv)) {
    QCoreApplication text_only(argc, argv);
    NameTheApplication();
    files::ReadStartOptions(text_only);
    return 0;
  }
  chrome::TKestrelApplication application(argc, argv);
  NameTheApplication();
  const std::optional<QString> file_to_open = files::ReadStartOptions(application);

  // The splash frees itself when it closes; one still up at the end goes too.
  QPointer<chrome::TSplash> splash = new chrome::TSplash();
  splash->ShowAndPaint();

  engine::TFileSession::Start();
  int result = 1;
  {
    richbar::dialogs::TWidgetDialogs dialogs;
    TForm1 form(dialogs, engine::TFileSession::Instance());
    application.SetErrorHandler(&form.Errors());
    chrome::TTerminationSignals termination;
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
  engine::TFileSession::End();
  return result;
}

}  // namespace
}  // namespace kestrel::app

int main(int argc, char** argv) { return kestrel::app::RunEditor(argc, argv); }
