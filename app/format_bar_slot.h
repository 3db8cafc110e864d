// Where a page's formatting bar and ruler go: above its editor, in the
// holder given. The bar and ruler are not part of this build yet, so the
// holder stays empty.
#pragma once

class QWidget;

namespace kestrel::richbar {
class TRichEdit;
class TDialogs;
}  // namespace kestrel::richbar

namespace kestrel::app {

inline void AddFormatBar(QWidget& /*holder*/, richbar::TRichEdit& /*editor*/,
                         richbar::TDialogs& /*dialogs*/) {}

}  // namespace kestrel::app
