/*
 * Builds the status bar's widgets in the order of TPanel and refreshes the keyboard, date and time
 * panels from a timer. The panel number is at once the index into kWidths and into panels_, so the
 * three must keep the same order. Texts reach the labels through SetText, which also spares
 * unchanged ones.
 */
#include "app/chrome/status_panels.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

namespace kestrel::app::chrome {
namespace {

// Widths in pixels; the lock panels are sized to their texts.
constexpr int kWidths[TStatusPanels::kPanelCount] = {200, 200, 100, 100, 40, 34, 53, 50, 50};
// How often the keyboard, date and time panels look again.
constexpr int kRefreshMilliseconds = 250;

}  // namespace

TStatusPanels::TStatusPanels(QStatusBar& bar) : QObject(&bar) {
  bar.setFont(QFont(QStringLiteral("Arial"), 8));
  for (int panel = 0; panel < kPanelCount; ++panel) {
    QWidget* widget = nullptr;
    if (panel == kGauge) {
      gauge_ = new QProgressBar(&bar);
      gauge_->setAlignment(Qt::AlignCenter);
      gauge_->setRange(0, 100);
      gauge_->setValue(0);
      gauge_->setTextVisible(false);
      widget = gauge_;
    } else {
      auto* label = new QLabel(&bar);
      label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      label->setLineWidth(1);
      label->setMargin(0);
      label->setIndent(1);
      widget = label;
    }
    widget->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
    widget->setFixedWidth(kWidths[panel]);
    // The gauge comes before kCaps, so a panel from here on is a label and the cast holds.
    if (panel >= kCaps) {
      static_cast<QLabel*>(widget)->setAlignment(Qt::AlignCenter);
    }
    bar.addWidget(widget);
    panels_.append(widget);
  }
  connect(&timer_, &QTimer::timeout, this, [this] { Update(QDateTime::currentDateTime()); });
  timer_.start(kRefreshMilliseconds);
  // The first tick comes only after 250 milliseconds; this call fills the panels at once.
  Update(QDateTime::currentDateTime());
}

QLabel* TStatusPanels::Label(TPanel panel) const {
  return panel == kGauge ? nullptr : static_cast<QLabel*>(panels_[panel]);
}

void TStatusPanels::SetText(TPanel panel, const QString& text) {
  // The gauge has no label, so a text meant for it is dropped.
  if (QLabel* label = Label(panel)) {
    if (label->text() != text) label->setText(text);
  }
}

QString TStatusPanels::Text(TPanel panel) const {
  if (QLabel* label = Label(panel)) return label->text();
  return gauge_->text();
}

void TStatusPanels::Update(const QDateTime& now) {
  // Without a reading the three lock panels go blank, just as for locks that are off. The date and
  // time do not depend on it: 21 March 2000, five past two in the afternoon, gives "03/21/00" and
  // "14:05".
  const std::optional<TLockStates> locks = keyboard_.Read();
  SetText(kCaps, locks && locks->caps ? QStringLiteral(" CAPS ") : QString());
  SetText(kNum, locks && locks->num ? QStringLiteral(" NUM ") : QString());
  SetText(kScroll, locks && locks->scroll ? QStringLiteral(" SCROLL ") : QString());
  SetText(kDate, now.date().toString(QStringLiteral("MM/dd/yy")));
  SetText(kTime, now.time().toString(QStringLiteral("hh:mm")));
}

}  // namespace kestrel::app::chrome
