// The about box's launcher for tests: records what it was asked to open and
// succeeds or fails as told.
#pragma once

#include <QList>
#include <QUrl>

#include "about/launcher.h"

namespace kestrel::about {

class TRecordingLauncher : public TLauncher {
 public:
  explicit TRecordingLauncher(bool succeeds = true) : succeeds_(succeeds) {}
  bool Open(const QUrl& address) override {
    opened.append(address);
    return succeeds_;
  }
  QList<QUrl> opened;

 private:
  bool succeeds_;
};

}  // namespace kestrel::about
