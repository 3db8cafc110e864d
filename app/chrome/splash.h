// TSplash: the window shown while the editor starts. It shows the waiting
// pointer while it is up, plays its animation continuously and closes itself
// (pointer back to normal, window freed) when it loses activation to the
// main window or is clicked.
#pragma once

#include <QList>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace kestrel::app::chrome {

class TSplash : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 376;
  static constexpr int kHeight = 486;

  explicit TSplash(QWidget* parent = nullptr);
  ~TSplash() override;

  // Shows the window centred on the screen and paints it at once.
  void ShowAndPaint();
  // Whether the animation is running.
  bool Playing() const { return animation_timer_.isActive(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void NextFrame();
  void FocusWindowChanged(QWindow* window);
  void RestorePointer();

  QLabel* animation_ = nullptr;
  QList<QPixmap> frames_;
  int frame_ = 0;
  QTimer animation_timer_;
  bool pointer_set_ = false;
  bool was_active_ = false;
};

}  // namespace kestrel::app::chrome
