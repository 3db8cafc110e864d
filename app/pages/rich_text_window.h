// TRichTextWindow: the full-window editor "Edit Rich Text" of a page. It
// edits a copy of the page's text and offers load, save as, save and exit,
// print, page setup, insert object (a picture), and switches for the format
// bar, toolbar, status bar, hints and ruler. "Save and Exit" puts the text
// back into the page (marking it changed). Escape closes the window; when
// the text was changed it first asks whether to put it back (Yes), drop it
// (No) or stay (Cancel).
#pragma once

#include <QDialog>
#include <QPageLayout>
#include <functional>

class QAction;
class QPrinter;
class QStatusBar;
class QToolBar;

namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::app::chrome {
class TErrorHandler;
}  // namespace kestrel::app::chrome

namespace kestrel::app::pages {

class TRichTextWindow : public QDialog {
  Q_OBJECT

 public:
  TRichTextWindow(richbar::richedit::TRichEdit& page, richbar::dialogs::TDialogs& dialogs,
                  chrome::TErrorHandler& errors, QWidget* parent = nullptr);

  richbar::richedit::TRichEdit& Editor() const { return *editor_; }
  // The action with this caption (for the window's tests and its menus).
  QAction* Action(const QString& caption) const;

  void LoadFile();
  void SaveFileAs();
  void SaveAndExit();
  void PrintText();
  void PageSetup();
  void InsertObject();

  // The page-setup step; the default shows Qt's page setup dialog.
  std::function<bool(QWidget*, QPrinter&)> page_setup;

 public slots:
  void reject() override;

 protected:
  bool event(QEvent* event) override;

 private:
  QAction* AddAction(const QString& caption, const QString& hint, const std::function<void()>& handler);
  QAction* AddSwitch(const QString& caption, QWidget* target);

  richbar::richedit::TRichEdit& page_;
  richbar::dialogs::TDialogs& dialogs_;
  chrome::TErrorHandler& errors_;
  richbar::richedit::TRichEdit* editor_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  QList<QAction*> actions_;
  bool hints_ = true;
  QPageLayout page_layout_;
};

}  // namespace kestrel::app::pages
