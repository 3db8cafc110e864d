// Where a page's formatting bar and ruler go: two holders above its editor,
// the bar's first. AddFormatBar fills them with a bar working on the editor
// and the ruler it keeps in step.
#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::app::pages {

struct TFormatBarSlots {
  QWidget* bar = nullptr;
  QWidget* ruler = nullptr;
};

// Adds the two empty holders to `layout` (whose widget is `parent`), named
// `name` + "Bar" and `name` + "Ruler".
TFormatBarSlots AddFormatBarSlots(QWidget& parent, QVBoxLayout& layout, const QString& name);

// The ruler starts with the main window's margin and indents.
void AddFormatBar(const TFormatBarSlots& bar_slots, richbar::richedit::TRichEdit& editor,
                  richbar::dialogs::TDialogs& dialogs);

}  // namespace kestrel::app::pages
