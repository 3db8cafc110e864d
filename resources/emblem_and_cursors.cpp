// The window icon's emblem and the tree's drag cursors.
#include <QPainterPath>
#include <QPolygonF>

#include "resources/glyph_shapes.h"
#include "resources/palette.h"
#include "resources/small_pictures.h"

namespace kestrel::resources {
namespace {

// The pointer ends near (13.5, 21.5), which leaves room at the lower right for the sign of the
// drag.
constexpr int kCursorSize = 32;

void Pointer(QPainter& p) {
  QPolygonF arrow;
  arrow << QPointF(1.5, 1.5) << QPointF(1.5, 18.5) << QPointF(5.5, 14.5) << QPointF(8.5, 21.5)
        << QPointF(11, 20.5) << QPointF(8, 13.5) << QPointF(13.5, 13.5);
  p.setPen(QPen(QColor(palette::kInk), 1));
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
}

}  // namespace

QImage PaintEmblem(int size) {
  return glyphs::Paint(size, [&](QPainter& p) {
    // A qreal, so that s / 32 and s / 24 below are not integer divisions and match the type of 1.0
    // in std::max.
    const qreal s = size;
    const QRectF tile(s * 0.03, s * 0.03, s * 0.94, s * 0.94);
    QLinearGradient warm(tile.topLeft(), tile.bottomRight());
    warm.setColorAt(0, QColor(palette::kRustLight));
    warm.setColorAt(1, QColor(palette::kRust).darker(115));
    // The outline is 2 wide at 64 pixels but does not go below 1: at 16 pixels s / 32 would give
    // 0.5.
    p.setPen(QPen(QColor(palette::kRust).darker(160), std::max(1.0, s / 32)));
    p.setBrush(warm);
    p.drawRoundedRect(tile, s * 0.2, s * 0.2);

    const QColor paper(palette::kPaper);
    QPen limb(paper, s * 0.13);
    limb.setCapStyle(Qt::RoundCap);
    p.setPen(limb);
    const QPointF root(s * 0.32, s * 0.2);
    const QPointF foot(s * 0.32, s * 0.8);
    const QPointF fork(s * 0.36, s * 0.55);
    const QPointF upper(s * 0.7, s * 0.27);
    const QPointF lower(s * 0.72, s * 0.78);
    p.drawLine(root, foot);
    p.drawLine(fork, upper);
    // The painter keeps its own copy of the pen, so the new width counts only after the next
    // setPen.
    limb.setWidthF(s * 0.11);
    p.setPen(limb);
    p.drawLine(QPointF(s * 0.47, s * 0.46), lower);

    const qreal r = s * 0.1;
    p.setPen(QPen(paper, std::max(1.0, s / 24)));
    p.setBrush(QColor(palette::kSky));
    // The discs come after the limbs to cover their round ends.
    p.drawEllipse(upper, r, r);
    p.setBrush(QColor(palette::kLeaf));
    p.drawEllipse(lower, r, r);
  });
}

QImage PaintDragCursor(TDragKind kind) {
  return glyphs::Paint(kCursorSize, [&](QPainter& p) {
    Pointer(p);
    if (kind == TDragKind::kRefused) {
      const QPointF centre(21, 21);
      QPen ring(QColor(palette::kRed), 3);
      // A white ring of 5 under the red one of 3 leaves a rim of 1 on both sides, so the sign
      // shows on dark and on red ground.
      p.setPen(QPen(Qt::white, 5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(centre, 7, 7);
      p.setPen(ring);
      p.drawEllipse(centre, 7, 7);
      // The bar's ends lie about 7.07 from the centre, on the ring of radius 7.
      p.drawLine(centre + QPointF(-5, 5), centre + QPointF(5, -5));
      return;
    }
    glyphs::Page(p, QRectF(13, 14, 11, 14), true);
    if (kind == TDragKind::kCopy) glyphs::PlusBadge(p, QPointF(25.5, 25.5), 5, QColor(palette::kLeaf));
  });
}

}  // namespace kestrel::resources
