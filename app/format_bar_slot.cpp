/*
 * Appends two empty holder widgets without margins to a page's layout, first the bar's and then
 * the ruler's, and returns both to the caller.
 */
#include "app/format_bar_slot.h"

#include <QVBoxLayout>
#include <QWidget>

namespace kestrel::app {
namespace {

QWidget* Holder(QWidget& parent, QVBoxLayout& layout, const QString& name) {
  auto* holder = new QWidget(&parent);
  holder->setObjectName(name);
  auto* inner = new QVBoxLayout(holder);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  layout.addWidget(holder);
  return holder;
}

}  // namespace

TFormatBarSlots AddFormatBarSlots(QWidget& parent, QVBoxLayout& layout, const QString& name) {
  TFormatBarSlots bar_slots;
  // The name "Notes" gives the object names "NotesBar" and "NotesRuler".
  bar_slots.bar = Holder(parent, layout, name + QStringLiteral("Bar"));
  bar_slots.ruler = Holder(parent, layout, name + QStringLiteral("Ruler"));
  return bar_slots;
}

}  // namespace kestrel::app
