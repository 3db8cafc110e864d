// The building blocks of the small pictures (16 x 16 image lists, toolbar
// buttons, cursors): pages, folders, books, arrows, badges and letters, all
// outlined in palette::kInk with a one-pixel pen on half-pixel coordinates so
// that edges stay sharp at 16 pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <functional>

namespace kestrel::resources::glyphs {

// A transparent square image of `size` pixels painted by `paint` with
// antialiasing on.
QImage Paint(int size, const std::function<void(QPainter&)>& paint);

// Fills `path` with a vertical gradient from `light` to `dark` and outlines it.
void Shape(QPainter& painter, const QPainterPath& path, QColor light, QColor dark);

void Page(QPainter& painter, const QRectF& box, bool with_lines);
void Folder(QPainter& painter, const QRectF& box, bool open);
void Book(QPainter& painter, const QRectF& box, QColor cover);
void OpenBook(QPainter& painter, const QRectF& box);
void Disk(QPainter& painter, const QRectF& box);
void Printer(QPainter& painter, const QRectF& box);
void Scissors(QPainter& painter, const QRectF& box);
void Clipboard(QPainter& painter, const QRectF& box);
void Envelope(QPainter& painter, const QRectF& box);
void Gear(QPainter& painter, QPointF centre, qreal radius);
void Pencil(QPainter& painter, QPointF tip, QPointF end);

// A block arrow from `from` to `to` with a shaft `width` pixels wide.
void Arrow(QPainter& painter, QPointF from, QPointF to, QColor colour, qreal width);
// A curved arrow turning back to the left, the undo sign.
void UndoArrow(QPainter& painter, const QRectF& box, QColor colour);
// A round badge with a plus or a minus in white.
void PlusBadge(QPainter& painter, QPointF centre, qreal radius, QColor colour);
void MinusBadge(QPainter& painter, QPointF centre, qreal radius, QColor colour);
// A round badge with a letter or sign in white ("?", "i").
void SignBadge(QPainter& painter, const QRectF& box, QColor colour, const QString& sign);

// Text fitted into `box` as an outlined glyph path, so its size does not
// depend on the fonts installed.
void Letter(QPainter& painter, const QRectF& box, const QString& text, QColor colour, bool italic);

// Horizontal text lines of a paragraph: `align` is Qt::AlignLeft, AlignHCenter
// or AlignRight.
void TextLines(QPainter& painter, const QRectF& box, int count, Qt::Alignment align, QColor colour);

}  // namespace kestrel::resources::glyphs
