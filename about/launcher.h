// TLauncher: hands an address to the desktop (the web browser, or the mail
// program for a "mailto:" address) and says whether that worked.
// TDesktopLauncher does it through QDesktopServices.
#pragma once

#include <QUrl>

namespace kestrel::about {

class TLauncher {
 public:
  virtual ~TLauncher() = default;
  // Does not wait for the program started; false when none could be started.
  virtual bool Open(const QUrl& address) = 0;
};

class TDesktopLauncher : public TLauncher {
 public:
  bool Open(const QUrl& address) override;
};

// The address a web link's caption names: "www.tarn.example" is taken as
// "http://www.tarn.example"; an empty or unusable caption gives an invalid URL.
QUrl WebAddress(const QString& caption);
// "mailto:" + recipient + "?subject=" + subject, the subject percent-encoded
// so that "&", "#" or "?" in it stay part of the subject.
QUrl MailAddress(const QString& recipient, const QString& subject);

}  // namespace kestrel::about
