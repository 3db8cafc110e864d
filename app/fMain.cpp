#include "app/fMain.h"

namespace kestrel::app {

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Tarn Kestrel Editor"));
  resize(911, 600);
}

}  // namespace kestrel::app
