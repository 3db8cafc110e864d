// FindLinks: the web and mail addresses in a paragraph's text, as the page
// editors show them: words starting with http://, https://, ftp://, www.,
// mailto: or file: (in any letter case), up to the next blank, without
// trailing punctuation.
#pragma once

#include <QList>
#include <QString>

namespace kestrel::richbar::richedit {

struct TLink {
  qsizetype start = 0;  // offset in the text
  qsizetype length = 0;
  QString url;  // the link's text as it stands
  bool operator==(const TLink&) const = default;
};

QList<TLink> FindLinks(const QString& text);

}  // namespace kestrel::richbar::richedit
