/*
 * Draws the building blocks of the small pictures, such as sheets, folders, badges, arrows and
 * letters, fitted to a box or to points the caller gives. Paint makes a transparent square image
 * and lends its painter to a callback, which calls the shape functions; what is drawn later covers
 * what came before. Outlined box shapes first pull their box in by half a pixel with Edge, and
 * many parts are filled and outlined by Shape. The functions leave the painter's pen and brush
 * changed, so a caller that draws directly must set its own first.
 */
#include "resources/glyph_shapes.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <algorithm>

#include "resources/palette.h"

namespace kestrel::resources::glyphs {
namespace {

// The outline of a box of whole pixels runs through the middle of its edge
// pixels.
QRectF Edge(const QRectF& box) { return box.adjusted(0.5, 0.5, -0.5, -0.5); }

QPen InkPen(qreal width = 1.0) {
  QPen pen{QColor(palette::kInk), width};
  // Qt's default join is a bevel, which would clip the corners of these thin outlines.
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

}  // namespace

QImage Paint(int size, const std::function<void(QPainter&)>& paint) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  // The painter has to let go of the image before the image is returned.
  painter.end();
  return image;
}

// The gradient runs from top to bottom of the path's own bounds, so parts of one picture are
// shaded separately. Passing the same colour twice gives a flat fill.
void Shape(QPainter& painter, const QPainterPath& path, QColor light, QColor dark) {
  const QRectF bounds = path.boundingRect();
  QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
  gradient.setColorAt(0, light);
  gradient.setColorAt(1, dark);
  painter.setPen(InkPen());
  painter.setBrush(gradient);
  painter.drawPath(path);
}

void Page(QPainter& painter, const QRectF& box, bool with_lines) {
  const QRectF e = Edge(box);
  // Rounding keeps the fold's lines on the same half-pixel grid as the edges: a box of 10 by 12
  // has edges of 9 by 11, and 9 * 0.3 = 2.7 becomes 3.
  const qreal fold = std::round(std::min(e.width(), e.height()) * 0.3);
  QPainterPath sheet;
  sheet.moveTo(e.left(), e.top());
  sheet.lineTo(e.right() - fold, e.top());
  sheet.lineTo(e.right(), e.top() + fold);
  sheet.lineTo(e.right(), e.bottom());
  sheet.lineTo(e.left(), e.bottom());
  sheet.closeSubpath();
  Shape(painter, sheet, QColor(palette::kPaper), QColor(palette::kPaperShade).lighter(104));
  QPainterPath corner;
  corner.moveTo(e.right() - fold, e.top());
  corner.lineTo(e.right() - fold, e.top() + fold);
  // The path stays open: the fill closes it along the diagonal, which the sheet's outline has
  // already drawn.
  corner.lineTo(e.right(), e.top() + fold);
  Shape(painter, corner, QColor(palette::kPaperShade), QColor(palette::kPaperShade));
  if (!with_lines) return;
  const QRectF lines(box.left() + 2, box.top() + fold + 2, box.width() - 4, box.height() - fold - 4);
  // One line for two units of height. A box of 10 by 12 leaves 12 - 3 - 4 = 5, so two lines; in a
  // very small box the count falls to 0 or below and TextLines draws nothing.
  TextLines(painter, lines, static_cast<int>(lines.height() / 2), Qt::AlignLeft, QColor(palette::kLine));
}

void Folder(QPainter& painter, const QRectF& box, bool open) {
  const QRectF e = Edge(box);
  const qreal tab = std::round(e.width() * 0.38);
  QPainterPath back;
  back.moveTo(e.left(), e.top());
  back.lineTo(e.left() + tab, e.top());
  back.lineTo(e.left() + tab + 2, e.top() + 2);
  back.lineTo(e.right(), e.top() + 2);
  back.lineTo(e.right(), e.bottom());
  back.lineTo(e.left(), e.bottom());
  back.closeSubpath();
  const QColor amber(palette::kAmber);
  if (!open) {
    Shape(painter, back, amber.lighter(125), amber);
    painter.setPen(QPen(amber.lighter(140), 1));
    painter.drawLine(QPointF(e.left() + 1, e.top() + 3), QPointF(e.right() - 1, e.top() + 3));
    return;
  }
  // Open, the back is flat and dark, to look like the inside behind the lighter flap.
  Shape(painter, back, QColor(palette::kAmberDark), QColor(palette::kAmberDark));
  QPainterPath flap;
  // For a box 12 high this is round(11 * 0.42) = 5 below the top edge. The flap's upper corners
  // lie further right than its lower ones, so it seems to lean forward.
  const qreal flap_top = e.top() + std::round(e.height() * 0.42);
  flap.moveTo(e.left() + 3, flap_top);
  flap.lineTo(e.right() + 0.5, flap_top);
  flap.lineTo(e.right() - 2, e.bottom());
  flap.lineTo(e.left(), e.bottom());
  flap.closeSubpath();
  Shape(painter, flap, amber.lighter(130), amber);
}

void Book(QPainter& painter, const QRectF& box, QColor cover) {
  const QRectF e = Edge(box);
  QPainterPath pages;
  // The block of pages is drawn first; the cover then hides all but a strip of 2 at the bottom and
  // 1 at the right.
  pages.addRect(QRectF(QPointF(e.left() + 2, e.bottom() - 3), e.bottomRight()));
  Shape(painter, pages, QColor(palette::kPaper), QColor(palette::kPaperShade));
  QPainterPath front;
  front.addRect(QRectF(e.topLeft(), QPointF(e.right() - 1, e.bottom() - 2)));
  Shape(painter, front, cover.lighter(135), cover);
  painter.setPen(QPen(cover.darker(150), 1));
  painter.drawLine(QPointF(e.left() + 2, e.top() + 1), QPointF(e.left() + 2, e.bottom() - 3));
  painter.setPen(QPen(QColor(palette::kPaper), 1));
  painter.drawLine(QPointF(e.left() + 4, e.top() + 3), QPointF(e.right() - 3, e.top() + 3));
}

void OpenBook(QPainter& painter, const QRectF& box) {
  const QRectF e = Edge(box);
  const qreal mid = e.center().x();
  // `outer` is the left or the right edge. The curves bend at the midpoint between it and the
  // spine, so one formula gives both mirrored pages; `drop` moves the whole page down.
  auto page = [&](qreal outer, qreal drop) {
    QPainterPath path;
    path.moveTo(mid, e.top() + 2 + drop);
    path.quadTo((mid + outer) / 2, e.top() + drop - 0.5, outer, e.top() + 1 + drop);
    path.lineTo(outer, e.bottom() - 2 + drop);
    path.quadTo((mid + outer) / 2, e.bottom() - 3.5 + drop, mid, e.bottom() - 1 + drop);
    path.closeSubpath();
    return path;
  };
  const QColor sky(palette::kSky);
  // The cover is the same pair of pages one unit lower, drawn first so that only a rim shows below
  // the paper.
  Shape(painter, page(e.left(), 1), sky, sky);
  Shape(painter, page(e.right(), 1), sky, sky);
  Shape(painter, page(e.left(), 0), QColor(palette::kPaper), QColor(palette::kPaperShade));
  Shape(painter, page(e.right(), 0), QColor(palette::kPaper), QColor(palette::kPaperShade));
  painter.setPen(QPen(QColor(palette::kLine), 1));
  // The lines slope half a unit towards the spine. In a box too low for them the loop does not
  // run.
  for (qreal y = e.top() + 4; y < e.bottom() - 3; y += 2) {
    painter.drawLine(QPointF(e.left() + 2, y), QPointF(mid - 2, y + 0.5));
    painter.drawLine(QPointF(mid + 2, y + 0.5), QPointF(e.right() - 2, y));
  }
}

void Disk(QPainter& painter, const QRectF& box) {
  const QRectF e = Edge(box);
  QPainterPath body;
  body.moveTo(e.left(), e.top());
  body.lineTo(e.right() - 2, e.top());
  body.lineTo(e.right(), e.top() + 2);
  body.lineTo(e.right(), e.bottom());
  body.lineTo(e.left(), e.bottom());
  body.closeSubpath();
  Shape(painter, body, QColor(palette::kSkyLight), QColor(palette::kSky));
  // The heights of shutter and label come from the width too, so the box should be square. At 14
  // by 14, w is 13: the shutter is 7 by 4 and the label starts 7 below the top.
  const qreal w = e.width();
  QPainterPath shutter;
  shutter.addRect(
      QRectF(e.left() + std::round(w * 0.25), e.top(), std::round(w * 0.5), std::round(w * 0.33)));
  Shape(painter, shutter, QColor(palette::kStoneLight), QColor(palette::kStone));
  QPainterPath label;
  label.addRect(QRectF(e.left() + 2, e.top() + std::round(w * 0.52), w - 4,
                       e.bottom() - e.top() - std::round(w * 0.52)));
  Shape(painter, label, QColor(palette::kPaper), QColor(palette::kPaperShade));
}

void Printer(QPainter& painter, const QRectF& box) {
  const QRectF e = Edge(box);
  const qreal w = e.width();
  const qreal h = e.height();
  QPainterPath sheet_in;
  // The sheet reaches to 0.4 of the height and the body starts at about 0.35, so the body, drawn
  // next, hides its lower end.
  sheet_in.addRect(QRectF(e.left() + 3, e.top(), w - 6, h * 0.4));
  Shape(painter, sheet_in, QColor(palette::kPaper), QColor(palette::kPaper));
  QPainterPath body;
  body.addRoundedRect(QRectF(e.left(), e.top() + std::round(h * 0.35), w, std::round(h * 0.42)), 1.5, 1.5);
  Shape(painter, body, QColor(palette::kStoneLight), QColor(palette::kStone));
  QPainterPath sheet_out;
  // Start and height add up to h, so the sheet ends on the box's lower edge whatever the rounding
  // did.
  sheet_out.addRect(QRectF(e.left() + 3, e.top() + std::round(h * 0.62), w - 6, h - std::round(h * 0.62)));
  Shape(painter, sheet_out, QColor(palette::kPaper), QColor(palette::kPaperShade));
  painter.setPen(QPen(QColor(palette::kLine), 1));
  painter.drawLine(QPointF(e.left() + 5, e.bottom() - 2), QPointF(e.right() - 5, e.bottom() - 2));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(palette::kLeaf));
  painter.drawRect(QRectF(e.right() - 3, e.top() + std::round(h * 0.35) + 1.5, 1.5, 1.5));
}

void Scissors(QPainter& painter, const QRectF& box) {
  const QRectF e = Edge(box);
  const qreal r = e.width() * 0.17;
  const QPointF left_loop(e.left() + r + 0.5, e.bottom() - r - 0.5);
  const QPointF right_loop(e.right() - r - 0.5, e.bottom() - r - 0.5);
  const QPointF pivot(e.center().x(), e.top() + e.height() * 0.45);
  QPen blade(QColor(palette::kInk), 1.6);
  blade.setCapStyle(Qt::RoundCap);
  painter.setPen(blade);
  // The offset (0.6 r, -0.8 r) has length r, so the blade starts on the loop's circle and leaves
  // its inside empty. Each blade runs to the opposite upper side, which makes them cross.
  painter.drawLine(left_loop + QPointF(r * 0.6, -r * 0.8), QPointF(e.right() - e.width() * 0.28, e.top()));
  painter.drawLine(right_loop + QPointF(-r * 0.6, -r * 0.8), QPointF(e.left() + e.width() * 0.28, e.top()));
  painter.setPen(QPen(QColor(palette::kRed), 1.6));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(left_loop, r, r);
  painter.drawEllipse(right_loop, r, r);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(palette::kStone));
  painter.drawEllipse(pivot, 1, 1);
}

void Clipboard(QPainter& painter, const QRectF& box) {
  const QRectF e = Edge(box);
  QPainterPath board;
  // The board starts one unit below the top, so the clip, drawn last, stands out above it.
  board.addRoundedRect(QRectF(e.left(), e.top() + 1, e.width(), e.height() - 1), 1.5, 1.5);
  Shape(painter, board, QColor(palette::kRustLight), QColor(palette::kRust));
  QPainterPath sheet;
  sheet.addRect(QRectF(e.left() + 2, e.top() + 3, e.width() - 4, e.height() - 4));
  Shape(painter, sheet, QColor(palette::kPaper), QColor(palette::kPaper));
  QPainterPath clip;
  clip.addRoundedRect(QRectF(e.center().x() - e.width() * 0.25, e.top(), e.width() * 0.5, 3), 1, 1);
  Shape(painter, clip, QColor(palette::kStoneLight), QColor(palette::kStone));
}

void Envelope(QPainter& painter, const QRectF& box) {
  const QRectF e = Edge(box);
  QPainterPath body;
  body.addRect(e);
  Shape(painter, body, QColor(palette::kPaper), QColor(palette::kPaperShade));
  QPainterPath flap;
  flap.moveTo(e.topLeft());
  flap.lineTo(e.center().x(), e.top() + e.height() * 0.6);
  flap.lineTo(e.topRight());
  painter.setPen(InkPen());
  // The flap is only a line: a brush would fill the open path and hide the shading of the body.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(flap);
}

void Gear(QPainter& painter, QPointF centre, qreal radius) {
  QPolygonF teeth;
  const int kTeeth = 8;
  // Sixteen steps alternate between the full radius and 0.7 of it. The steps are pi / 8 apart,
  // about 0.39, and each spans 0.4 radians, so tips and gaps get flat ends and the sides run
  // almost towards the centre.
  for (int i = 0; i < kTeeth * 2; ++i) {
    const qreal angle = M_PI * i / kTeeth;
    const qreal r = i % 2 == 0 ? radius : radius * 0.7;
    teeth << centre + QPointF(r * std::cos(angle - 0.2), r * std::sin(angle - 0.2))
          << centre + QPointF(r * std::cos(angle + 0.2), r * std::sin(angle + 0.2));
  }
  QPainterPath path;
  path.addPolygon(teeth);
  path.closeSubpath();
  // A second outline inside the first becomes a hole under QPainterPath's default odd-even fill.
  path.addEllipse(centre, radius * 0.3, radius * 0.3);
  Shape(painter, path, QColor(palette::kStoneLight), QColor(palette::kStone));
}

void Pencil(QPainter& painter, QPointF tip, QPointF end) {
  QPen wood(QColor(palette::kGold), 3);
  wood.setCapStyle(Qt::FlatCap);
  painter.setPen(wood);
  // The wood takes the upper 0.7 of the length, the lead the rest. From (9, 15) to (15.5, 8.5)
  // they meet at (10.95, 13.05).
  painter.drawLine(tip + (end - tip) * 0.3, end);
  QPen lead(QColor(palette::kInk), 1.5);
  lead.setCapStyle(Qt::RoundCap);
  painter.setPen(lead);
  painter.drawLine(tip, tip + (end - tip) * 0.3);
}

void Arrow(QPainter& painter, QPointF from, QPointF to, QColor colour, qreal width) {
  const QPointF delta = to - from;
  const qreal length = std::hypot(delta.x(), delta.y());
  // Without a length there is no direction, and the division below would be by zero.
  if (length <= 0) return;
  const QPointF along = delta / length;
  const QPointF across(-along.y(), along.x());
  // The head takes at most 0.6 of the arrow, so a short one keeps some shaft. With width 2 and
  // length 8.5 it is min(5.1, 4.3) = 4.3 long and 3.25 to each side.
  const qreal head_length = std::min(length * 0.6, width * 1.4 + 1.5);
  const qreal head_half = width * 1.25 + 0.75;
  const QPointF base = to - along * head_length;
  QPolygonF shape;
  // The outline goes up one side to the tip and back down the other, so its seven points must stay
  // in this order.
  shape << from + across * (width / 2) << base + across * (width / 2) << base + across * head_half << to
        << base - across * head_half << base - across * (width / 2) << from - across * (width / 2);
  painter.setPen(QPen(colour.darker(150), 1));
  painter.setBrush(colour);
  painter.drawPolygon(shape);
}

void UndoArrow(QPainter& painter, const QRectF& box, QColor colour) {
  const QRectF e = Edge(box);
  // The inset of 3 at the left leaves room for half of the arrow head, which is 6 wide and centred
  // on the bend's left end.
  const QRectF bend(e.left() + 3, e.top() + 2, e.width() - 4, e.height() * 0.75);
  QPainterPath path;
  path.moveTo(e.right() - 3, e.bottom());
  // The bend's right end is also e.right() - 1, so the arc starts here without an extra joining
  // line. It then runs counterclockwise over the top to the left end, where the head points down.
  path.lineTo(e.right() - 1, bend.center().y());
  path.arcTo(bend, 0, 180);
  QPen pen(colour, 2.2);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  const QPointF end(bend.left(), bend.center().y());
  QPolygonF head;
  head << end + QPointF(-3, -1) << end + QPointF(3, -1) << end + QPointF(0, 3.5);
  painter.setPen(QPen(colour, 1));
  painter.setBrush(colour);
  painter.drawPolygon(head);
}

void PlusBadge(QPainter& painter, QPointF centre, qreal radius, QColor colour) {
  QPainterPath disc;
  disc.addEllipse(centre, radius, radius);
  painter.setPen(QPen(colour.darker(160), 1));
  painter.setBrush(colour);
  painter.drawPath(disc);
  // The strokes do not get thinner than 1.5: radius 5 gives 2.25, and below about 3.3 the minimum
  // holds.
  QPen cross(Qt::white, std::max(1.5, radius * 0.45));
  cross.setCapStyle(Qt::FlatCap);
  painter.setPen(cross);
  const qreal arm = radius * 0.62;
  painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
  painter.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
}

void MinusBadge(QPainter& painter, QPointF centre, qreal radius, QColor colour) {
  painter.setPen(QPen(colour.darker(160), 1));
  painter.setBrush(colour);
  painter.drawEllipse(centre, radius, radius);
  // Stroke and arm use the same factors as PlusBadge, so the two signs match at equal radius;
  // change them together.
  QPen bar(Qt::white, std::max(1.5, radius * 0.45));
  bar.setCapStyle(Qt::FlatCap);
  painter.setPen(bar);
  const qreal arm = radius * 0.62;
  painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
}

void SignBadge(QPainter& painter, const QRectF& box, QColor colour, const QString& sign) {
  const QRectF e = Edge(box);
  // The light centre lies up and to the left of the middle, which makes the disc look domed.
  QRadialGradient shine(e.center() - QPointF(e.width() * 0.2, e.height() * 0.25), e.width() * 0.75);
  shine.setColorAt(0, colour.lighter(150));
  shine.setColorAt(1, colour);
  painter.setPen(QPen(colour.darker(160), 1));
  painter.setBrush(shine);
  painter.drawEllipse(e);
  // For a box of 16 this is 15 * 0.24 = 3.6 a side, which leaves 7.8 for the sign.
  const qreal inset = e.width() * 0.24;
  Letter(painter, e.adjusted(inset, inset, -inset, -inset), sign, Qt::white, false);
}

void Letter(QPainter& painter, const QRectF& box, const QString& text, QColor colour, bool italic) {
  // An upright sans letter reads best at 16 pixels; a slanted one needs the
  // serifs to stay wider than a stroke.
  QFont font(italic ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"));
  font.setBold(true);
  font.setItalic(italic);
  // The size only sets how finely the outline is made; the letter is scaled to the box afterwards.
  font.setPixelSize(100);
  QPainterPath path;
  path.addText(0, 0, font, text);
  const QRectF bounds = path.boundingRect();
  // Empty text or a blank has no outline, and the scale would divide by zero.
  if (bounds.isEmpty()) return;
  // The smaller factor keeps the letter's proportions: an outline of 50 by 73 in a box of 10 by 12
  // gets min(0.2, 0.164).
  const qreal scale = std::min(box.width() / bounds.width(), box.height() / bounds.height());
  QTransform place;
  place.translate(box.center().x(), box.center().y());
  place.scale(scale, scale);
  // The steps act on the points in reverse: the outline's centre goes to the origin, is scaled
  // there and then moved to the box's centre. So the letter is centred by its visible shape, not
  // by its baseline.
  place.translate(-bounds.center().x(), -bounds.center().y());
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawPath(place.map(path));
}

void TextLines(QPainter& painter, const QRectF& box, int count, Qt::Alignment align, QColor colour) {
  static constexpr qreal kWidths[] = {1.0, 0.7, 0.9, 0.55, 0.8, 0.65};
  if (count <= 0) return;
  const qreal step = box.height() / count;
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  for (int i = 0; i < count; ++i) {
    // The widths repeat after six lines, for a ragged edge. In a box 14 wide they are 14, 10, 13,
    // 8, 11 and 9.
    const qreal width = std::round(box.width() * kWidths[i % std::size(kWidths)]);
    qreal x = box.left();
    if (align & Qt::AlignHCenter) x = box.left() + std::round((box.width() - width) / 2);
    if (align & Qt::AlignRight) x = box.right() - width;
    // Rounding the top puts the one-unit line on a whole pixel row, so that antialiasing does not
    // smear it over two.
    painter.drawRect(QRectF(x, std::round(box.top() + i * step), width, 1));
  }
}

}  // namespace kestrel::resources::glyphs
