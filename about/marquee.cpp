#include "about/marquee.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

namespace kestrel::about {

TMarquee::TMarquee(QWidget* parent) : QFrame(parent), timer_(new QTimer(this)) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAutoFillBackground(true);
  QPalette blue_text = palette();
  blue_text.setColor(QPalette::WindowText, Qt::blue);
  setPalette(blue_text);
  timer_->setObjectName(QStringLiteral("MarqueeTimer"));
  timer_->setInterval(kTickMilliseconds);
  connect(timer_, &QTimer::timeout, this, &TMarquee::Tick);
}

void TMarquee::SetLines(const QStringList& lines) { lines_ = lines; }

bool TMarquee::IsRunning() const { return timer_->isActive(); }

// Lines follow each other without external leading, as the panel's own text
// lines do.
int TMarquee::LineHeight() const {
  const QFontMetrics metrics(font());
  return metrics.ascent() + metrics.descent();
}

void TMarquee::Start() {
  if (IsRunning() || lines_.isEmpty()) return;
  const int line_height = LineHeight();
  text_height_ = static_cast<int>(lines_.size()) * line_height;
  const int width = std::max(1, contentsRect().width());
  const qreal ratio = devicePixelRatioF();
  picture_ = QPixmap(QSize(width, text_height_ + 2 * height()) * ratio);
  // A list too long for one picture is not scrolled at all.
  if (picture_.isNull()) return;
  picture_.setDevicePixelRatio(ratio);
  picture_.fill(palette().color(backgroundRole()));
  QPainter painter(&picture_);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const QRect line(0, height() + static_cast<int>(i) * line_height, width, line_height);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic, lines_[i]);
  }
  painter.end();
  offset_ = 0;
  timer_->start();
  update();
}

void TMarquee::Tick() {
  if (!IsRunning()) return;
  if (height() + text_height_ - kStepPixels >= offset_) {
    offset_ += kStepPixels;
    update();
  } else {
    Stop();
  }
}

// The panel is at rest before Done is raised, so that a handler of Done may
// start it again.
void TMarquee::Stop() {
  timer_->stop();
  picture_ = QPixmap();
  update();
  emit Done();
}

void TMarquee::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (picture_.isNull()) return;
  const QRect inside = contentsRect();
  const qreal ratio = picture_.devicePixelRatio();
  QPainter painter(this);
  painter.drawPixmap(QRectF(inside), picture_,
                     QRectF(0, offset_ * ratio, inside.width() * ratio, inside.height() * ratio));
}

}  // namespace kestrel::about
