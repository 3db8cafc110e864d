// TStatusPanels: the nine panels of the main window's status bar, from the
// left: 0 text (the long hint of what the pointer is over), 1 gauge, 2 Tutor size, 3 zipped size, 4 CAPS,
// 5 NUM, 6 SCROLL, 7 today's date ("mm/dd/yy"), 8 the current time ("hh:mm"). The
// keyboard, date and time panels keep themselves up to date.
#pragma once

#include <QDateTime>
#include <QList>
#include <QTimer>

#include "app/chrome/keyboard_state.h"

class QLabel;
class QProgressBar;
class QStatusBar;
class QWidget;

namespace kestrel::app::chrome {

class TStatusPanels : public QObject {
  Q_OBJECT

 public:
  enum TPanel { kText, kGauge, kSize, kZipped, kCaps, kNum, kScroll, kDate, kTime, kPanelCount };

  explicit TStatusPanels(QStatusBar& bar);

  QProgressBar& Gauge() const { return *gauge_; }
  void SetText(TPanel panel, const QString& text);
  // What a panel shows (the gauge's text for the gauge).
  QString Text(TPanel panel) const;
  QWidget& Panel(TPanel panel) const { return *panels_[panel]; }

  // Shows the lock states and the date and time of `now`.
  void Update(const QDateTime& now);

 private:
  QLabel* Label(TPanel panel) const;

  QList<QWidget*> panels_;
  QProgressBar* gauge_ = nullptr;
  TKeyboardState keyboard_;
  QTimer timer_;
};

}  // namespace kestrel::app::chrome
