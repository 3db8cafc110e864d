#include "richbar/richedit/link_finder.h"

#include <QRegularExpression>

namespace kestrel::richbar::richedit {

QList<TLink> FindLinks(const QString& text) {
  // A prefix, then anything up to a blank that ends in a character other than
  // punctuation: "see www.example.com." links "www.example.com".
  static const QRegularExpression kLink(
      QStringLiteral(R"((?<![\w.@/])(?:(?:https?|ftp)://|www\.|mailto:|file:)[^\s<>"]*[^\s<>".,;:!?'")\]}])"),
      QRegularExpression::CaseInsensitiveOption);
  QList<TLink> links;
  for (auto it = kLink.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    links.append(TLink{match.capturedStart(), match.capturedLength(), match.captured()});
  }
  return links;
}

}  // namespace kestrel::richbar::richedit
