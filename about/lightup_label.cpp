#include "about/lightup_label.h"

#include <QMouseEvent>

namespace kestrel::about {

TLightupLabel::TLightupLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  // The caption is an address, never markup or a mnemonic.
  setTextFormat(Qt::PlainText);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setCursor(Qt::PointingHandCursor);
  SetTextColour(kRestColour);
}

QColor TLightupLabel::TextColour() const { return palette().color(QPalette::WindowText); }

void TLightupLabel::SetTextColour(const QColor& colour) {
  QPalette lit = palette();
  lit.setColor(QPalette::WindowText, colour);
  setPalette(lit);
}

void TLightupLabel::enterEvent(QEnterEvent* event) {
  SetTextColour(kLitColour);
  QLabel::enterEvent(event);
}

void TLightupLabel::leaveEvent(QEvent* event) {
  SetTextColour(kRestColour);
  QLabel::leaveEvent(event);
}

// A link hidden under the pointer gets no leave event; shown again it must
// not stay lit.
void TLightupLabel::hideEvent(QHideEvent* event) {
  SetTextColour(kRestColour);
  pressed_ = false;
  QLabel::hideEvent(event);
}

void TLightupLabel::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QLabel::mousePressEvent(event);
}

// A press that is dragged off the link and released elsewhere is no click.
void TLightupLabel::mouseReleaseEvent(QMouseEvent* event) {
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) emit Clicked();
}

}  // namespace kestrel::about
