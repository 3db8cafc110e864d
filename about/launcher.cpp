/*
 * Builds URLs from captions and passes them to the desktop, using an invalid URL as the sign for
 * blank input.
 */
#include "about/launcher.h"

#include <QDesktopServices>

namespace kestrel::about {

bool TDesktopLauncher::Open(const QUrl& address) {
  return address.isValid() && QDesktopServices::openUrl(address);
}

QUrl WebAddress(const QString& caption) {
  const QString trimmed = caption.trimmed();
  if (trimmed.isEmpty()) return {};
  return QUrl::fromUserInput(trimmed);
}

QUrl MailAddress(const QString& recipient, const QString& subject) {
  QUrl address;
  address.setScheme(QStringLiteral("mailto"));
  address.setPath(recipient.trimmed());
  // Tested after trimming, so a recipient of spaces gives an invalid URL and not a bare "mailto:".
  if (address.path().isEmpty()) return {};
  address.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)),
                   QUrl::StrictMode);
  return address;
}

}  // namespace kestrel::about
