// The scenes behind the JPEG pictures, painted in the palette of the small
// pictures with soft gradients and a film grain so they read as photographs:
// a kestrel hovering over open country, a bookshelf, an open book, a lone
// tree. Used only by make_photos; every scene is seeded and repeatable.
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>

namespace kestrel::resources::scenes {

// The splash window's banner: country at morning, the kestrel and a tree.
QImage SplashBanner(QSize size);
// A shelf of books in the status colours.
QImage Bookshelf(QSize size);
// The emblem on warm paper.
QImage Logo(QSize size);
// The kestrel hovering against the sky; `phase` 0..1 runs one wing beat.
QImage HoveringKestrel(QSize size, double phase);
QImage OpenBookOnDesk(QSize size);
QImage KestrelOverFields(QSize size);
QImage LoneTree(QSize size);

// The scene of kPhotoFiles[index] at its size; a null image past the list.
QImage PaintPhotoFile(size_t index);

}  // namespace kestrel::resources::scenes
