/*
 * Joins the find window, the search dock and the main window's pages. A page search runs from the
 * menu or the window's button into FindNext, which picks an editor and searches it. A search of
 * the knowledge base starts in the dock, which asks back here for the files to read, and a chosen
 * match returns through ShowResult. The page last searched is remembered between calls, and so is
 * the knowledge base last searched, so that old matches are not applied to another one.
 */
#include "app/find/find_commands.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextCursor>

#include "app/find/find_dialog.h"
#include "app/find/knowledge_search_dock.h"
#include "engine/EngineTable.h"
#include "richbar/dialogs/dialogs.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/topic_schema.h"
#include "search/knowledge_search.h"

namespace kestrel::app::find {

namespace richedit = richbar::richedit;

namespace {

// PageCtl1's pages: List, Tutor, Example, Notes.
constexpr int kListPage = 0;
constexpr int kTutorPage = 1;
constexpr int kExamplePage = 2;
constexpr int kNotesPage = 3;

}  // namespace

// The window owns this object, the find window and the dock. `parts_` holds references, so the
// table, pages and editors must stay alive as long as these commands can be called.
TFindCommands::TFindCommands(const TFindParts& parts) : QObject(&parts.window), parts_(parts) {
  dialog_ = new TFindDialog(&parts_.window);
  connect(dialog_, &TFindDialog::FindNextClicked, this, &TFindCommands::FindNext);
  // The dock calls this function at the start of each search, so the table open at that moment is
  // the one searched. Returning nothing calls the search off.
  dock_ = new TKnowledgeSearchDock(
      &parts_.window, parts_.session,
      [this]() -> std::optional<TKnowledgeSearchDock::TTarget> {
        engine::TEngineTable& table = parts_.table;
        if (!table.Active()) {
          Message(QStringLiteral("Open a knowledge base first: there is nothing to search."));
          return std::nullopt;
        }
        // The search reads the files: what was typed into the current
        // record must be in them.
        parts_.store_pending_edits();
        searched_directory_ = table.DatabaseName();
        searched_table_ = table.TableName();
        return TKnowledgeSearchDock::TTarget{searched_directory_, searched_table_};
      },
      parts_.run);
  parts_.window.addDockWidget(Qt::BottomDockWidgetArea, dock_);
  dock_->hide();
  connect(dock_, &TKnowledgeSearchDock::ResultChosen, this, &TFindCommands::ShowResult);
}

// focusWidget() names the child that has the focus or would get it with the window active, so a
// page is still recognised while the find window is in front. Any other widget gives null.
richedit::TRichEdit* TFindCommands::FocusedPage() const {
  return qobject_cast<richedit::TRichEdit*>(parts_.window.focusWidget());
}

QTextEdit* TFindCommands::TargetEditor() const {
  if (richedit::TRichEdit* focused = FocusedPage()) return focused;
  switch (parts_.pages.currentIndex()) {
    case kTutorPage:
      return &parts_.tutor_edit;
    case kExamplePage:
      return &parts_.example_edit;
    case kNotesPage:
      return &parts_.notes_edit;
    default:
      return nullptr;
  }
}

void TFindCommands::Find() {
  // On the List page without a focused editor there is no new target, and the page used before
  // stays.
  if (QTextEdit* editor = TargetEditor()) target_ = editor;
  // A selection within one line is what the user wants to find, most likely.
  const QString selected = target_ ? target_->textCursor().selectedText() : QString();
  // selectedText() marks a line end with a paragraph separator, not a newline; a selection that
  // holds one leaves the previous search text in place.
  if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
    dialog_->TextEdit().setText(selected);
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
  dialog_->TextEdit().setFocus();
  dialog_->TextEdit().selectAll();
}

void TFindCommands::FindNext() {
  // The focused page wins, then the remembered one, then the page shown. The remembered pointer is
  // a QPointer, so an editor that was destroyed counts as none.
  if (QTextEdit* editor = FocusedPage()) target_ = editor;
  if (!target_) target_ = TargetEditor();
  const QString text = dialog_->Text();
  if (text.isEmpty()) {
    Find();
    return;
  }
  if (!target_) {
    Message(QStringLiteral(
        "Find looks in the text of the Tutor, Example and Notes pages: show one of them first."));
    return;
  }
  switch (FindInPage(*target_, text, dialog_->Options())) {
    case TFindOutcome::kFound:
      break;
    // A wrapped search has selected a match too; the message only tells that it started over from
    // the top.
    case TFindOutcome::kWrapped:
      Message(QStringLiteral("No more matches of \"%1\" below; searching again from the top of the page.")
                  .arg(text));
      break;
    case TFindOutcome::kNotFound:
      Message(QStringLiteral("Cannot find \"%1\".").arg(text));
      break;
  }
}

void TFindCommands::FindInKnowledgeBase() {
  dock_->show();
  dock_->raise();
  dock_->TextEdit().setFocus();
  dock_->TextEdit().selectAll();
}

void TFindCommands::ShowResult(int id, int field, int offset, int length, const QString& match) {
  // Everything runs inside `run`, so an exception from storing, moving or reading is shown to the
  // user instead of escaping into the signal that called this.
  parts_.run([&] {
    engine::TEngineTable& table = parts_.table;
    if (!table.Active()) return;
    // An ID of another knowledge base would find the wrong topic, or none.
    if (table.DatabaseName() != searched_directory_ || table.TableName() != searched_table_) {
      Message(QStringLiteral("These matches are from another knowledge base: search again."));
      return;
    }
    // Selecting the node is the tree's way to a record: pending Tutor text is
    // stored first, and the Tutor page then shows the found topic's text.
    if (!parts_.select_topic(id) || table.FieldByName(std::string(schema::kFieldId)).AsInteger() != id) {
      // Reached when the tree has no node of this ID, and also when the table stands on a
      // different record after the selection.
      Message(QStringLiteral("The topic was deleted since the search."));
      return;
    }
    QTextEdit* editor = nullptr;
    int page = kListPage;
    switch (static_cast<search::TSearchField>(field)) {
      // A caption has no rich-text editor: the List page is shown and the null editor ends the
      // work below.
      case search::TSearchField::kTopic:
        break;
      case search::TSearchField::kContent:
        page = kTutorPage;
        editor = &parts_.tutor_edit;
        break;
      case search::TSearchField::kExample:
        page = kExamplePage;
        editor = &parts_.example_edit;
        break;
      case search::TSearchField::kNotes:
        page = kNotesPage;
        editor = &parts_.notes_edit;
        break;
    }
    parts_.pages.setCurrentIndex(page);
    if (editor == nullptr || length == 0) return;
    QTextCursor cursor(editor->document());
    // characterCount() includes the final paragraph end, so the last valid position is one less:
    // "abc" counts 4 and allows 0 to 3. The limit keeps offsets from a longer, older text inside
    // the document.
    cursor.setPosition(std::min(offset, editor->document()->characterCount() - 1));
    cursor.setPosition(std::min(offset + length, editor->document()->characterCount() - 1),
                       QTextCursor::KeepAnchor);
    // The page changed since the search (or reads differently): the first
    // match of the same text instead.
    if (cursor.selectedText().compare(match, Qt::CaseInsensitive) != 0) {
      cursor = editor->document()->find(match, 0);
      // The text is gone from the page: the right topic and page stay shown, with nothing
      // selected.
      if (cursor.isNull()) return;
    }
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    editor->setFocus();
    // Find Next goes on in this page afterwards.
    target_ = editor;
  });
}

void TFindCommands::Message(const QString& text) {
  parts_.dialogs.Message(&parts_.window, QMessageBox::Information, QStringLiteral("Kestrel"), text,
                         QMessageBox::Ok);
}

}  // namespace kestrel::app::find
