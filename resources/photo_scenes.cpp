/*
 * Paints the photo-like pictures of kestrels, landscapes, books and the emblem entirely in code.
 * PaintPhotoFile maps an index of kPhotoFiles to a scene function, which paints its layers from
 * back to front on a white canvas, ends its painter and hands the image to Develop for grain and
 * darker corners. Painting must be over by then, because Develop writes the pixels directly.
 * Generators start from fixed seeds, so a build repeats its pictures. Where a scene has both
 * clouds and a tree, they share one generator, so an extra draw for the clouds changes the tree as
 * well.
 */
#include "resources/photo_scenes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <algorithm>
#include <random>

#include "resources/palette.h"
#include "resources/photo_files.h"
#include "resources/small_pictures.h"

namespace kestrel::resources::scenes {
namespace {

QColor C(QRgb rgb) { return QColor(rgb); }

// RGB32 holds one 32-bit word per pixel, which Develop relies on when it reads rows as QRgb. The
// fill is needed because a new QImage starts with undefined pixels.
QImage Canvas(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// The three colours are spread from the top of the area to the horizon. The fill goes one pixel
// further, so that no white canvas shows at the seam with the hills.
void Sky(QPainter& p, const QRectF& area, qreal horizon) {
  QLinearGradient sky(area.topLeft(), QPointF(area.left(), horizon));
  sky.setColorAt(0, QColor(0x2c, 0x5a, 0x98));
  sky.setColorAt(0.55, QColor(0x7d, 0xae, 0xde));
  sky.setColorAt(1, QColor(0xf3, 0xe2, 0xbf));
  p.fillRect(QRectF(area.left(), area.top(), area.width(), horizon - area.top() + 1), sky);
}

// The glow fades to alpha 0 at the radius, so the disc has no visible rim. In SplashBanner it
// reaches down to 0.72 of the height and so also tints the land below the horizon at 0.58.
void Sun(QPainter& p, QPointF centre, qreal radius) {
  QRadialGradient glow(centre, radius);
  glow.setColorAt(0, QColor(255, 252, 235, 255));
  glow.setColorAt(0.12, QColor(255, 245, 210, 240));
  glow.setColorAt(0.4, QColor(255, 230, 170, 90));
  glow.setColorAt(1, QColor(255, 220, 160, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(centre, radius, radius);
}

void Clouds(QPainter& p, const QRectF& band, int count, std::mt19937& random) {
  std::uniform_real_distribution<qreal> x(band.left(), band.right());
  std::uniform_real_distribution<qreal> y(band.top(), band.bottom());
  std::uniform_real_distribution<qreal> r(band.height() * 0.2, band.height() * 0.5);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    const QPointF centre(x(random), y(random));
    const qreal radius = r(random);
    for (int puff = 0; puff < 5; ++puff) {
      // The two minus signs cancel, so the outer puffs hang lower: puff 0 sits 1.2 radii left of
      // the centre and 0.24 radii below it, puff 2 right on it.
      const QPointF at = centre + QPointF((puff - 2) * radius * 0.6, -std::abs(puff - 2) * radius * -0.12);
      QRadialGradient soft(at, radius);
      soft.setColorAt(0, QColor(255, 255, 255, 120));
      soft.setColorAt(1, QColor(255, 255, 255, 0));
      p.setBrush(soft);
      p.drawEllipse(at, radius * 1.4, radius * 0.7);
    }
  }
}

// A ridge across the whole width at `base`, rising by up to `height`.
void Hills(QPainter& p, const QRectF& area, qreal base, qreal height, QColor top, QColor bottom,
           double seed) {
  QPainterPath ridge;
  ridge.moveTo(area.left(), area.bottom());
  for (qreal x = area.left(); x <= area.right() + 2; x += 2) {
    const double t = (x - area.left()) / area.width();
    // The weights add up to 1, so the wave stays within -1 and 1 and the ridge between `base` and
    // `base - height`; a wave of 0 lies halfway. `seed` shifts the phases and is not a seed for a
    // random generator.
    const double wave = 0.5 * std::sin(t * 5.1 + seed) + 0.3 * std::sin(t * 11.3 + seed * 2.7) +
                        0.2 * std::sin(t * 23.0 + seed * 0.3);
    ridge.lineTo(x, base - height * (0.5 + 0.5 * wave));
  }
  ridge.lineTo(area.right() + 2, area.bottom());
  ridge.closeSubpath();
  QLinearGradient shade(QPointF(0, base - height), QPointF(0, area.bottom()));
  shade.setColorAt(0, top);
  shade.setColorAt(1, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(shade);
  p.drawPath(ridge);
}

// Furrows of a field running towards a vanishing point above the horizon.
void Furrows(QPainter& p, const QRectF& field, QColor colour) {
  // The point lies two field heights above the field, three above its bottom edge, so t below
  // comes to 1/3 for every furrow and the lines stop at the field's top edge. Feet 9 apart end 6
  // apart there, which gives the perspective.
  const QPointF vanish(field.center().x() + field.width() * 0.1, field.top() - field.height() * 2);
  p.setPen(QPen(colour, 1));
  for (qreal x = field.left() - field.width(); x < field.right() + field.width(); x += 9) {
    const QPointF foot(x, field.bottom());
    const qreal t = (field.top() - foot.y()) / (vanish.y() - foot.y());
    p.drawLine(foot, foot + (vanish - foot) * t);
  }
}

// A broad tree grown from `base` as a few levels of branches with leafy
// crowns at the ends.
void Branch(QPainter& p, QPointF from, qreal angle, qreal length, int depth, std::mt19937& random,
            QList<QPointF>& ends) {
  // The sine is negated because y grows downwards: an angle of pi / 2 points up.
  const QPointF to = from + QPointF(std::cos(angle), -std::sin(angle)) * length;
  QPen wood(QColor(0x5a, 0x43, 0x33), std::max(0.8, depth * 1.4));
  wood.setCapStyle(Qt::RoundCap);
  p.setPen(wood);
  p.drawLine(from, to);
  if (depth == 0) {
    ends.append(to);
    return;
  }
  std::uniform_real_distribution<qreal> jitter(-0.18, 0.18);
  Branch(p, to, angle + 0.45 + jitter(random), length * 0.72, depth - 1, random, ends);
  Branch(p, to, angle - 0.45 + jitter(random), length * 0.72, depth - 1, random, ends);
  // The middle branch skips a level, so the test matters: from depth 1 it would step to -1, past
  // the 0 that alone stops the recursion. Depths 0 to 4 yield 1, 2, 4, 10 and 24 ends.
  if (depth > 2) Branch(p, to, angle + jitter(random), length * 0.6, depth - 2, random, ends);
}

// The wood comes first, since Branch also collects the ends on which the crowns are set. All the
// large dark crowns are painted before the small light ones, which are raised by 0.4 of their
// radius, so the tree looks lit from above. For a height of 100 the radii are 13 and 8.
void Tree(QPainter& p, QPointF base, qreal height, std::mt19937& random) {
  QList<QPointF> ends;
  Branch(p, base, M_PI / 2, height * 0.36, 4, random, ends);
  std::uniform_real_distribution<qreal> spread(-0.5, 0.5);
  p.setPen(Qt::NoPen);
  for (int layer = 0; layer < 2; ++layer) {
    for (const QPointF& end : ends) {
      const qreal r = height * (layer == 0 ? 0.13 : 0.08);
      const QPointF at = end + QPointF(spread(random) * r, spread(random) * r - layer * r * 0.4);
      QRadialGradient leaf(at - QPointF(r * 0.3, r * 0.4), r * 1.2);
      leaf.setColorAt(0, layer == 0 ? C(palette::kLeaf) : C(palette::kLeafLight));
      leaf.setColorAt(1, layer == 0 ? C(palette::kLeaf).darker(170) : C(palette::kLeaf));
      p.setBrush(leaf);
      p.drawEllipse(at, r, r * 0.85);
    }
  }
}

// A hovering kestrel seen from in front and a little below: long pointed
// wings with dark primaries, the blue-grey head with its moustache stripes,
// a streaked buff breast and the tail fanned downwards with its black band.
// `lift` runs from -1 (wings down) to 1 (wings up).
void Kestrel(QPainter& p, QPointF c, qreal span, qreal lift) {
  const qreal s = span;
  const QColor rust = C(palette::kRust);
  const QColor slate(0x72, 0x84, 0x9c);
  const QColor dark(0x33, 0x24, 0x1c);
  const QPen outline(dark, std::max(0.6, s / 140));
  // The parts are placed in shares of the span, measured from the centre `c` with y downwards. The
  // wing tips lie at 0.53 on either side, so the bird is 1.06 spans wide.
  const auto at = [&](qreal x, qreal y) { return c + QPointF(x * s, y * s); };

  QPainterPath tail;
  tail.moveTo(at(-0.03, 0.1));
  tail.cubicTo(at(-0.06, 0.2), at(-0.1, 0.3), at(-0.1, 0.36));
  tail.quadTo(at(0, 0.4), at(0.1, 0.36));
  tail.cubicTo(at(0.1, 0.3), at(0.06, 0.2), at(0.03, 0.1));
  tail.closeSubpath();
  // Stops set close together make hard edges. The gradient covers 0.29 of the span, so the black
  // from 0.76 to 0.88 lies at about y 0.32 to 0.355, and the paper colour follows from 0.9 to the
  // tip.
  QLinearGradient band(at(0, 0.1), at(0, 0.39));
  band.setColorAt(0, rust.lighter(105));
  band.setColorAt(0.35, slate);
  band.setColorAt(0.74, slate.darker(110));
  band.setColorAt(0.76, QColor(0x1e, 0x19, 0x17));
  band.setColorAt(0.88, QColor(0x1e, 0x19, 0x17));
  band.setColorAt(0.9, C(palette::kPaper));
  p.setPen(outline);
  p.setBrush(band);
  p.drawPath(tail);

  for (int side : {-1, 1}) {
    const qreal d = side;
    // With lift 1 the tip is at y -0.34 and the wrist at -0.22; with lift -1 they are at 0.18 and
    // 0.02. The tip travels more than twice as far as the wrist, which bends the wing.
    const qreal tip_y = -0.08 - lift * 0.26;
    const qreal wrist_y = -0.1 - lift * 0.12;
    QPainterPath wing;
    wing.moveTo(at(d * 0.035, -0.055));
    wing.cubicTo(at(d * 0.12, -0.1 - lift * 0.04), at(d * 0.2, wrist_y - 0.03), at(d * 0.27, wrist_y));
    wing.quadTo(at(d * 0.42, tip_y + 0.02 + lift * 0.04), at(d * 0.53, tip_y));
    wing.cubicTo(at(d * 0.44, tip_y + 0.07), at(d * 0.34, wrist_y + 0.12), at(d * 0.24, wrist_y + 0.15));
    wing.cubicTo(at(d * 0.14, 0.06 - lift * 0.03), at(d * 0.08, 0.07), at(d * 0.035, 0.05));
    wing.closeSubpath();
    QLinearGradient feathers(c, at(d * 0.53, tip_y));
    feathers.setColorAt(0, rust.lighter(112));
    feathers.setColorAt(0.5, rust);
    feathers.setColorAt(0.62, QColor(0x5a, 0x3a, 0x28));
    feathers.setColorAt(1, QColor(0x26, 0x1c, 0x18));
    p.setPen(outline);
    p.setBrush(feathers);
    p.drawPath(wing);
    // The separated primaries along the trailing edge of the hand.
    p.save();
    // The clip keeps the feather lines inside the wing. It needs the save and restore around it,
    // or it would also cut off what is painted later.
    p.setClipPath(wing);
    p.setPen(QPen(QColor(0x1e, 0x17, 0x14, 150), std::max(0.5, s / 200)));
    for (int feather = 1; feather <= 3; ++feather) {
      const qreal t = feather * 0.05;
      p.drawLine(at(d * (0.5 - t), tip_y + 0.015 + t * 0.45),
                 at(d * (0.5 - t * 1.6), tip_y + 0.05 + t * 1.2));
    }
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x22, 0x1a, 190));
    for (int spot = 0; spot < 3; ++spot) {
      const qreal x = 0.1 + spot * 0.06;
      // The spots ride with the wing: the further out one lies, the more the lift moves it. The
      // middle one is set 0.025 lower to break the row.
      const qreal y = -0.06 - lift * 0.1 * (x / 0.3) + (spot % 2) * 0.025;
      p.drawEllipse(at(d * x, y), s * 0.01, s * 0.008);
    }
  }

  // Painted after the tail and wings to hide where they join; the head then covers the top of the
  // body.
  QPainterPath body;
  body.moveTo(at(0, -0.085));
  body.cubicTo(at(0.07, -0.08), at(0.065, 0.06), at(0.03, 0.12));
  body.lineTo(at(-0.03, 0.12));
  body.cubicTo(at(-0.065, 0.06), at(-0.07, -0.08), at(0, -0.085));
  QLinearGradient breast(at(0, -0.08), at(0, 0.12));
  breast.setColorAt(0, QColor(0xf3, 0xde, 0xbd));
  breast.setColorAt(1, QColor(0xd8, 0xa5, 0x6c));
  p.setPen(outline);
  p.setBrush(breast);
  p.drawPath(body);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x5a, 0x3c, 0x2a, 150));
  for (int streak = 0; streak < 5; ++streak) {
    // The streaks alternate left and right of the middle; the fifth is shifted back onto it.
    p.drawEllipse(at((streak % 2 ? 0.022 : -0.022) + (streak == 4 ? 0.022 : 0), -0.02 + streak * 0.028),
                  s * 0.006, s * 0.011);
  }

  const QPointF head = at(0, -0.105);
  const qreal r = s * 0.045;
  p.setPen(outline);
  p.setBrush(slate.lighter(112));
  p.drawEllipse(head, r * 0.95, r);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf5, 0xe8, 0xd2));
  p.drawEllipse(head + QPointF(0, r * 0.45), r * 0.6, r * 0.42);
  p.setBrush(QColor(0x1e, 0x18, 0x16));
  for (int side : {-1, 1}) {
    p.drawEllipse(head + QPointF(side * r * 0.42, -r * 0.12), r * 0.2, r * 0.22);
    QPolygonF moustache;
    moustache << head + QPointF(side * r * 0.3, r * 0.05) << head + QPointF(side * r * 0.55, r * 0.05)
              << head + QPointF(side * r * 0.5, r * 0.75);
    p.drawPolygon(moustache);
  }
  QPolygonF beak;
  beak << head + QPointF(-r * 0.2, r * 0.15) << head + QPointF(r * 0.2, r * 0.15)
       << head + QPointF(0, r * 0.6);
  p.setBrush(QColor(0xe8, 0xc0, 0x4a));
  p.drawPolygon(beak);
}

// Film grain and a soft darkening of the corners.
void Develop(QImage& image, unsigned seed, int grain) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-grain, grain);
  const double cx = image.width() / 2.0;
  const double cy = image.height() / 2.0;
  const double reach = std::hypot(cx, cy);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The distance share is 0 in the middle and 1 in the corner, so brightness falls from 1 to
      // 0.78: a channel of 200 becomes 156 there before the grain is added.
      const double fade = 1.0 - 0.22 * std::pow(std::hypot(x - cx, y - cy) / reach, 2.2);
      const int n = noise(random);
      // One noise value serves all three channels, so the grain is grey rather than coloured.
      // Without the clamp qRgb would keep just the low eight bits, and 260 would turn into 4.
      auto channel = [&](int value) { return std::clamp(static_cast<int>(value * fade) + n, 0, 255); };
      row[x] = qRgb(channel(qRed(row[x])), channel(qGreen(row[x])), channel(qBlue(row[x])));
    }
  }
}

// The layers run from far to near, and the later ones cover the lower parts of those before. The
// number of clouds follows the width: 4 at 364, and the minimum of 2 at 96.
void Country(QPainter& p, const QRectF& area, qreal horizon, std::mt19937& random) {
  Sky(p, area, horizon);
  Clouds(p, QRectF(area.left(), area.top() + area.height() * 0.08, area.width(), area.height() * 0.25),
         std::max(2, static_cast<int>(area.width() / 90)), random);
  Hills(p, area, horizon + 2, area.height() * 0.12, QColor(0x8f, 0xa5, 0xc0), QColor(0xb5, 0xc2, 0xc9), 1.3);
  Hills(p, area, horizon + area.height() * 0.1, area.height() * 0.12, C(palette::kLeaf).lighter(115),
        C(palette::kLeaf).darker(120), 4.1);
  // The field starts below the horizon but keeps the full height from horizon to bottom, so it
  // runs past the area by 0.16 of its height. In these scenes that part falls outside the image,
  // and the furrows' feet with it.
  const QRectF field(area.left(), horizon + area.height() * 0.16, area.width(), area.bottom() - horizon);
  QLinearGradient meadow(field.topLeft(), field.bottomLeft());
  meadow.setColorAt(0, QColor(0xc9, 0xb8, 0x5a));
  meadow.setColorAt(1, QColor(0x8d, 0x7a, 0x32));
  p.fillRect(field, meadow);
  Furrows(p, field, QColor(0x7a, 0x68, 0x2a, 110));
}

}  // namespace

// Sun and tree share the same x, so the sun must be painted before the tree to shine from behind
// it.
QImage SplashBanner(QSize size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  std::mt19937 random(7);
  const QRectF area(QPointF(0, 0), size);
  const qreal horizon = size.height() * 0.58;
  Country(p, area, horizon, random);
  Sun(p, QPointF(size.width() * 0.8, size.height() * 0.22), size.height() * 0.5);
  Tree(p, QPointF(size.width() * 0.8, size.height() * 0.84), size.height() * 0.56, random);
  Kestrel(p, QPointF(size.width() * 0.33, size.height() * 0.34), size.height() * 0.62, 0.35);
  p.end();
  Develop(image, 11, 5);
  return image;
}

QImage Bookshelf(QSize size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area(QPointF(0, 0), size);
  QLinearGradient wall(area.topLeft(), area.bottomLeft());
  wall.setColorAt(0, QColor(0x5b, 0x40, 0x2e));
  wall.setColorAt(1, QColor(0x3a, 0x29, 0x1e));
  p.fillRect(area, wall);
  const qreal shelf = size.height() * 0.86;
  const QColor covers[] = {C(palette::kSky),
                           C(palette::kStone),
                           C(palette::kLeaf),
                           C(palette::kRust),
                           C(palette::kAmberDark),
                           C(palette::kSky).darker(130),
                           C(palette::kStone).darker(120)};
  std::mt19937 random(3);
  std::uniform_real_distribution<qreal> width(size.width() * 0.045, size.width() * 0.075);
  std::uniform_real_distribution<qreal> height(size.height() * 0.55, size.height() * 0.78);
  qreal x = size.width() * 0.03;
  int book = 0;
  // The last book is cut to the space left; the gap added after it then carries x past the limit
  // and ends the loop. At width 200 the books are 9 to 15 wide, the last perhaps narrower, and
  // stand between 6 and 194.
  while (x < size.width() * 0.97) {
    const qreal w = std::min(width(random), size.width() * 0.97 - x);
    const qreal h = height(random);
    const QColor cover = covers[book++ % std::size(covers)];
    const QRectF spine(x, shelf - h, w, h);
    QLinearGradient round(spine.topLeft(), spine.topRight());
    round.setColorAt(0, cover.darker(130));
    round.setColorAt(0.35, cover.lighter(125));
    round.setColorAt(1, cover.darker(150));
    p.setPen(QPen(QColor(0x22, 0x18, 0x12), 0.8));
    p.setBrush(round);
    p.drawRect(spine);
    p.setPen(QPen(C(palette::kGold), 1.2));
    p.drawLine(QPointF(x + 1.5, shelf - h * 0.85), QPointF(x + w - 1.5, shelf - h * 0.85));
    p.drawLine(QPointF(x + 1.5, shelf - h * 0.18), QPointF(x + w - 1.5, shelf - h * 0.18));
    p.setPen(Qt::NoPen);
    p.setBrush(C(palette::kPaper));
    p.drawRect(QRectF(x + w * 0.25, shelf - h * 0.62, w * 0.5, h * 0.22));
    x += w + 0.8;
  }
  QLinearGradient plank(QPointF(0, shelf), QPointF(0, size.height()));
  plank.setColorAt(0, QColor(0xa0, 0x74, 0x4c));
  plank.setColorAt(1, QColor(0x6e, 0x4c, 0x30));
  p.fillRect(QRectF(0, shelf, size.width(), size.height() - shelf), plank);
  QLinearGradient light(area.topLeft(), area.topRight());
  light.setColorAt(0, QColor(255, 240, 210, 70));
  light.setColorAt(1, QColor(0, 0, 0, 60));
  p.fillRect(area, light);
  p.end();
  Develop(image, 5, 6);
  return image;
}

QImage Logo(QSize size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient paper(QPointF(size.width() * 0.4, size.height() * 0.35), size.width() * 0.8);
  paper.setColorAt(0, C(palette::kPaper));
  paper.setColorAt(1, C(palette::kPaperShade));
  p.fillRect(QRectF(QPointF(0, 0), size), paper);
  const int side = std::min(size.width(), size.height()) * 4 / 5;
  const QPointF at((size.width() - side) / 2.0, (size.height() - side) / 2.0);
  QImage shadow = PaintEmblem(side);
  QPainter tint(&shadow);
  // SourceIn keeps the emblem's alpha but replaces its colour, which leaves a translucent black
  // silhouette. It is drawn first and slightly offset, so that it shows as a shadow under the
  // emblem.
  tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
  tint.fillRect(shadow.rect(), QColor(0, 0, 0, 70));
  tint.end();
  p.drawImage(at + QPointF(2, 3), shadow);
  p.drawImage(at, PaintEmblem(side));
  p.end();
  Develop(image, 13, 2);
  return image;
}

// One wing beat runs over phase 0 to 1. The wings are up at 0 and down at 0.5; at 0.25 they pass
// the middle while the body is at its highest, 0.025 of the height up. The seeds do not depend on
// the phase, so sky, clouds and grain stand still and just the bird moves between frames of one
// size.
QImage HoveringKestrel(QSize size, double phase) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  std::mt19937 random(21);
  const QRectF area(QPointF(0, 0), size);
  const qreal horizon = size.height() * 0.82;
  Sky(p, area, horizon);
  Clouds(p, QRectF(0, size.height() * 0.1, size.width(), size.height() * 0.3), 2, random);
  Hills(p, area, horizon + 3, size.height() * 0.12, QColor(0x8f, 0xa5, 0xc0), C(palette::kLeaf).darker(110),
        2.2);
  const qreal lift = std::cos(2 * M_PI * phase);
  const qreal bob = -std::sin(2 * M_PI * phase) * size.height() * 0.025;
  // The tighter of the two limits wins: at 130 by 75 the height decides with 78.75, at 48 by 48
  // the width with 43.2.
  const qreal span = std::min(size.width() * 0.9, size.height() * 1.05);
  Kestrel(p, QPointF(size.width() / 2.0, size.height() * 0.45 + bob), span, lift);
  p.end();
  Develop(image, 17, 4);
  return image;
}

QImage OpenBookOnDesk(QSize size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area(QPointF(0, 0), size);
  QLinearGradient desk(area.topLeft(), area.bottomLeft());
  desk.setColorAt(0, QColor(0x7a, 0x52, 0x34));
  desk.setColorAt(1, QColor(0x4e, 0x33, 0x21));
  p.fillRect(area, desk);
  p.setPen(QPen(QColor(0x3e, 0x28, 0x1a, 90), 1));
  for (qreal y = 3; y < size.height(); y += 5) p.drawLine(QPointF(0, y), QPointF(size.width(), y + 2));
  const qreal w = size.width() * 0.84;
  const qreal h = size.height() * 0.7;
  const QRectF book((size.width() - w) / 2, (size.height() - h) / 2, w, h);
  // The fold, from which both pages are mirrored. At 96 by 72 the book measures 80.64 by 50.4 and
  // its fold is at x = 48.
  const qreal mid = book.center().x();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 70));
  p.drawRoundedRect(book.translated(2, 3), 3, 3);
  p.setBrush(C(palette::kSky).darker(120));
  p.drawRoundedRect(book.adjusted(-2, -1, 2, 3), 3, 3);
  for (int side : {-1, 1}) {
    const qreal outer = side < 0 ? book.left() : book.right();
    QPainterPath page;
    page.moveTo(mid, book.top() + 4);
    page.quadTo((mid + outer) / 2, book.top() - 3, outer, book.top() + 1);
    page.lineTo(outer, book.bottom() - 2);
    page.quadTo((mid + outer) / 2, book.bottom() - 6, mid, book.bottom());
    page.closeSubpath();
    // The gradient runs from the fold outwards on either page, so the dark end lies in the fold on
    // both.
    QLinearGradient curl(QPointF(mid, 0), QPointF(outer, 0));
    curl.setColorAt(0, C(palette::kPaperShade).darker(110));
    curl.setColorAt(0.2, C(palette::kPaper));
    curl.setColorAt(1, C(palette::kPaperShade));
    p.setPen(QPen(C(palette::kPaperShade).darker(130), 0.8));
    p.setBrush(curl);
    p.drawPath(page);
    p.setPen(QPen(C(palette::kLine), 1));
    for (qreal y = book.top() + 9; y < book.bottom() - 7; y += 4.5) {
      const qreal from = mid + side * 5;
      const qreal to = outer - side * 5;
      p.drawLine(QPointF(from, y + 1), QPointF(to, y));
    }
  }
  QPen ribbon(C(palette::kRed), 2.5);
  p.setPen(ribbon);
  p.drawLine(QPointF(mid + 3, book.top() + 3), QPointF(mid + 6, book.bottom() + 7));
  QLinearGradient lamp(area.topLeft(), area.bottomRight());
  lamp.setColorAt(0, QColor(255, 230, 180, 60));
  lamp.setColorAt(1, QColor(0, 0, 0, 50));
  p.fillRect(area, lamp);
  p.end();
  Develop(image, 19, 5);
  return image;
}

// The span follows the height alone: at 96 by 72 it is 61.2, which puts the wing tips at about x
// 20 and 85, inside the picture.
QImage KestrelOverFields(QSize size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  std::mt19937 random(29);
  const QRectF area(QPointF(0, 0), size);
  Country(p, area, size.height() * 0.6, random);
  Sun(p, QPointF(size.width() * 0.15, size.height() * 0.2), size.height() * 0.45);
  Kestrel(p, QPointF(size.width() * 0.55, size.height() * 0.38), size.height() * 0.85, 0.6);
  p.end();
  Develop(image, 23, 5);
  return image;
}

QImage LoneTree(QSize size) {
  QImage image = Canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  std::mt19937 random(31);
  const QRectF area(QPointF(0, 0), size);
  Country(p, area, size.height() * 0.62, random);
  Sun(p, QPointF(size.width() * 0.75, size.height() * 0.35), size.height() * 0.55);
  Tree(p, QPointF(size.width() * 0.45, size.height() * 0.92), size.height() * 0.72, random);
  p.end();
  Develop(image, 37, 5);
  return image;
}

// The case numbers must follow the order of kPhotoFiles, which supplies the size; reordering the
// table would paint scenes under the wrong names. An index past its end gives a null image.
QImage PaintPhotoFile(size_t index) {
  if (index >= kPhotoFiles.size()) return {};
  const TPhotoFile& file = kPhotoFiles[index];
  const QSize size(file.width, file.height);
  switch (index) {
    case 0:
      return SplashBanner(size);
    case 1:
      return Bookshelf(size);
    case 2:
      return Logo(size);
    case 3:
      return HoveringKestrel(size, 0.25);
    case 4:
      return HoveringKestrel(size, 0.75);
    case 5:
      return OpenBookOnDesk(size);
    case 6:
      return KestrelOverFields(size);
    case 7:
      return LoneTree(size);
    default:
      // Indexes 0 to 7 are taken above, so the unsigned subtraction cannot wrap. Indexes 8 to 15
      // get the phases 0 to 0.875; phase 1 is left out because it would repeat phase 0.
      return HoveringKestrel(size, double(index - kFirstSplashFrame) / kSplashFrameCount);
  }
}

}  // namespace kestrel::resources::scenes
