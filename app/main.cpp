#include <QApplication>

#include "app/fMain.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrel"));
  QApplication::setOrganizationName(QStringLiteral("Tarn"));
  kestrel::app::TForm1 form;
  form.showMaximized();
  return QApplication::exec();
}
