// TBox1: the formatting bar above a rich-text page. It edits the character and
// paragraph formatting of the editor attached to it, follows the caret, keeps
// the ruler between itself and the editor in step with the paragraph's
// indents, and loads, saves and prints the editor's text.
//
// Without an editor every control of the bar is disabled. Every dialog goes
// through TDialogs; every failure ends the command with a message box.
#pragma once

#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "resources/pictures.h"
#include "richbar/dialogs/dialogs.h"
#include "richbar/ruler.h"
#include "richbar/text_attributes.h"

class QAction;
class QComboBox;
class QLineEdit;
class QPrinter;
class QToolBar;

namespace kestrel::richbar::richedit {
class TRichEdit;
}  // namespace kestrel::richbar::richedit

namespace kestrel::richbar {

class TUpDown;

// A panel that builds its controls when constructed and then raises OnCreate.
// An exception in the OnCreate handler is shown by the application's error
// handler and does not stop construction.
class TBox : public QWidget {
  Q_OBJECT
 public:
  using TCreateHandler = std::function<void()>;

 protected:
  TBox(dialogs::TDialogs& dialogs, QWidget* parent);

  // Called by the derived panel once its controls exist.
  void RaiseCreate(const TCreateHandler& on_create);
  // The application's error handler: a message box with an error icon and the
  // application's title.
  void ReportError(const QString& message);
  // Runs a command; an exception it throws ends it and is reported.
  void RunCommand(const std::function<void()>& command);

  dialogs::TDialogs& dialogs_;
};

class TBox1 : public TBox {
  Q_OBJECT
 public:
  // The largest font size the bar applies: larger sizes are refused.
  static constexpr int kMaxFontSize = 1638;

  explicit TBox1(dialogs::TDialogs& dialogs, QWidget* parent = nullptr);
  ~TBox1() override;

  richedit::TRichEdit* RichEditor() const { return editor_; }
  TRuler* Ruler() const { return ruler_; }
  const QString& LastFileName() const { return last_file_name_; }
  int IndentAmount() const { return indent_amount_; }
  void SetIndentAmount(int amount) { indent_amount_ = amount; }

  // Attaches the editor the bar works on (empty detaches); the bar is told when
  // it is destroyed.
  void SetRichEditor(richedit::TRichEdit* editor);
  // Attaches the ruler the bar keeps in step (empty detaches); the bar is told
  // when it is destroyed.
  void SetRuler(TRuler* ruler);

  // Handlers. The guarded ones return at once while SelectionChange runs;
  // every handler returns at once without an editor.
  void BoxCreate();
  void SelectionChange();
  void IndentChange(TRuler* ruler, TRuler::TIndentKind kind);
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void AlignButtonClick(TParaAttributes::TAlignment alignment);
  void BulletButtonClick();
  void btnFontBiggerButtonClick();
  void btnFontSmallerClick();
  void FontColorButtonClick();
  void btnHighlightClick();
  void btnWrapClick();
  void FontNameChange();
  void FontSizeChange();
  void btnLoadClick();
  void btnSaveClick();
  void PrintButtonClick();
  void CutButtonClick();
  void CopyButtonClick();
  void PasteButtonClick();
  void UndoButtonClick();

 private:
  void BuildControls();
  QAction* AddButton(const char* name, resources::TFormatPicture picture, const QString& hint, bool checkable,
                     const std::function<void()>& command);
  void SetControlsEnabled(bool enabled);
  void FillFontNames();
  void DetachEditor();
  void DetachRuler();
  // False while the editor is being destroyed and no longer an editor.
  bool EditorAlive() const;
  bool Guarded() const { return updating_ || !EditorAlive(); }
  bool Checked(const char* name) const;
  void SetChecked(const char* name, bool checked);

  QToolBar* ToolBar1 = nullptr;
  QComboBox* FontName = nullptr;
  QLineEdit* FontSize = nullptr;
  TUpDown* FontUpDown = nullptr;

  richedit::TRichEdit* editor_ = nullptr;
  // The same object, for asking what it still is while it is being destroyed.
  QObject* editor_object_ = nullptr;
  TRuler* ruler_ = nullptr;
  std::vector<QMetaObject::Connection> editor_connections_;
  std::vector<QMetaObject::Connection> ruler_connections_;
  QString last_file_name_;
  int indent_amount_ = 0;
  bool updating_ = false;
  // The colour dialog opens on the colour chosen last, by either colour button.
  QColor last_colour_ = Qt::black;
  // Created on first use; keeps the printer chosen last.
  std::unique_ptr<QPrinter> printer_;
};

}  // namespace kestrel::richbar
