#include "resources/pictures.h"

#include <QPainter>
#include <QtDebug>

#include "resources/jpeg_image.h"
#include "resources/palette.h"
#include "resources/photo_files.h"
#include "resources/small_pictures.h"

namespace kestrel::resources {
namespace {

// Shown in place of a compiled-in JPEG that cannot be read, which only a
// broken build can cause: the emblem on paper, at the size the window lays
// out for, after a warning naming the file and the reason.
QPixmap StandIn(const TPhotoFile& file) {
  QImage image(file.width, file.height, QImage::Format_RGB32);
  image.fill(QColor(palette::kPaper));
  const int side = std::min(file.width, file.height) * 2 / 3;
  QPainter painter(&image);
  painter.drawImage(QPoint((file.width - side) / 2, (file.height - side) / 2), PaintEmblem(side));
  painter.end();
  return QPixmap::fromImage(image);
}

QPixmap Photo(int index) {
  const TPhotoFile& file = kPhotoFiles[static_cast<size_t>(index)];
  const QByteArray bytes = PhotoBytes(file.name);
  if (bytes.isEmpty()) {
    qWarning("Picture %s is missing from the program", file.name);
    return StandIn(file);
  }
  try {
    const QImage image = DecodeJpeg(bytes);
    if (image.width() != file.width || image.height() != file.height) {
      qWarning("Picture %s is %dx%d, not %dx%d", file.name, image.width(), image.height(), file.width,
               file.height);
      return StandIn(file);
    }
    return QPixmap::fromImage(image);
  } catch (const EJpegError& error) {
    qWarning("Picture %s: %s", file.name, error.what());
    return StandIn(file);
  }
}

}  // namespace

QIcon WindowIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(PaintEmblem(size)));
  return icon;
}

QPixmap SplashTopPicture() { return Photo(0); }
QPixmap SplashSecondPicture() { return Photo(1); }

QList<QPixmap> SplashAnimationFrames() {
  QList<QPixmap> frames;
  for (int i = 0; i < kSplashFrameCount; ++i) frames.append(Photo(kFirstSplashFrame + i));
  return frames;
}

// Eight frames of one wing beat: a hovering kestrel beats about once a second.
int SplashFrameMilliseconds() { return 110; }

QPixmap AboutPicture(int image_number) {
  if (image_number < 1 || image_number > 6) return {};
  return Photo(image_number + 1);
}

QPixmap PatternImage(int index) {
  const QImage image = PaintPatternImage(index);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QPixmap CommandPicture(TCommandPicture picture) { return QPixmap::fromImage(PaintCommandPicture(picture)); }
QPixmap FormatPicture(TFormatPicture picture) { return QPixmap::fromImage(PaintFormatPicture(picture)); }

QCursor DragCursor() {
  return QCursor(QPixmap::fromImage(PaintDragCursor(TDragKind::kMove)), kDragHotSpot.x(), kDragHotSpot.y());
}
QCursor CopyCursor() {
  return QCursor(QPixmap::fromImage(PaintDragCursor(TDragKind::kCopy)), kDragHotSpot.x(), kDragHotSpot.y());
}
QCursor NoDropCursor() {
  return QCursor(QPixmap::fromImage(PaintDragCursor(TDragKind::kRefused)), kDragHotSpot.x(),
                 kDragHotSpot.y());
}

}  // namespace kestrel::resources
