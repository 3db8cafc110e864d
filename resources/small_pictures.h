// Painters of the small pictures behind pictures.h: each returns a fresh
// transparent kImageSize x kImageSize image (cursors: 32 x 32).
#pragma once

#include <QImage>
#include <QPoint>

#include "resources/pictures.h"

namespace kestrel::resources {

// index 0..kImageListCount-1; a null image outside.
QImage PaintPatternImage(int index);
QImage PaintCommandPicture(TCommandPicture picture);
QImage PaintFormatPicture(TFormatPicture picture);

// The three drag cursors: the pointer with a dragged page, with a plus badge
// for copying, and the refusal sign. The hot spot is the pointer's tip.
enum class TDragKind { kMove, kCopy, kRefused };
QImage PaintDragCursor(TDragKind kind);
inline constexpr QPoint kDragHotSpot{1, 1};

// The window icon's emblem, a stylised "K" grown as a tree of nodes on a rust
// tile, at any size.
QImage PaintEmblem(int size);

}  // namespace kestrel::resources
