// The pictures of the main window's file, edit and help commands (ImageList1)
// and of the formatting bar's buttons. Commands found in both places (save,
// print, clipboard, undo, the three styles) share one picture.
#include <QPainterPath>

#include "resources/glyph_shapes.h"
#include "resources/palette.h"
#include "resources/small_pictures.h"

namespace kestrel::resources {
namespace {

using namespace glyphs;

// QColor ignores the alpha byte of a QRgb, so palette colours come out opaque.
QColor C(QRgb rgb) { return QColor(rgb); }

// Four lines through the centre make eight rays. The diagonals go 0.6 r along each axis, about
// 0.85 r in length: 2.7 for an r of 3.2.
void Spark(QPainter& p, QPointF centre, qreal r) {
  QPen pen(C(palette::kGold).darker(115), 1.4);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.drawLine(centre - QPointF(r, 0), centre + QPointF(r, 0));
  p.drawLine(centre - QPointF(0, r), centre + QPointF(0, r));
  p.drawLine(centre - QPointF(r * 0.6, r * 0.6), centre + QPointF(r * 0.6, r * 0.6));
  p.drawLine(centre - QPointF(r * 0.6, -r * 0.6), centre + QPointF(r * 0.6, -r * 0.6));
}

// The leaf shares the frame's left edge and its top slants from 0.5 down to 2.5, which makes it
// look ajar. The arrow comes last because it crosses the frame's right edge.
void Door(QPainter& p) {
  QPainterPath frame;
  frame.addRect(QRectF(1.5, 0.5, 9, 15));
  Shape(p, frame, C(palette::kStoneLight), C(palette::kStone));
  QPainterPath leaf;
  leaf.moveTo(1.5, 0.5);
  leaf.lineTo(6.5, 2.5);
  leaf.lineTo(6.5, 15.5);
  leaf.lineTo(1.5, 15.5);
  leaf.closeSubpath();
  Shape(p, leaf, C(palette::kRustLight), C(palette::kRust));
  Arrow(p, QPointF(7.5, 8), QPointF(15.5, 8), C(palette::kRed), 2.6);
}

// The second sheet is drawn over the first, 5 to the right and 4 down, so the order decides which
// one lies in front.
void Copies(QPainter& p) {
  Page(p, QRectF(0, 0, 10, 12), true);
  Page(p, QRectF(5, 4, 10, 12), true);
}

// The sheet covers the board's lower right and ends exactly at 16 both ways (6 + 10 and 5 + 11).
void Paste(QPainter& p) {
  Clipboard(p, QRectF(0, 0, 12, 15));
  Page(p, QRectF(6, 5, 10, 11), true);
}

void Underlined(QPainter& p) {
  Letter(p, QRectF(3, 1, 10, 10), QStringLiteral("U"), C(palette::kInk), false);
  // The line is a plain rectangle, because Letter scales an outline to its box and would scale a
  // font's own underline with it.
  p.fillRect(QRectF(2, 13, 12, 2), C(palette::kSky));
}

void HelpIndex(QPainter& p) {
  Book(p, QRectF(0, 1, 11, 14), C(palette::kSky));
  SignBadge(p, QRectF(7, 6, 9, 9), C(palette::kLeaf), QStringLiteral("?"));
}

void Email(QPainter& p) {
  Envelope(p, QRectF(0, 3, 16, 11));
  Arrow(p, QPointF(6, 13.5), QPointF(15.5, 13.5), C(palette::kLeaf), 2);
}

void Aligned(QPainter& p, Qt::Alignment align) {
  TextLines(p, QRectF(1, 2, 14, 12), 6, align, C(palette::kInk));
}

void Bullets(QPainter& p) {
  for (int i = 0; i < 3; ++i) {
    // The rows start at 3, 7.5 and 12. The dot's centre is half a unit lower, the middle of the
    // one-unit line beside it.
    const qreal y = 3 + i * 4.5;
    p.setPen(Qt::NoPen);
    p.setBrush(C(palette::kSky));
    p.drawEllipse(QPointF(2.5, y + 0.5), 1.7, 1.7);
    p.setBrush(C(palette::kInk));
    p.drawRect(QRectF(6, y, 9, 1));
  }
}

// "A" over a colour bar: the text colour red, the highlight as a marker.
void LetterOverBar(QPainter& p, QColor bar) {
  Letter(p, QRectF(2, 0, 12, 11), QStringLiteral("A"), C(palette::kInk), false);
  // Letter leaves the pen off and its own brush set, so both are set again for the bar.
  p.setPen(QPen(bar.darker(140), 1));
  p.setBrush(bar);
  p.drawRect(QRectF(1.5, 12.5, 13, 3));
}

void Highlighter(QPainter& p) {
  QPainterPath barrel;
  barrel.moveTo(6, 11);
  barrel.lineTo(12.5, 1.5);
  barrel.lineTo(15, 3.5);
  barrel.lineTo(8.5, 12.5);
  barrel.closeSubpath();
  Shape(p, barrel, C(palette::kStoneLight), C(palette::kStone));
  QPainterPath tip;
  // The tip reuses the barrel's lower edge, (6, 11) to (8.5, 12.5), so no gap opens between them;
  // change both together.
  tip.moveTo(6, 11);
  tip.lineTo(8.5, 12.5);
  tip.lineTo(5.5, 13.5);
  tip.closeSubpath();
  Shape(p, tip, C(palette::kGold), C(palette::kGold));
  p.setPen(Qt::NoPen);
  // An alpha of 200 out of 255 lets what lies below show through the stroke.
  p.setBrush(QColor(0xff, 0xe0, 0x40, 200));
  p.drawRect(QRectF(0.5, 13.5, 10, 2));
}

// Both letter boxes end at y = 15 (2 + 13 and 6 + 9), so the large and the small letter stand on
// the same line.
void FontStep(QPainter& p, bool larger) {
  if (larger) {
    Letter(p, QRectF(0, 2, 11, 13), QStringLiteral("A"), C(palette::kInk), false);
    Arrow(p, QPointF(13.5, 9), QPointF(13.5, 0.5), C(palette::kLeaf), 2);
  } else {
    Letter(p, QRectF(1, 6, 8, 9), QStringLiteral("A"), C(palette::kInk), false);
    Arrow(p, QPointF(13.5, 1), QPointF(13.5, 9.5), C(palette::kRed), 2);
  }
}

void WordWrap(QPainter& p) {
  p.fillRect(QRectF(1, 2, 14, 1), C(palette::kInk));
  p.fillRect(QRectF(1, 12, 6, 1), C(palette::kInk));
  QPainterPath turn;
  turn.moveTo(1, 7.5);
  turn.lineTo(11, 7.5);
  // Angle 90 is the top of the box, (11, 7.5), where the line before ends. The sweep of -180 runs
  // clockwise round the right side to (11, 12.5).
  turn.arcTo(QRectF(8.5, 7.5, 5, 5), 90, -180);
  turn.lineTo(10, 12.5);
  QPen pen(C(palette::kSky), 1.6);
  p.setPen(pen);
  // Without this the open path would be filled with whatever brush was set last.
  p.setBrush(Qt::NoBrush);
  p.drawPath(turn);
  QPolygonF head;
  head << QPointF(8, 12.5) << QPointF(11, 10) << QPointF(11, 15);
  p.setPen(Qt::NoPen);
  p.setBrush(C(palette::kSky));
  p.drawPolygon(head);
}

}  // namespace

// The literal coordinates assume a square of 16, while `all` follows kImageSize; a change of that
// constant would resize only the pictures drawn with `all`. The switch has no default, so a value
// without a case gives a transparent image.
QImage PaintCommandPicture(TCommandPicture picture) {
  using enum TCommandPicture;
  const QRectF all(0, 0, kImageSize, kImageSize);
  return Paint(kImageSize, [&](QPainter& p) {
    switch (picture) {
      case kNew:
        Page(p, QRectF(2, 1, 11, 15), false);
        Spark(p, QPointF(12, 4), 3.2);
        break;
      case kOpen:
        Folder(p, QRectF(0, 3, 16, 12), true);
        break;
      case kSave:
        Disk(p, QRectF(1, 1, 14, 14));
        break;
      case kSaveAs:
        // The disk is one unit smaller than for kSave and sits in the corner, which leaves room
        // for the pencil at the lower right.
        Disk(p, QRectF(0, 0, 13, 13));
        Pencil(p, QPointF(9, 15), QPointF(15.5, 8.5));
        break;
      case kPrint:
        Printer(p, QRectF(0, 1, 16, 14));
        break;
      case kPrintSetup:
        Printer(p, QRectF(0, 0, 13, 12));
        // The gear reaches 11.5 + 4.3 = 15.8, just inside the picture, and overlaps the printer's
        // corner.
        Gear(p, QPointF(11.5, 11.5), 4.3);
        break;
      case kExit:
        Door(p);
        break;
      case kCut:
        Scissors(p, all);
        break;
      case kCopy:
        Copies(p);
        break;
      case kPaste:
        Paste(p);
        break;
      case kUndo:
        UndoArrow(p, all.adjusted(0, 1, 0, -1), C(palette::kSky));
        break;
      case kBold:
        Letter(p, QRectF(3, 2, 10, 12), QStringLiteral("B"), C(palette::kInk), false);
        break;
      case kItalic:
        Letter(p, QRectF(2, 2, 12, 12), QStringLiteral("I"), C(palette::kInk), true);
        break;
      case kUnderline:
        Underlined(p);
        break;
      case kHelp:
        SignBadge(p, all, C(palette::kSky), QStringLiteral("?"));
        break;
      case kHelpIndex:
        HelpIndex(p);
        break;
      case kAbout:
        SignBadge(p, all, C(palette::kRust), QStringLiteral("i"));
        break;
      case kEmail:
        Email(p);
        break;
    }
  });
}

// Works in two steps: the first switch returns the pictures shared with the commands, the second
// paints those of the bar alone. A new value needs a case in one of them. With `using enum` in
// force, the command values must keep their full names, since names such as kSave exist in both
// types.
QImage PaintFormatPicture(TFormatPicture picture) {
  using enum TFormatPicture;
  switch (picture) {
    case kLoad:
      return PaintCommandPicture(TCommandPicture::kOpen);
    case kSave:
      return PaintCommandPicture(TCommandPicture::kSave);
    case kPrint:
      return PaintCommandPicture(TCommandPicture::kPrint);
    case kCut:
      return PaintCommandPicture(TCommandPicture::kCut);
    case kCopy:
      return PaintCommandPicture(TCommandPicture::kCopy);
    case kPaste:
      return PaintCommandPicture(TCommandPicture::kPaste);
    case kUndo:
      return PaintCommandPicture(TCommandPicture::kUndo);
    case kBold:
      return PaintCommandPicture(TCommandPicture::kBold);
    case kUnderline:
      return PaintCommandPicture(TCommandPicture::kUnderline);
    case kItalic:
      return PaintCommandPicture(TCommandPicture::kItalic);
    default:
      break;
  }
  return Paint(kImageSize, [&](QPainter& p) {
    switch (picture) {
      case kAlignLeft:
        Aligned(p, Qt::AlignLeft);
        break;
      case kAlignCenter:
        Aligned(p, Qt::AlignHCenter);
        break;
      case kAlignRight:
        Aligned(p, Qt::AlignRight);
        break;
      case kBullets:
        Bullets(p);
        break;
      case kFontColor:
        LetterOverBar(p, C(palette::kRed));
        break;
      case kHighlight:
        Highlighter(p);
        break;
      case kFontIncrease:
        FontStep(p, true);
        break;
      case kFontDecrease:
        FontStep(p, false);
        break;
      case kWordWrap:
        WordWrap(p);
        break;
      // The shared values have returned above. A value with a case in neither switch comes here
      // and gives a transparent image.
      default:
        break;
    }
  });
}

}  // namespace kestrel::resources
