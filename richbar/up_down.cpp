/*
 * Stacks two arrow buttons beside an integer field and turns each click, including the repeats of
 * a held button, into one step of the field's number. Text that parses as an integer overrides the
 * stored position, which is used only when the text does not parse.
 */
#include "richbar/up_down.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrel::richbar {
namespace {

QToolButton* ArrowButton(Qt::ArrowType arrow, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setFixedSize(16, 11);
  return button;
}

}  // namespace

TUpDown::TUpDown(QLineEdit& buddy, int min, int max, int position, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(min), max_(max), position_(std::clamp(position, min, max)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  QToolButton* up = ArrowButton(Qt::UpArrow, "Up", this);
  QToolButton* down = ArrowButton(Qt::DownArrow, "Down", this);
  layout->addWidget(up);
  layout->addWidget(down);
  connect(up, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::Step(int direction) {
  bool is_number = false;
  const int shown = buddy_.text().toInt(&is_number);
  if (is_number) position_ = std::clamp(shown, min_, max_);
  // A typed number outside the range is pulled in before the step: with 1 to 10, a field showing
  // 50 steps down to 9.
  position_ = std::clamp(position_ + direction, min_, max_);
  const QString text = QString::number(position_);
  // At a limit the text usually stays the same, so nothing is written and Stepped is not emitted.
  if (text == buddy_.text()) return;
  buddy_.setText(text);
  emit Stepped();
}

}  // namespace kestrel::richbar
