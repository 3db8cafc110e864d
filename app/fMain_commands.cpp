// The main window's command handlers. Commands without effect have empty
// bodies in the header; the tree commands are in fMain_tree.cpp.
#include <QApplication>
#include <QLineEdit>
#include <QTextCharFormat>

#include "about/about_box2.h"
#include "app/chrome/termination_signals.h"
#include "app/fMain.h"
#include "app/find/find_commands.h"
#include "app/pages/memo_binding.h"
#include "app/pages/tutor_page.h"
#include "richbar/richedit/rich_edit.h"
#include "schema/stored_date.h"
#include "schema/topic_schema.h"

namespace kestrel::app {

namespace richedit = richbar::richedit;

// Carries out the exit, edit, find, about and status commands. The edit commands act on whichever
// editor has the window's focus and do nothing when it is of another kind. StorePendingEdits is
// the gate for commands that leave the current record or table: it has StoreAll write the editors
// and then the record, and a false result means the caller must stop. The status commands write
// straight to the current record of topic_table_.
void TForm1::FileExit1Execute() { close(); }

// A termination signal takes the same path as the Exit command, so close() still lets the window's
// close handling run.
void TForm1::ExitWhenSignalled(chrome::TTerminationSignals& termination) {
  connect(&termination, &chrome::TTerminationSignals::Received, this, [this] { FileExit1Execute(); });
}

// ---- Edit menu: the focused editor, a rich-text page or the grid's cell editor.

richedit::TRichEdit* TForm1::FocusedRichEdit() const {
  // Gives null when nothing or another kind of widget has the focus. The window remembers its
  // focus child while a menu is open, so a menu command still finds the editor.
  return qobject_cast<richedit::TRichEdit*>(focusWidget());
}

void TForm1::EditCut1Execute() {
  if (auto* text = qobject_cast<QTextEdit*>(focusWidget())) {
    text->cut();
  } else if (auto* line = qobject_cast<QLineEdit*>(focusWidget())) {
    line->cut();
  }
}

void TForm1::EditCopy1Execute() {
  if (auto* text = qobject_cast<QTextEdit*>(focusWidget())) {
    text->copy();
  } else if (auto* line = qobject_cast<QLineEdit*>(focusWidget())) {
    line->copy();
  }
}

void TForm1::EditPaste1Execute() {
  if (richedit::TRichEdit* editor = FocusedRichEdit()) editor->paste();
}

void TForm1::ToggleStyle(const std::function<void(richedit::TRichEdit&)>& toggle) {
  if (richedit::TRichEdit* editor = FocusedRichEdit()) toggle(*editor);
}

void TForm1::EditBold1Execute() {
  ToggleStyle([](richedit::TRichEdit& editor) {
    QTextCharFormat format;
    // Any weight above Normal counts as bold: demi-bold text turns Normal, light text turns Bold.
    format.setFontWeight(editor.currentCharFormat().fontWeight() > QFont::Normal ? QFont::Normal
                                                                                 : QFont::Bold);
    // The format holds only the weight, so merging it leaves font, size and the other styles as
    // they are.
    editor.mergeCurrentCharFormat(format);
  });
}

void TForm1::EditItalic1Execute() {
  ToggleStyle([](richedit::TRichEdit& editor) {
    QTextCharFormat format;
    format.setFontItalic(!editor.currentCharFormat().fontItalic());
    editor.mergeCurrentCharFormat(format);
  });
}

void TForm1::EditUnderline1Execute() {
  ToggleStyle([](richedit::TRichEdit& editor) {
    QTextCharFormat format;
    format.setFontUnderline(!editor.currentCharFormat().fontUnderline());
    editor.mergeCurrentCharFormat(format);
  });
}

void TForm1::EditFind1Execute() { find_commands_->Find(); }
void TForm1::EditFindNext1Execute() { find_commands_->FindNext(); }
void TForm1::EditFindInBase1Execute() { find_commands_->FindInKnowledgeBase(); }

// HoldsText is asked only after a failed StoreAll, to tell text that is still held from other
// failures, which get no message here.
bool TForm1::StorePendingEdits() {
  if (StoreAll()) return true;
  // A lock shows no message box of its own: the command that stops here says why.
  if (HoldsText()) {
    dialogs_.Message(this, QMessageBox::Information, chrome::kApplicationTitle, kTextStillKept,
                     QMessageBox::Ok);
  }
  return false;
}

bool TForm1::HoldsText() const {
  return tutor_page_->Held() || example_binding_->Held() || notes_binding_->Held();
}

// Stops at the first step that fails, so the record is not posted while an editor could not store
// its text.
bool TForm1::StoreAll() {
  if (!tutor_page_->Save()) return false;
  for (pages::TMemoBinding* binding : {example_binding_, notes_binding_}) {
    if (!binding->RetryHeld(0, true)) return false;
  }
  return errors_.Run([this] {
    const engine::TTableState state = topic_table_.State();
    // Post is valid only in these two states; a browsing table is left alone. Insert covers the
    // root record that FileNew1Execute appends and leaves unposted.
    if (state == engine::TTableState::Edit || state == engine::TTableState::Insert) topic_table_.Post();
  });
}

// A new box for every call, shown modally.
void TForm1::HelpAbout1Execute() {
  about::TAboutBox2 box(this, about::TAboutServices{.dialogs = &dialogs_});
  dialogs_.ShowModal(box);
}

// ---- Status commands: on the current record, whatever the tree selects.

void TForm1::SetStatus(int32_t code) {
  // The record must be in edit state before its fields are set. The change date is written with
  // the status, so one Post stores both.
  topic_table_.Edit();
  topic_table_.FieldByName(schema::kFieldStatus).SetAsInteger(code);
  topic_table_.FieldByName(schema::kFieldModified).SetAsDateTime(schema::TodaysDate(topic_table_.Session()));
  topic_table_.Post();
}

void TForm1::StatusNonEmpty1Click() { SetStatus(schema::kStatusFilled); }
void TForm1::StatusEmpty1Click() { SetStatus(schema::kStatusEmpty); }
void TForm1::btnTopicNewClick() { SetStatus(schema::kStatusNew); }

}  // namespace kestrel::app
