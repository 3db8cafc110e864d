// TForm1: the main window of the editor.
#pragma once

#include <QMainWindow>

namespace kestrel::app {

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
};

}  // namespace kestrel::app
