#include "resources/pictures.h"

#include <QColor>

// Placeholder pictures of the right sizes until the drawn set is in.
namespace kestrel::pictures {
namespace {

QPixmap Blank(int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(QColor(200, 200, 200));
  return pixmap;
}

}  // namespace

QIcon WindowIcon() { return QIcon(Blank(32, 32)); }
QPixmap SplashTopPicture() { return Blank(364, 173); }
QPixmap SplashSecondPicture() { return Blank(200, 80); }
QList<QPixmap> SplashAnimationFrames() { return {Blank(130, 75)}; }
int SplashFrameMilliseconds() { return 100; }
QPixmap AboutPicture(int) { return Blank(32, 32); }
QPixmap PatternImage(int index) {
  return index >= 0 && index < kImageListCount ? Blank(kImageSize, kImageSize) : QPixmap();
}
QPixmap CommandPicture(TCommandPicture) { return Blank(kImageSize, kImageSize); }
QPixmap FormatPicture(TFormatPicture) { return Blank(kImageSize, kImageSize); }
QCursor DragCursor() { return QCursor(Qt::DragMoveCursor); }
QCursor CopyCursor() { return QCursor(Qt::DragCopyCursor); }
QCursor NoDropCursor() { return QCursor(Qt::ForbiddenCursor); }

}  // namespace kestrel::pictures
