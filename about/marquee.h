// TMarquee: a panel whose lines of text scroll upward like film credits, once
// per start, and then rest as a plain panel.
//
// On start every line is drawn into an off-screen picture as tall as
// (lines x line height) + 2 x panel height, line i centred at
// panel height + i x line height, so the text enters from below the panel.
// Every tick moves the view of the picture 3 pixels down, until the last line
// has left the top of the panel.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QStringList>

class QTimer;

namespace kestrel::about {

class TMarquee : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kTickMilliseconds = 50;
  static constexpr int kStepPixels = 3;

  explicit TMarquee(QWidget* parent = nullptr);

  // The lines shown; an ampersand marks an accelerator as in a menu caption,
  // so "&&" shows one "&". Takes effect at the next start.
  void SetLines(const QStringList& lines);
  const QStringList& Lines() const { return lines_; }

  // Draws the picture and starts scrolling from offset 0. Does nothing while
  // it is running, when there are no lines or when no picture that tall can
  // be made.
  void Start();
  bool IsRunning() const;
  // How far the view has moved down the picture, in pixels.
  int Offset() const { return offset_; }
  // The font's character height plus its internal leading.
  int LineHeight() const;
  // The picture being scrolled; null while the panel rests.
  const QPixmap& Picture() const { return picture_; }

  // One step of the scroll timer: moves on, or stops after the end.
  void Tick();

 signals:
  // The last line has left the panel; the panel rests again.
  void Done();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Stop();

  QStringList lines_;
  QTimer* timer_;
  QPixmap picture_;
  int text_height_ = 0;  // of the lines being scrolled, fixed at the start
  int offset_ = 0;
};

}  // namespace kestrel::about
