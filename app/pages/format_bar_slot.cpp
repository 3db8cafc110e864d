/*
 * Builds the strip above a page's editor in two steps: AddFormatBarSlots reserves two empty
 * holders in the page's layout, and AddFormatBar later puts a ruler and a bar into them and
 * connects the bar to the ruler and the editor.
 */
#include "app/pages/format_bar_slot.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "richbar/Toolbar1.h"
#include "richbar/ruler.h"

namespace kestrel::app::pages {
namespace {

QWidget* Holder(QWidget& parent, QVBoxLayout& layout, const QString& name) {
  auto* holder = new QWidget(&parent);
  holder->setObjectName(name);
  // Passing the holder to the constructor also installs the layout on it.
  auto* inner = new QVBoxLayout(holder);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  layout.addWidget(holder);
  return holder;
}

// Every page's ruler starts here; the bar moves the handles to the caret's
// paragraph from then on.
constexpr int kRulerMarginLeft = 20;
constexpr int kRulerIndentFirst = 2;
constexpr int kRulerIndentLeft = 2;
constexpr int kRulerIndentRight = 659;

}  // namespace

TFormatBarSlots AddFormatBarSlots(QWidget& parent, QVBoxLayout& layout, const QString& name) {
  TFormatBarSlots bar_slots;
  bar_slots.bar = Holder(parent, layout, name + QStringLiteral("Bar"));
  bar_slots.ruler = Holder(parent, layout, name + QStringLiteral("Ruler"));
  return bar_slots;
}

void AddFormatBar(const TFormatBarSlots& bar_slots, richbar::richedit::TRichEdit& editor,
                  richbar::dialogs::TDialogs& dialogs) {
  auto* ruler = new richbar::TRuler(bar_slots.ruler);
  ruler->SetMarginLeft(kRulerMarginLeft);
  ruler->SetIndents(kRulerIndentFirst, kRulerIndentLeft, kRulerIndentRight);
  // layout() is the one Holder installed, so the slots must come from AddFormatBarSlots; a default
  // TFormatBarSlots has null pointers, which are not checked here.
  bar_slots.ruler->layout()->addWidget(ruler);

  auto* bar = new richbar::TBox1(dialogs, bar_slots.bar);
  bar_slots.bar->layout()->addWidget(bar);
  bar->SetRuler(ruler);
  bar->SetRichEditor(&editor);
}

}  // namespace kestrel::app::pages
