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

#include "resources/jpeg_image.h"
#include "resources/photo_files.h"
#include "resources/photo_scenes.h"

constexpr int kQuality = 90;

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
  for (size_t index = 0; index < kestrel::resources::kPhotoFiles.size(); ++index) {
    const auto& file = kestrel::resources::kPhotoFiles[index];
    const QImage scene = kestrel::resources::scenes::PaintPhotoFile(index);
    QByteArray bytes;
    try {
      bytes = kestrel::resources::EncodeJpeg(scene, kQuality);
    } catch (const kestrel::resources::EJpegError& error) {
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
