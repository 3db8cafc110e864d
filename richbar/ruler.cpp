/*
 * Draws a ruler strip with indent handles and turns left-button drags into new positions. The
 * setters and the mouse moves all end in Place, which asks Allowed about the three positions
 * together and stores and repaints only when they pass. A press picks the handle through HandleAt,
 * moves snap and place it, and the release ends the drag and emits OnIndentChange if some move was
 * accepted. Drawing and hit testing use the same shape constants, so a shape changed there stays
 * grabbable where it is painted.
 */
#include "richbar/ruler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>

namespace kestrel::richbar {
namespace {

// Handle shapes, in pixels relative to the handle's position and the top edge.
constexpr int kHalfWidth = 4;
constexpr int kFirstTipY = 7;      // the first-line triangle hangs from y 0 to here
constexpr int kStandingTipY = 11;  // the left and right triangles stand from y 17 up to here
constexpr int kStandingBaseY = 17;
constexpr int kBoxTop = 18;
constexpr int kBoxHeight = 6;
// The white band of the text area, with its tick marks.
constexpr int kBandTop = 6;
constexpr int kBandBottom = 18;

// Rounds to the nearest multiple, halves away from zero: 47 gives 50, 3 gives 0 and -5 gives -10.
// Dividing as integers would truncate instead.
int Snapped(int position) {
  return static_cast<int>(std::lround(position / static_cast<double>(TRuler::kSnap))) * TRuler::kSnap;
}

// Spans position - 5 to position + 5, one pixel more on each side than the drawn shape.
QRect HitRect(int position, int top, int height) {
  return QRect(position - kHalfWidth - 1, top, 2 * kHalfWidth + 3, height);
}

}  // namespace

TRuler::TRuler(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(kHeight);
}

QSize TRuler::sizeHint() const { return QSize(indent_right_ + 20, kHeight); }

// With a width of 700 the largest position is 695. The distance is strict: a gap of 51 passes, a
// gap of 50 does not.
bool TRuler::Allowed(int first, int left, int right) const {
  const int lowest = std::min({first, left, right});
  if (lowest < 0) return false;
  // Before the ruler has a size of its own its width says nothing yet.
  if (testAttribute(Qt::WA_Resized) && std::max({first, left, right}) >= width() - 4) return false;
  return right - std::max(first, left) > kMinIndentDistance;
}

// All or nothing: a refused call leaves the three positions as they were. It emits no signal, so
// positions set from code are not reported as drags.
bool TRuler::Place(int first, int left, int right) {
  if (!Allowed(first, left, right)) return false;
  indent_first_ = first;
  indent_left_ = left;
  indent_right_ = right;
  update();
  return true;
}

void TRuler::SetIndentFirst(int position) { Place(position, indent_left_, indent_right_); }
void TRuler::SetIndentLeft(int position) { Place(indent_first_, position, indent_right_); }
void TRuler::SetIndentRight(int position) { Place(indent_first_, indent_left_, position); }

// The joint attempt comes first because a valid set can be refused step by step against the old
// right handle. In the fallback from {2, 2, 659}, asking for 100, 700, 500 ends at {100, 2, 500},
// since only the 700 is refused.
void TRuler::SetIndents(int first, int left, int right) {
  if (Place(first, left, right)) return;
  SetIndentFirst(first);
  SetIndentLeft(left);
  SetIndentRight(right);
}

void TRuler::SetMarginLeft(int pixels) {
  if (pixels < 0) return;
  margin_left_ = pixels;
  update();
}

void TRuler::SetMarginRight(int pixels) {
  if (pixels < 0) return;
  margin_right_ = pixels;
  update();
}

int TRuler::Position(TIndentKind kind) const {
  switch (kind) {
    case TIndentKind::kFirst:
      return indent_first_;
    case TIndentKind::kRight:
      return indent_right_;
    case TIndentKind::kLeft:
    case TIndentKind::kBoth:
      break;
  }
  return indent_left_;
}

// The areas never overlap: the first-line one takes y 0 to 7, the left one 10 to 17, the box 18 to
// 24, and the right one lies over 50 pixels away. `kind` is written only when the result is true.
bool TRuler::HandleAt(const QPoint& point, TIndentKind& kind) const {
  const struct {
    TIndentKind kind;
    QRect rect;
  } handles[] = {
      {TIndentKind::kBoth, HitRect(indent_left_, kBoxTop, kBoxHeight + 1)},
      {TIndentKind::kLeft, HitRect(indent_left_, kStandingTipY - 1, kStandingBaseY - kStandingTipY + 2)},
      {TIndentKind::kFirst, HitRect(indent_first_, 0, kFirstTipY + 1)},
      {TIndentKind::kRight, HitRect(indent_right_, kStandingTipY - 1, kHeight - kStandingTipY + 1)},
  };
  for (const auto& handle : handles) {
    if (handle.rect.contains(point)) {
      kind = handle.kind;
      return true;
    }
  }
  return false;
}

void TRuler::mousePressEvent(QMouseEvent* event) {
  TIndentKind kind;
  const QPoint point = event->position().toPoint();
  // HandleAt must stay last, as `kind` is set only once it succeeds. Other presses go to the base
  // class, which lets the parent have them.
  if (event->button() != Qt::LeftButton || dragging_ || !HandleAt(point, kind)) {
    QWidget::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  drag_kind_ = kind;
  // Keeps the handle from jumping to the pointer: a handle at 2 grabbed at 4 gives -2, so a move
  // to 49 aims at 47 and snaps to 50.
  grab_offset_ = Position(kind) - point.x();
  moved_ = false;
}

void TRuler::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const int target = Snapped(static_cast<int>(event->position().x()) + grab_offset_);
  bool placed = false;
  switch (drag_kind_) {
    case TIndentKind::kFirst:
      placed = target != indent_first_ && Place(target, indent_left_, indent_right_);
      break;
    case TIndentKind::kLeft:
      placed = target != indent_left_ && Place(indent_first_, target, indent_right_);
      break;
    case TIndentKind::kRight:
      placed = target != indent_right_ && Place(indent_first_, indent_left_, target);
      break;
    case TIndentKind::kBoth:
      // The first-line handle keeps its distance to the left handle.
      placed =
          target != indent_left_ && Place(indent_first_ + (target - indent_left_), target, indent_right_);
      break;
  }
  // Stays true once set, so a handle dragged away and back again still counts as moved.
  moved_ = moved_ || placed;
}

void TRuler::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  dragging_ = false;
  // A click on a handle that did not move it is no indent change.
  if (moved_) emit OnIndentChange(this, drag_kind_);
}

void TRuler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The handles are not moved here; listeners that depend on the width have to set them again.
  emit ClientWidthChanged();
}

void TRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colours = palette();
  painter.fillRect(rect(), colours.window());
  const int text_right = width() - margin_right_;
  const QRect band(margin_left_, kBandTop, std::max(0, text_right - margin_left_), kBandBottom - kBandTop);
  painter.fillRect(band, colours.base());
  painter.setPen(colours.color(QPalette::Mid));
  // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, hence the -1
  // to stay on the band.
  painter.drawRect(band.adjusted(0, 0, -1, -1));
  painter.setPen(colours.color(QPalette::Text));
  // Ticks count from the left margin, not from the ruler's edge. Every fifth one, 50 pixels apart,
  // is long: y 9 to 15 against 11 to 12 for the others.
  for (int x = margin_left_ + kSnap, step = 1; x < text_right; x += kSnap, ++step) {
    const int length = step % 5 == 0 ? 6 : 2;
    const int middle = (kBandTop + kBandBottom) / 2;
    painter.drawLine(x, middle - length / 2, x, middle + length / 2 - (length == 2 ? 1 : 0));
  }

  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(colours.color(QPalette::Text));
  painter.setBrush(colours.color(QPalette::Mid));
  auto standing = [&](int x) {
    painter.drawPolygon(QPolygon({QPoint(x, kStandingTipY), QPoint(x + kHalfWidth, kStandingBaseY),
                                  QPoint(x - kHalfWidth, kStandingBaseY)}));
  };
  painter.drawPolygon(QPolygon({QPoint(indent_first_ - kHalfWidth, 0), QPoint(indent_first_ + kHalfWidth, 0),
                                QPoint(indent_first_, kFirstTipY)}));
  standing(indent_left_);
  painter.drawRect(indent_left_ - kHalfWidth, kBoxTop, 2 * kHalfWidth, kBoxHeight - 1);
  standing(indent_right_);
}

}  // namespace kestrel::richbar
