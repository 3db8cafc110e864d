// Hints of actions and menus: the text before "|" is the tooltip, the text
// after it the status-bar text; a hint without "|" is both.
#pragma once

#include <QAction>
#include <QString>

namespace kestrel::app::chrome {

inline QString ShortHint(const QString& hint) { return hint.section(QLatin1Char('|'), 0, 0); }

inline QString LongHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.mid(bar + 1);
}

inline void SetHint(QAction& action, const QString& hint) {
  action.setToolTip(ShortHint(hint));
  action.setStatusTip(LongHint(hint));
}

}  // namespace kestrel::app::chrome
