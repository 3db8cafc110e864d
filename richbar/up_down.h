// TUpDown: a pair of arrow buttons bound to an edit field holding an integer.
// Each step starts from the number in the field (or from the last position
// when the field holds none), stays within Min .. Max without wrapping round,
// and writes the new number into the field.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kestrel::richbar {

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  TUpDown(QLineEdit& buddy, int min, int max, int position, QWidget* parent = nullptr);

  int Position() const { return position_; }

  // One step up (+1) or down (-1).
  void Step(int direction);

 signals:
  // A step rewrote the field's text.
  void Stepped();

 private:
  QLineEdit& buddy_;
  int min_;
  int max_;
  int position_;
};

}  // namespace kestrel::richbar
