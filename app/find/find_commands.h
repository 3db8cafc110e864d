// TFindCommands: the Edit menu's Find, Find Next and Find in Knowledge Base
// for the main window. Find and Find Next search the focused rich-text page
// (or the page shown, when no page has the focus); Find in Knowledge Base
// shows the search dock, and a match chosen there makes its record current,
// shows its page and selects the match.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

#include "app/find/page_finder.h"

class QTextEdit;

namespace kestrel::engine {
class TFileSession;
}
namespace kestrel::richbar {
class TDialogs;
class TRichEdit;
}  // namespace kestrel::richbar

namespace kestrel::app {

class TFindDialog;
class TForm1;
class TKnowledgeSearchDock;

class TFindCommands : public QObject {
  Q_OBJECT

 public:
  TFindCommands(TForm1& form, richbar::TDialogs& dialogs, engine::TFileSession& session);

  // Find...: shows the find window for the focused page.
  void Find();
  // Find Next: the next match of the find window's text; the find window
  // when nothing was looked for yet.
  void FindNext();
  // Find in Knowledge Base...: shows the dock with the focus in its text.
  void FindInKnowledgeBase();
  // A chosen match: `field` a search::TSearchField.
  void ShowResult(int id, int field, int offset, int length, const QString& match);

  TFindDialog& Dialog() const { return *dialog_; }
  TKnowledgeSearchDock& Dock() const { return *dock_; }

 private:
  richbar::TRichEdit* FocusedPage() const;
  // The focused rich-text page, else the editor of the page shown.
  QTextEdit* TargetEditor() const;
  void Message(const QString& text);

  TForm1& form_;
  richbar::TDialogs& dialogs_;
  TFindDialog* dialog_;
  TKnowledgeSearchDock* dock_;
  QPointer<QTextEdit> target_;
  // The knowledge base the dock's matches come from.
  std::string searched_directory_;
  std::string searched_table_;
};

}  // namespace kestrel::app
