/*
 * Cuts picked file names at their last "/" or "\", whichever comes later, and looks files up
 * without regard to case.
 */
#include "app/files/kb_file_name.h"

#include <QDir>
#include <QFileInfo>

namespace kestrel::app::files {
namespace {

qsizetype LastSeparator(const QString& file_name) {
  return std::max(file_name.lastIndexOf(QLatin1Char('/')), file_name.lastIndexOf(QLatin1Char('\\')));
}

}  // namespace

TKbFileName SplitKbFileName(const QString& file_name) {
  // Without a separator the search gives -1, so split is 0 and the directory empty; "/kb/a.dat"
  // gives 3 + 1 = 4, hence "/kb/" and "a.dat".
  const qsizetype split = LastSeparator(file_name) + 1;
  return {file_name.left(split).toStdString(), file_name.mid(split).toStdString()};
}

bool KbFileExists(const QString& file_name) {
  const QFileInfo file(file_name);
  if (file.isFile()) return true;
  const QStringList entries = file.absoluteDir().entryList(QDir::Files);
  return std::any_of(entries.begin(), entries.end(), [&file](const QString& entry) {
    return entry.compare(file.fileName(), Qt::CaseInsensitive) == 0;
  });
}

QString WithDefaultExtension(const QString& file_name, const QString& extension) {
  // Only the last part is searched, so "/kb.d/KB" still gets the extension.
  const qsizetype start = LastSeparator(file_name) + 1;
  if (file_name.indexOf(QLatin1Char('.'), start) >= 0 || start == file_name.size()) return file_name;
  return file_name + QLatin1Char('.') + extension;
}

}  // namespace kestrel::app::files
