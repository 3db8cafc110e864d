// TPageEditorSupport: what every page editor of the main window does beyond
// editing: opens clicked links in the desktop's browser or mail program,
// prints with the job name "Cobalt 4" and 1-inch margins, and opens the
// full-window editor "Edit Rich Text" from its context menu.
#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>

namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

class QPoint;

namespace kestrel::app::chrome {
class TErrorHandler;
}  // namespace kestrel::app::chrome

namespace kestrel::app::pages {

inline const QString kPrintJobName = QStringLiteral("Cobalt 4");

class TPageEditorSupport : public QObject {
  Q_OBJECT

 public:
  // Lives as long as `editor` (its child).
  TPageEditorSupport(richbar::richedit::TRichEdit& editor, richbar::dialogs::TDialogs& dialogs,
                     chrome::TErrorHandler& errors);

  void PrintText();
  // Opens the full-window editor on a copy of the text; "Save and Exit"
  // brings the text back. Returns the window (it frees itself on close).
  QWidget* OpenFullWindow();
  void OpenLink(const QString& url);

 private:
  void ShowMenu(const QPoint& position);

  richbar::richedit::TRichEdit& editor_;
  richbar::dialogs::TDialogs& dialogs_;
  chrome::TErrorHandler& errors_;
};

// The page layout of the editor's prints: 1-inch margins on each side.
QPageLayout DefaultPageLayout();
// Printing of a page's text on `layout`: asks through the dialog seam, then prints.
void PrintRichText(richbar::richedit::TRichEdit& editor, richbar::dialogs::TDialogs& dialogs, QWidget* parent,
                   const QPageLayout& layout = DefaultPageLayout());

}  // namespace kestrel::app::pages
