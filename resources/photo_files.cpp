#include "resources/photo_files.h"

#include <QFile>

// The resources of a static library are registered by hand; registering them
// again is harmless. Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace kestrel::resources {

QByteArray PhotoBytes(const char* name) {
  RegisterPictureResources();
  QFile file(QStringLiteral(":/kestrel/photos/") + QString::fromLatin1(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

}  // namespace kestrel::resources
