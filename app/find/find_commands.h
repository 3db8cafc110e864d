// TFindCommands: the Edit menu's Find, Find Next and Find in Knowledge Base
// for the main window, which hands over the parts they work on
// (TFindParts). Find and Find Next search the focused rich-text page
// (or the page shown, when no page has the focus); Find in Knowledge Base
// shows the search dock, and a match chosen there makes its record current,
// shows its page and selects the match.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "app/find/page_finder.h"

class QMainWindow;
class QTabWidget;
class QTextEdit;

namespace kestrel::engine {
class TEngineTable;
class TFileSession;
}  // namespace kestrel::engine
namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::app::find {

class TFindDialog;
class TKnowledgeSearchDock;

struct TFindParts {
  // Holds the find window and the search dock; its focus picks the page.
  QMainWindow& window;
  engine::TEngineTable& table;
  // The pages List, Tutor, Example, Notes, in that order.
  QTabWidget& pages;
  richbar::richedit::TRichEdit& tutor_edit;
  richbar::richedit::TRichEdit& example_edit;
  richbar::richedit::TRichEdit& notes_edit;
  richbar::dialogs::TDialogs& dialogs;
  engine::TFileSession& session;
  // Writes what was typed into the current record into the files.
  std::function<void()> store_pending_edits;
  // Runs a step; whatever escapes it is shown. Returns false when it failed.
  std::function<bool(const std::function<void()>&)> run;
  // Makes the topic `id` current the way the tree does; false when the
  // tree has no node of that ID.
  std::function<bool(int32_t id)> select_topic;
};

class TFindCommands : public QObject {
  Q_OBJECT

 public:
  // Lives as long as the window (its child).
  explicit TFindCommands(const TFindParts& parts);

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
  richbar::richedit::TRichEdit* FocusedPage() const;
  // The focused rich-text page, else the editor of the page shown.
  QTextEdit* TargetEditor() const;
  void Message(const QString& text);

  TFindParts parts_;
  TFindDialog* dialog_;
  TKnowledgeSearchDock* dock_;
  QPointer<QTextEdit> target_;
  // The knowledge base the dock's matches come from.
  std::string searched_directory_;
  std::string searched_table_;
};

}  // namespace kestrel::app::find
