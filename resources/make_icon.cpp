// Writes the program's icon, the emblem of the window icon, as PNG files for
// the desktop: OUTPUT-FOLDER/<size>x<size>/kestrel.png for each size given.
// The build runs it; the files are installed into the icon theme.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "resources/small_pictures.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT-FOLDER SIZE...\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const QString sized = QStringLiteral("%1/%2x%2").arg(folder).arg(size);
    if (size <= 0 || !QDir().mkpath(sized) ||
        !kestrel::resources::PaintEmblem(size).save(sized + QStringLiteral("/kestrel.png"))) {
      std::fprintf(stderr, "%s: cannot write the %s-pixel icon into %s\n", argv[0], argv[i], argv[1]);
      return 1;
    }
  }
  return 0;
}
