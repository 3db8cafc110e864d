#include "app/chrome/caption_strip.h"

#include <QLinearGradient>
#include <QPainter>

namespace kestrel::app::chrome {

TCaptionStrip::TCaptionStrip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TCaptionStrip::sizeHint() const { return {200, fontMetrics().height() + 8}; }

void TCaptionStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(rect().topLeft(), rect().topRight());
  gradient.setColorAt(0, QColor(0, 0, 255));
  gradient.setColorAt(1, palette().color(QPalette::Button));
  painter.fillRect(rect(), gradient);
  painter.setPen(Qt::white);
  painter.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

}  // namespace kestrel::app::chrome
