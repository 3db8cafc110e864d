// Saves a picture of a widget into the test run's screenshot folder
// ($KESTREL_SCREENSHOT_DIR, set by the build) so a person can look at it.
#pragma once

#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace kestrel::testing {

// Returns the file written, or an empty string when no folder is set.
inline QString SaveScreenshot(QWidget& widget, const QString& name) {
  const char* folder = std::getenv("KESTREL_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == '\0') return {};
  QDir().mkpath(QString::fromLocal8Bit(folder));
  const QString path = QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png");
  return widget.grab().save(path) ? path : QString();
}

}  // namespace kestrel::testing
