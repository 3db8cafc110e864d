// Paints the editor's JPEG pictures (splash window, its animation, the about
// box) and writes them as the files of photo_files.h. The output is committed
// under resources/photos and compiled in through pictures.qrc; the program is
// not part of the build's run. To paint them again:
//
//   cmake --build build --target kestrel_make_photos
//   build/resources/kestrel_make_photos resources/photos
//
// then rebuild. The scenes are seeded, so the same source gives the same files.
#include <QDir>
#include <QFile>
#include <QImage>
#include <cstdio>
#include <functional>

#include "resources/jpeg_image.h"
#include "resources/photo_files.h"
#include "resources/photo_scenes.h"

namespace {

constexpr int kQuality = 90;

QImage SceneFor(const kestrel::pictures::TPhotoFile& file, int index) {
  using namespace kestrel::pictures::scenes;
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
      return HoveringKestrel(
          size, double(index - kestrel::pictures::kFirstSplashFrame) / kestrel::pictures::kSplashFrameCount);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.exists()) {
    std::fprintf(stderr, "%s: no folder %s\n", argv[0], argv[1]);
    return 1;
  }
  int index = 0;
  for (const auto& file : kestrel::pictures::kPhotoFiles) {
    const QImage scene = SceneFor(file, index++);
    QByteArray bytes;
    try {
      bytes = kestrel::pictures::EncodeJpeg(scene, kQuality);
    } catch (const kestrel::pictures::EJpegError& error) {
      std::fprintf(stderr, "%s: %s\n", file.name, error.what());
      return 1;
    }
    QFile out(folder.filePath(QString::fromLatin1(file.name)));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(out.fileName()));
      return 1;
    }
    std::printf("%s %dx%d %lld bytes\n", file.name, file.width, file.height,
                static_cast<long long>(bytes.size()));
  }
  return 0;
}
