#include "app/chrome/splash.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include "resources/pictures.h"

namespace kestrel::app::chrome {
namespace {

QLabel* TextLabel(const QString& text, const QFont& font, const QColor& colour, Qt::Alignment alignment,
                  QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAlignment(alignment);
  return label;
}

QLabel* PictureLabel(const QPixmap& picture, QSize size, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFixedSize(size);
  label->setAlignment(Qt::AlignCenter);
  label->setPixmap(picture);
  return label;
}

QFont SplashFont(const QString& family, int points, bool bold, bool italic) {
  QFont font(family, points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace

TSplash::TSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  // The program ends with the main window, whether or not the splash is up.
  setAttribute(Qt::WA_QuitOnClose, false);
  setObjectName(QStringLiteral("Splash"));
  setFixedSize(kWidth, kHeight);
  BuildLayout();
  frames_ = resources::SplashAnimationFrames();
  if (!frames_.isEmpty()) animation_->setPixmap(frames_.front());
  connect(&animation_timer_, &QTimer::timeout, this, &TSplash::NextFrame);
  animation_timer_.start(qMax(1, resources::SplashFrameMilliseconds()));
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TSplash::FocusWindowChanged);
}

TSplash::~TSplash() { RestorePointer(); }

void TSplash::BuildLayout() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("SplashPanel"));
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel->setLineWidth(3);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  outer->addWidget(panel);

  auto* column = new QVBoxLayout(panel);
  // Inside the 3-pixel bevel the top picture (364 pixels) just fits.
  column->setContentsMargins(3, 3, 3, 3);
  column->setSpacing(4);
  column->addWidget(PictureLabel(resources::SplashTopPicture(), {364, 173}, panel), 0, Qt::AlignHCenter);
  column->addWidget(TextLabel(QStringLiteral("Tarn Kestrel"),
                              SplashFont(QStringLiteral("Arial Black"), 28, true, true), Qt::blue,
                              Qt::AlignCenter, panel));
  column->addWidget(TextLabel(QStringLiteral("Editor  "),
                              SplashFont(QStringLiteral("Arial Black"), 16, true, true), Qt::red,
                              Qt::AlignCenter, panel));
  column->addWidget(PictureLabel(resources::SplashSecondPicture(), {200, 80}, panel), 0, Qt::AlignHCenter);
  animation_ = PictureLabel(QPixmap(), {130, 75}, panel);
  animation_->setObjectName(QStringLiteral("SplashAnimation"));
  column->addWidget(animation_, 0, Qt::AlignHCenter);
  column->addStretch();

  const QFont small = SplashFont(QStringLiteral("Arial"), 10, true, false);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(TextLabel(QStringLiteral("Version 0.5.2 beta"), small, Qt::blue, Qt::AlignLeft, panel));
  bottom->addStretch();
  bottom->addWidget(TextLabel(QStringLiteral("2000-03-21"), small, Qt::blue, Qt::AlignRight, panel));
  column->addLayout(bottom);
}

void TSplash::ShowAndPaint() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - QPoint(kWidth / 2, kHeight / 2));
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  pointer_set_ = true;
  show();
  raise();
  activateWindow();
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplash::NextFrame() {
  if (frames_.size() < 2) return;
  frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
  animation_->setPixmap(frames_[frame_]);
}

void TSplash::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  close();
}

void TSplash::closeEvent(QCloseEvent* event) {
  animation_timer_.stop();
  RestorePointer();
  QWidget::closeEvent(event);
}

void TSplash::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) {
    was_active_ = true;
  } else if (was_active_) {
    close();
  }
}

// The window manager may never activate a splash window; another window of
// ours taking the focus means the same as losing activation.
void TSplash::FocusWindowChanged(QWindow* window) {
  if (window != nullptr && window != windowHandle() && isVisible()) close();
}

void TSplash::RestorePointer() {
  if (!pointer_set_) return;
  pointer_set_ = false;
  QApplication::restoreOverrideCursor();
}

}  // namespace kestrel::app::chrome
