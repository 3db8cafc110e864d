// The 24 status pictures of the tree (PatternImages). A node's status code is
// its picture number: 0 is shown for the selected node, 1 "filled", 2 "empty",
// 17 "new"; the tree toolbar borrows the rest for its buttons (8 delete,
// 10 add item, 11 expand, 12 collapse, 13 add child, 14 add sub-folder,
// 15 import, 16 export, 22 promote, 23 demote).
#include <QPainterPath>

#include "resources/glyph_shapes.h"
#include "resources/palette.h"
#include "resources/small_pictures.h"

namespace kestrel::resources {
namespace {

using namespace glyphs;

// The palette value's alpha byte is dropped: this QColor constructor makes the colour opaque.
QColor C(QRgb rgb) { return QColor(rgb); }

// `arm` is half the width of the cross. The round caps add half the pen width, so arm 5 around (8,
// 8) covers 1.7 to 14.3 on both axes.
void Cross(QPainter& p, QPointF centre, qreal arm, QColor colour) {
  QPen pen(colour, 2.6);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
  p.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
}

// A root with a plus or minus box and two children below it joined by tree
// lines, for expand all and collapse all.
void TreeGlyph(QPainter& p, bool expand) {
  p.setPen(QPen(C(palette::kStone), 1));
  p.drawLine(QPointF(4.5, 9), QPointF(4.5, 13.5));
  p.drawLine(QPointF(4.5, 9.5), QPointF(7, 9.5));
  p.drawLine(QPointF(4.5, 13.5), QPointF(7, 13.5));
  // The folders go over the right ends of the tree lines, and the root box drawn later covers a
  // corner of the upper folder, so this order hides the joints.
  Folder(p, QRectF(7, 7, 9, 5), false);
  Folder(p, QRectF(7, 11, 9, 5), false);
  p.setPen(QPen(C(palette::kInk), 1));
  p.setBrush(C(palette::kPaper));
  // Half coordinates let the pen of width 1 fill exactly 0 to 1 and 8 to 9, which leaves the
  // inside of the box from 1 to 8.
  p.drawRect(QRectF(0.5, 0.5, 8, 8));
  QPen sign(C(palette::kSky), 2);
  // Flat caps end the sign at 2 and 7, one unit clear of the frame. Qt's default square caps would
  // add half the pen width, here 1, at both ends and touch it.
  sign.setCapStyle(Qt::FlatCap);
  p.setPen(sign);
  p.drawLine(QPointF(2, 4.5), QPointF(7, 4.5));
  if (expand) p.drawLine(QPointF(4.5, 2), QPointF(4.5, 7));
}

// The tick's corners are fractions of the radius, so it scales with the disc. With radius 4 at
// (11.5, 11.5) it runs from (9.5, 11.5) down to (11.1, 13.1) and up to (13.5, 9.9).
void CheckBadge(QPainter& p, QPointF centre, qreal radius, QColor colour) {
  p.setPen(QPen(colour.darker(160), 1));
  p.setBrush(colour);
  p.drawEllipse(centre, radius, radius);
  QPen tick(Qt::white, 1.6);
  tick.setCapStyle(Qt::RoundCap);
  tick.setJoinStyle(Qt::RoundJoin);
  p.setPen(tick);
  const qreal r = radius;
  p.drawPolyline(QPolygonF{centre + QPointF(-r * 0.5, 0), centre + QPointF(-r * 0.1, r * 0.4),
                           centre + QPointF(r * 0.5, -r * 0.4)});
}

// Corners alternate between the outer and the inner radius, starting straight up because y grows
// downwards. Five points give ten corners 36 degrees apart; an inner radius close to the outer one
// gives a seal rather than a star.
void Star(QPainter& p, QPointF centre, qreal outer, qreal inner, int points, QColor colour) {
  QPolygonF star;
  for (int i = 0; i < points * 2; ++i) {
    const qreal angle = -M_PI / 2 + M_PI * i / points;
    const qreal r = i % 2 == 0 ? outer : inner;
    star << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
  }
  QPainterPath path;
  path.addPolygon(star);
  // addPolygon leaves the path open; without this the outline would lack the edge from the last
  // corner back to the first.
  path.closeSubpath();
  Shape(p, path, colour.lighter(130), colour);
}

void Key(QPainter& p) {
  p.setPen(QPen(C(palette::kAmberDark).darker(130), 1));
  p.setBrush(C(palette::kGold));
  p.drawEllipse(QPointF(5, 5.5), 3.6, 3.6);
  p.setBrush(C(palette::kPaper));
  p.drawEllipse(QPointF(4.3, 4.8), 1, 1);
  QPen shaft(C(palette::kAmberDark), 2.2);
  shaft.setCapStyle(Qt::FlatCap);
  p.setPen(shaft);
  p.drawLine(QPointF(7.5, 8), QPointF(14, 14.5));
  p.drawLine(QPointF(11.5, 12), QPointF(13.5, 10));
  p.drawLine(QPointF(13, 13.5), QPointF(15, 11.5));
}

void Padlock(QPainter& p) {
  p.setPen(QPen(C(palette::kStone), 2));
  p.setBrush(Qt::NoBrush);
  // Angles count in sixteenths of a degree, so this is the upper half of the ellipse. It ends at y
  // = 6, where the two straight legs take over and run down behind the body, whose top edge is at
  // 7.5.
  p.drawArc(QRectF(4.5, 1.5, 7, 9), 0, 180 * 16);
  p.drawLine(QPointF(4.5, 6), QPointF(4.5, 8));
  p.drawLine(QPointF(11.5, 6), QPointF(11.5, 8));
  QPainterPath body;
  body.addRoundedRect(QRectF(2.5, 7.5, 11, 8), 1.5, 1.5);
  Shape(p, body, C(palette::kGold), C(palette::kAmberDark));
  p.setPen(Qt::NoPen);
  p.setBrush(C(palette::kInk));
  p.drawEllipse(QPointF(8, 10.8), 1.2, 1.2);
  p.drawRect(QRectF(7.4, 11, 1.2, 2.6));
}

void Magnifier(QPainter& p) {
  QPen handle(C(palette::kInk), 2.6);
  handle.setCapStyle(Qt::RoundCap);
  p.setPen(handle);
  // Drawn before the lens, which then covers the handle's inner end.
  p.drawLine(QPointF(10, 10), QPointF(14, 14));
  QRadialGradient glass(QPointF(5, 5), 6);
  glass.setColorAt(0, Qt::white);
  glass.setColorAt(1, C(palette::kSkyLight));
  p.setPen(QPen(C(palette::kInk), 1.4));
  p.setBrush(glass);
  p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
}

void NewBadge(QPainter& p) {
  Page(p, QRectF(1, 0, 11, 14), true);
  Star(p, QPointF(10, 10.5), 6, 4.2, 9, C(palette::kLeaf));
  Letter(p, QRectF(7.4, 8.2, 5.2, 4.8), QStringLiteral("N"), Qt::white, false);
}

}  // namespace

// An index outside the list gives a null image. One below kImageListCount but without a case
// reaches the default and draws nothing, so a longer list needs new cases here too.
QImage PaintPatternImage(int index) {
  if (index < 0 || index >= kImageListCount) return {};
  const QRectF all(0, 0, kImageSize, kImageSize);
  return Paint(kImageSize, [&](QPainter& p) {
    switch (index) {
      case 0:
        OpenBook(p, all.adjusted(0, 1, 0, -1));
        break;
      case 1:
        Book(p, QRectF(2, 1, 12, 14), C(palette::kSky));
        break;
      case 2:
        Book(p, QRectF(2, 1, 12, 14), C(palette::kStone));
        break;
      case 3:
        Book(p, QRectF(1, 1, 11, 13), C(palette::kSky));
        CheckBadge(p, QPointF(11.5, 11.5), 4, C(palette::kLeaf));
        break;
      case 4:
        Folder(p, QRectF(0, 2, 16, 13), false);
        break;
      case 5:
        Folder(p, QRectF(0, 2, 16, 13), true);
        break;
      case 6:
        Page(p, QRectF(2, 0, 12, 16), true);
        break;
      case 7:
        Page(p, QRectF(2, 0, 12, 16), false);
        break;
      case 8:
        Cross(p, QPointF(8, 8), 5, C(palette::kRed));
        break;
      case 9:
        Magnifier(p);
        break;
      case 10:
        Folder(p, QRectF(0, 1, 14, 12), false);
        PlusBadge(p, QPointF(11.5, 11.5), 4, C(palette::kLeaf));
        break;
      case 11:
        TreeGlyph(p, true);
        break;
      case 12:
        TreeGlyph(p, false);
        break;
      case 13:
        Page(p, QRectF(1, 0, 11, 14), true);
        PlusBadge(p, QPointF(11.5, 11.5), 4, C(palette::kLeaf));
        break;
      case 14:
        Folder(p, QRectF(0, 0, 12, 10), false);
        Folder(p, QRectF(5, 6, 11, 10), false);
        PlusBadge(p, QPointF(12, 12.5), 3.2, C(palette::kLeaf));
        break;
      case 15:
        Folder(p, QRectF(0, 4, 16, 12), false);
        // Import and export share the folder and differ in the arrow's colour and in the order of
        // its end points.
        Arrow(p, QPointF(8, 15), QPointF(8, 0.5), C(palette::kSky), 3);
        break;
      case 16:
        Folder(p, QRectF(0, 4, 16, 12), false);
        Arrow(p, QPointF(8, 0.5), QPointF(8, 15), C(palette::kLeaf), 3);
        break;
      case 17:
        NewBadge(p);
        break;
      case 18:
        Key(p);
        break;
      case 19:
        Padlock(p);
        break;
      case 20:
        Star(p, QPointF(8, 8.5), 7.5, 3.2, 5, C(palette::kGold));
        break;
      case 21:
        SignBadge(p, all, C(palette::kSky), QStringLiteral("?"));
        break;
      case 22:
        // Promote and demote mirror each other: the text moves to the side the arrow starts from.
        TextLines(p, QRectF(7, 2, 8, 12), 6, Qt::AlignLeft, C(palette::kLine).darker(120));
        Arrow(p, QPointF(9, 8), QPointF(0.5, 8), C(palette::kSky), 3);
        break;
      case 23:
        TextLines(p, QRectF(1, 2, 7, 12), 6, Qt::AlignLeft, C(palette::kLine).darker(120));
        Arrow(p, QPointF(6, 8), QPointF(15.5, 8), C(palette::kSky), 3);
        break;
      default:
        break;
    }
  });
}

}  // namespace kestrel::resources
