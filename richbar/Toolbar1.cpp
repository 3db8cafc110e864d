/*
 * Runs a formatting bar for one rich text editor and, if given, a ruler. SetRichEditor attaches
 * the editor and enables the controls. From then on a button or field runs its handler through
 * RunCommand, which changes the editor by way of TTextAttributes or TParaAttributes, while the
 * editor's signals run SelectionChange, which copies the state at the cursor back into the
 * controls. Handlers report failure by throwing, and RunCommand turns that into a message box. The
 * editor belongs to others and may be destroyed first, so handlers check for it before they touch
 * it.
 */
#include "richbar/Toolbar1.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <stdexcept>

#include "richbar/editor_snapshot.h"
#include "richbar/richedit/rich_edit.h"
#include "richbar/up_down.h"

namespace kestrel::richbar {
namespace {

constexpr char kCaption[] = "Kestrel";
constexpr char kRichTextFilter[] = "Rich-text files (*.rtf)";
constexpr char kRichTextSuffix[] = "rtf";

// A failure that ends a command; its message is shown as it stands.
class ECommandError : public std::runtime_error {
 public:
  // Stored as UTF-8, which RunCommand reads back the same way, so file names with accents survive
  // the trip through what().
  explicit ECommandError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A hint is "tooltip|status text"; without a bar both are the same text.
void SetHint(QAction& action, const QString& hint) {
  // "Font Name|Select font name" gives the tooltip "Font Name" and the status text "Select font
  // name".
  const qsizetype bar = hint.indexOf('|');
  action.setToolTip(bar < 0 ? hint : hint.left(bar));
  action.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

void SetHint(QWidget& widget, const QString& hint) {
  const qsizetype bar = hint.indexOf('|');
  widget.setToolTip(bar < 0 ? hint : hint.left(bar));
  widget.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// The editing commands of the standard actions, on whichever text control has the focus.
enum class TTextCommand { kCut, kCopy, kUndo };

// A template because QLineEdit, QTextEdit and QPlainTextEdit each declare these slots themselves,
// with no common base class that has them.
template <typename Control>
void Apply(Control& control, TTextCommand command) {
  switch (command) {
    case TTextCommand::kCut:
      control.cut();
      break;
    case TTextCommand::kCopy:
      control.copy();
      break;
    case TTextCommand::kUndo:
      control.undo();
      break;
  }
}

void OnFocusedText(TTextCommand command) {
  // A click on a tool button leaves the focus in the text, so this still finds the control the
  // user was working in. With no focus, or with it on another kind of widget, the casts give null
  // and nothing happens.
  QWidget* focus = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    Apply(*line, command);
  } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
    Apply(*text, command);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
    Apply(*plain, command);
  }
}

QByteArray ReadWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ECommandError(QString("Cannot open file \"%1\". %2").arg(path, file.errorString()));
  }
  QByteArray bytes = file.readAll();
  // readAll() returns what it got even after an error, so only error() tells a failed read from an
  // empty or shorter file.
  if (file.error() != QFileDevice::NoError) {
    throw ECommandError(QString("Cannot read file \"%1\". %2").arg(path, file.errorString()));
  }
  return bytes;
}

// Writes through a temporary file, so a failed write leaves the old file as it was.
void WriteWholeFile(const QString& path, const std::string& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw ECommandError(QString("Cannot create file \"%1\". %2").arg(path, file.errorString()));
  }
  const qint64 size = static_cast<qint64>(bytes.size());
  // A short write skips commit(), and only commit() replaces the old file; the temporary one is
  // dropped when the exception leaves this function.
  if (file.write(bytes.data(), size) != size || !file.commit()) {
    throw ECommandError(QString("Cannot write file \"%1\". %2").arg(path, file.errorString()));
  }
}

}  // namespace

TBox::TBox(dialogs::TDialogs& dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {}

void TBox::RaiseCreate(const TCreateHandler& on_create) {
  // Runs under RunCommand, so a failing handler shows a message instead of ending the construction
  // of the box. An empty handler is skipped.
  if (on_create) RunCommand(on_create);
}

void TBox::ReportError(const QString& message) {
  dialogs_.Message(this, QMessageBox::Critical, kCaption, message, QMessageBox::Ok);
}

// The place where exceptions stop: they must not pass through Qt's signal and event code, which
// calls most commands. What a command changed before it threw stays changed, so a handler that
// needs its old state back has to restore it itself.
void TBox::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    ReportError(QString::fromUtf8(error.what()));
  }
}

TBox1::TBox1(dialogs::TDialogs& dialogs, QWidget* parent) : TBox(dialogs, parent) {
  // The controls come first, because BoxCreate disables the actions made here.
  BuildControls();
  RaiseCreate([this] { BoxCreate(); });
}

TBox1::~TBox1() {
  // Cuts the connections while the members still exist. The child widgets are destroyed later, by
  // the base class, and a signal from them must not reach a handler of a bar that is half gone.
  DetachEditor();
  DetachRuler();
}

// Creates an action and its tool button under one name. Checked and SetChecked look the action up
// by that name, so it must be unique among the bar's actions.
QAction* TBox1::AddButton(const char* name, resources::TFormatPicture picture, const QString& hint,
                          bool checkable, const std::function<void()>& command) {
  auto* action = new QAction(QIcon(resources::FormatPicture(picture)), QString(), this);
  action->setObjectName(name);
  action->setCheckable(checkable);
  SetHint(*action, hint);
  // triggered() comes from the user's click or shortcut, after a checkable action has already
  // flipped, so a handler that calls Checked reads the wanted new state.
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  ToolBar1->addAction(action);
  // The tool button exists only once the action has been added, so this cannot move up.
  ToolBar1->widgetForAction(action)->setObjectName(name);
  return action;
}

// The order of the calls is the order on the bar. The font name, the size and its arrows get no
// handler here; SetRichEditor connects them, as they mean nothing without an editor.
void TBox1::BuildControls() {
  using resources::TFormatPicture;
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(resources::kImageSize, resources::kImageSize));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  layout->addWidget(ToolBar1);
  layout->addStretch();
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  AddButton("btnLoad", TFormatPicture::kLoad, "Load", false, [this] { btnLoadClick(); });
  AddButton("btnSave", TFormatPicture::kSave, "Save", false, [this] { btnSaveClick(); });
  ToolBar1->addSeparator();
  AddButton("btnPrint", TFormatPicture::kPrint, "Print", false, [this] { PrintButtonClick(); });
  ToolBar1->addSeparator();
  // The editing buttons act on whichever text control has the focus; their
  // shortcuts only while the focus is inside the bar, since each editor has its own.
  const struct {
    const char* name;
    TFormatPicture picture;
    QString hint;
    QKeySequence::StandardKey key;
    std::function<void()> command;
  } editing[] = {
      {"btnCut", TFormatPicture::kCut, "", QKeySequence::Cut, [] { OnFocusedText(TTextCommand::kCut); }},
      {"btnCopy", TFormatPicture::kCopy, "", QKeySequence::Copy, [] { OnFocusedText(TTextCommand::kCopy); }},
      {"btnPaste", TFormatPicture::kPaste, "Paste ", QKeySequence::Paste,
       [] {
         if (auto* text = qobject_cast<QTextEdit*>(QApplication::focusWidget())) text->paste();
       }},
      {"btnUndo", TFormatPicture::kUndo, "", QKeySequence::Undo, [] { OnFocusedText(TTextCommand::kUndo); }},
  };
  for (const auto& button : editing) {
    // Undo stands apart from the clipboard buttons, so the separator goes in just before it.
    if (button.key == QKeySequence::Undo) ToolBar1->addSeparator();
    QAction* action = AddButton(button.name, button.picture, button.hint, false, button.command);
    action->setShortcut(button.key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }

  FontName = new QComboBox(ToolBar1);
  FontName->setObjectName("FontName");
  FontName->setEditable(true);
  // A typed name must not join the list, since FontNameChange takes the list as the set of
  // installed fonts.
  FontName->setInsertPolicy(QComboBox::NoInsert);
  FontName->setMaxVisibleItems(10);
  FontName->setMinimumContentsLength(14);
  // Keeps the field at room for 14 characters, however long the longest font name is.
  FontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  SetHint(*FontName, "Font Name|Select font name");
  ToolBar1->addWidget(FontName);
  FontSize = new QLineEdit("8", ToolBar1);
  FontSize->setObjectName("FontSize");
  // Room for five digits and a small margin in the current font.
  FontSize->setFixedWidth(FontSize->fontMetrics().horizontalAdvance("00000") + 8);
  SetHint(*FontSize, "Font Size|Select font size");
  ToolBar1->addWidget(FontSize);
  // Sizes below one point cannot be shown, so the arrows stop at 1.
  FontUpDown = new TUpDown(*FontSize, 1, 100, 8, ToolBar1);
  FontUpDown->setObjectName("FontUpDown");
  ToolBar1->addWidget(FontUpDown);
  ToolBar1->addSeparator();

  AddButton("BoldButton", TFormatPicture::kBold, "Bold", true, [this] { BoldButtonClick(); });
  AddButton("UnderlineButton", TFormatPicture::kUnderline, "Underline", true,
            [this] { UnderlineButtonClick(); });
  AddButton("ItalicButton", TFormatPicture::kItalic, "Italic", true, [this] { ItalicButtonClick(); });
  ToolBar1->addSeparator();
  using TAlignment = TParaAttributes::TAlignment;
  AddButton("LeftAlignButton", TFormatPicture::kAlignLeft, "Left", true,
            [this] { AlignButtonClick(TAlignment::kLeft); });
  AddButton("CenterAlignButton", TFormatPicture::kAlignCenter, "Centre", true,
            [this] { AlignButtonClick(TAlignment::kCenter); });
  AddButton("RightAlignButton", TFormatPicture::kAlignRight, "Right", true,
            [this] { AlignButtonClick(TAlignment::kRight); });
  ToolBar1->addSeparator();
  AddButton("BulletButton", TFormatPicture::kBullets, "Bullets", true, [this] { BulletButtonClick(); });
  AddButton("btnFontColor", TFormatPicture::kFontColor, "", true, [this] { FontColorButtonClick(); });
  AddButton("btnHighlight", TFormatPicture::kHighlight, "Font", true, [this] { btnHighlightClick(); });
  AddButton("btnFontIncrease", TFormatPicture::kFontIncrease, "", true,
            [this] { btnFontBiggerButtonClick(); });
  AddButton("btnFontDecrease", TFormatPicture::kFontDecrease, "", true, [this] { btnFontSmallerClick(); });
  AddButton("btnWrap", TFormatPicture::kWordWrap, "Word wrap", true, [this] { btnWrapClick(); });
}

void TBox1::SetControlsEnabled(bool enabled) {
  for (QAction* action : ToolBar1->actions()) {
    action->setEnabled(enabled);
    // The font fields are widgets of their own inside the bar, so they are switched directly as
    // well as through the actions that carry them.
    if (QWidget* control = ToolBar1->widgetForAction(action)) control->setEnabled(enabled);
  }
}

// The name must be one given to AddButton: findChild returns null for another, and the result is
// used unchecked.
bool TBox1::Checked(const char* name) const { return findChild<QAction*>(name)->isChecked(); }
// Sets the state without running the button's command, since setChecked() does not emit
// triggered().
void TBox1::SetChecked(const char* name, bool checked) { findChild<QAction*>(name)->setChecked(checked); }

bool TBox1::EditorAlive() const {
  // The cast matters while the editor is being destroyed: when destroyed() is emitted only the
  // QObject part is left, so the cast gives null although the pointer is still set.
  return editor_object_ != nullptr && qobject_cast<richedit::TRichEdit*>(editor_object_) != nullptr;
}

// No editor is attached yet; SetRichEditor enables the controls once there is one.
void TBox1::BoxCreate() { SetControlsEnabled(false); }

void TBox1::FillFontNames() {
  // Refilled, not appended to, so that attaching an editor again lists each face once.
  FontName->clear();
  FontName->addItems(QFontDatabase::families());
  // Sorting and filling do not emit activated(), which reports only the user's choice, so no font
  // is applied to the editor.
  FontName->model()->sort(0);
}

// The list also holds the connections from the font fields, not just those from the editor. If
// they stayed, each editor attached later would add another set and a single change would run its
// handler several times.
void TBox1::DetachEditor() {
  for (const QMetaObject::Connection& connection : editor_connections_) disconnect(connection);
  editor_connections_.clear();
}

// Kept apart from the editor's connections, so that changing the editor leaves the ruler attached.
void TBox1::DetachRuler() {
  for (const QMetaObject::Connection& connection : ruler_connections_) disconnect(connection);
  ruler_connections_.clear();
}

void TBox1::SetRichEditor(richedit::TRichEdit* editor) {
  // Attaching the same editor again changes nothing, and its connections are not doubled.
  if (editor == editor_) return;
  // The previous editor no longer drives the bar.
  DetachEditor();
  editor_ = editor;
  editor_object_ = editor;
  // Also reached from destroyed(), so nothing here may use the old editor. The controls go grey
  // but keep their last values.
  if (editor == nullptr) {
    SetControlsEnabled(false);
    return;
  }
  // Each slot goes through RunCommand, so that an exception ends in a message and not in the code
  // that emitted the signal.
  const auto follow = [this] { RunCommand([this] { SelectionChange(); }); };
  const auto font_name = [this] { RunCommand([this] { FontNameChange(); }); };
  const auto font_size = [this] { RunCommand([this] { FontSizeChange(); }); };
  editor_connections_ = {
      connect(editor, &QObject::destroyed, this, [this] { SetRichEditor(nullptr); }),
      connect(editor, &QTextEdit::cursorPositionChanged, this, follow),
      connect(editor, &QTextEdit::selectionChanged, this, follow),
      connect(editor, &QTextEdit::currentCharFormatChanged, this, follow),
      connect(FontName, &QComboBox::activated, this, font_name),
      connect(FontName->lineEdit(), &QLineEdit::editingFinished, this, font_name),
      // A size applies when it is complete (Return or leaving the field), not
      // at each keystroke of it, and at each step of the arrows.
      connect(FontSize, &QLineEdit::editingFinished, this, font_size),
      connect(FontUpDown, &TUpDown::Stepped, this, font_size),
  };
  // Filling replaces the text of the font field, so SelectionChange has to come after it to show
  // the editor's font. The controls are enabled last, when they show true values.
  FillFontNames();
  SelectionChange();
  SetControlsEnabled(true);
  // Wrapping belongs to the whole editor and not to the selection, so SelectionChange leaves it
  // alone; it is read once here, and the button flips along with btnWrapClick afterwards.
  SetChecked("btnWrap", editor->lineWrapMode() != QTextEdit::NoWrap);
}

// Works in either order with SetRichEditor: without a living editor the last call returns at once,
// and attaching one later places the handles.
void TBox1::SetRuler(TRuler* ruler) {
  if (ruler == ruler_) return;
  DetachRuler();
  ruler_ = ruler;
  if (ruler == nullptr) return;
  ruler_connections_ = {
      connect(ruler, &QObject::destroyed, this, [this] { SetRuler(nullptr); }),
      connect(ruler, &TRuler::OnIndentChange, this,
              [this](TRuler* sender, TRuler::TIndentKind kind) {
                RunCommand([this, sender, kind] { IndentChange(sender, kind); });
              }),
      // The right handle's place depends on the ruler's width.
      connect(ruler, &TRuler::ClientWidthChanged, this,
              [this] { RunCommand([this] { SelectionChange(); }); }),
  };
  SelectionChange();
}

void TBox1::SelectionChange() {
  if (!EditorAlive()) return;
  // Marks that the controls are being written by code and not by the user. The local object clears
  // the mark on every way out, an exception included; left set, it would outlast this call.
  updating_ = true;
  struct TClearOnExit {
    bool& flag;
    ~TClearOnExit() { flag = false; }
  } clear_on_exit{updating_};

  const TTextAttributes text(*editor_);
  const TParaAttributes paragraph(*editor_);
  SetChecked("BoldButton", text.Bold());
  SetChecked("ItalicButton", text.Italic());
  SetChecked("UnderlineButton", text.Underline());
  SetChecked("BulletButton", paragraph.Bullets());
  // Setting the text does not emit editingFinished(), so this does not start FontSizeChange.
  FontSize->setText(QString::number(text.Size()));
  FontName->setEditText(text.Name());
  const std::optional<QColor> background = text.Background();
  // Pressed only for a background that stands out: none at all, black, or the colour of the page
  // itself releases the button. On a white page yellow presses it and white does not.
  SetChecked("btnHighlight", background.has_value() && background->rgb() != qRgb(0, 0, 0) &&
                                 background->rgb() != editor_->palette().color(QPalette::Base).rgb());
  // Text in the automatic colour counts as coloured: only explicit black releases the button.
  const std::optional<QColor> colour = text.Colour();
  SetChecked("btnFontColor", !(colour.has_value() && colour->rgb() == qRgb(0, 0, 0)));
  if (ruler_ != nullptr) {
    // The handles are placed from the paragraph's indents and the ruler's present width, so this
    // has to run again whenever either changes.
    const TRulerPositions positions = RulerPositionsFor(paragraph.Indents(), ruler_->ClientWidth());
    ruler_->SetIndents(positions.first, positions.left, positions.right);
  }
  // Only the paragraph's own alignment button is pressed; the others keep their state.
  switch (paragraph.Alignment()) {
    case TParaAttributes::TAlignment::kLeft:
      SetChecked("LeftAlignButton", true);
      break;
    case TParaAttributes::TAlignment::kCenter:
      SetChecked("CenterAlignButton", true);
      break;
    case TParaAttributes::TAlignment::kRight:
      SetChecked("RightAlignButton", true);
      break;
  }
}

// The way back from SelectionChange: turns the places of the ruler's handles into indents of the
// paragraph.
void TBox1::IndentChange(TRuler* ruler, TRuler::TIndentKind kind) {
  if (!EditorAlive() || ruler == nullptr) return;
  // The ruler measures in pixels and the paragraph in points. At 96 dots to the inch, and 72
  // points, one point is about 1.33 pixels.
  const double per_point = PixelsPerPoint(ruler->logicalDpiX());
  TParaAttributes paragraph(*editor_);
  // One undo step for the whole drop.
  QTextCursor step(editor_->document());
  step.beginEditBlock();
  switch (kind) {
    case TRuler::TIndentKind::kFirst:
      paragraph.SetFirstIndent(FirstIndentFromRuler(ruler->IndentFirst(), ruler->MarginLeft(), per_point));
      // The left indent is worked out from both handles, so moving the first one alone changes it
      // too, and it must be written again for the left handle to stay in place.
      paragraph.SetLeftIndent(LeftIndentFromRuler(ruler->IndentLeft(), ruler->IndentFirst(), per_point));
      break;
    case TRuler::TIndentKind::kLeft:
      paragraph.SetLeftIndent(LeftIndentFromRuler(ruler->IndentLeft(), ruler->IndentFirst(), per_point));
      break;
    case TRuler::TIndentKind::kRight:
      paragraph.SetRightIndent(
          RightIndentFromRuler(ruler->width(), ruler->MarginRight(), ruler->IndentRight(), per_point));
      break;
    case TRuler::TIndentKind::kBoth:
      // Only the first indent is written; when both handles move by the same amount the distance
      // between them, and with it the left indent, stays as it was.
      paragraph.SetFirstIndent(FirstIndentFromRuler(ruler->IndentFirst(), ruler->MarginLeft(), per_point));
      break;
  }
  step.endEditBlock();
}

void TBox1::BoldButtonClick() {
  if (Guarded()) return;
  // The click has already flipped the button, so its state is the one to apply; italic, underline
  // and bullets work the same way.
  TTextAttributes(*editor_).SetBold(Checked("BoldButton"));
}

void TBox1::ItalicButtonClick() {
  if (Guarded()) return;
  TTextAttributes(*editor_).SetItalic(Checked("ItalicButton"));
}

void TBox1::UnderlineButtonClick() {
  if (Guarded()) return;
  TTextAttributes(*editor_).SetUnderline(Checked("UnderlineButton"));
}

void TBox1::AlignButtonClick(TParaAttributes::TAlignment alignment) {
  if (Guarded()) return;
  TParaAttributes(*editor_).SetAlignment(alignment);
  // A click on the button that is already pressed releases it, though the alignment stays. This
  // presses it again.
  SelectionChange();
}

void TBox1::BulletButtonClick() {
  if (Guarded()) return;
  TParaAttributes(*editor_).SetBullets(Checked("BulletButton"));
}

void TBox1::btnFontBiggerButtonClick() {
  if (Guarded()) return;
  TTextAttributes text(*editor_);
  const int size = text.Size();
  // One point at a time, so 12 becomes 13; at the largest size the click does nothing.
  if (size < kMaxFontSize) text.SetSize(size + 1);
}

void TBox1::btnFontSmallerClick() {
  if (Guarded()) return;
  TTextAttributes text(*editor_);
  const int size = text.Size();
  // Stops at one point, the smallest size the size field accepts as well.
  if (size > 1) text.SetSize(size - 1);
}

void TBox1::FontColorButtonClick() {
  if (EditorAlive()) {
    // A cancelled dialog gives no value and leaves text and colour alone. The colour chosen last
    // is offered first next time, and the highlight button shares it.
    if (const std::optional<QColor> colour = dialogs_.Colour(this, last_colour_)) {
      last_colour_ = *colour;
      TTextAttributes(*editor_).SetColour(*colour);
    }
  }
  // Stands outside the condition because the click itself pressed the button, which has to come up
  // again after a cancel too.
  SetChecked("btnFontColor", false);
}

void TBox1::btnHighlightClick() {
  if (EditorAlive()) {
    if (const std::optional<QColor> colour = dialogs_.Colour(this, last_colour_)) {
      last_colour_ = *colour;
      TTextAttributes(*editor_).SetBackground(*colour);
      // Collapsed, so that the new background shows instead of the selection's.
      QTextCursor cursor = editor_->textCursor();
      cursor.clearSelection();
      editor_->setTextCursor(cursor);
    }
  }
  // Comes last on purpose: moving the cursor above can run SelectionChange, which presses the
  // button for the new background.
  SetChecked("btnHighlight", false);
}

void TBox1::btnWrapClick() {
  if (Guarded()) return;
  // The editor's own mode decides, not the button. Without wrapping, long lines need a horizontal
  // scroll bar; with it they fit the width and the bar is switched off.
  if (editor_->lineWrapMode() != QTextEdit::NoWrap) {
    editor_->setLineWrapMode(QTextEdit::NoWrap);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  } else {
    editor_->setLineWrapMode(QTextEdit::WidgetWidth);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TBox1::FontNameChange() {
  if (Guarded()) return;
  TTextAttributes text(*editor_);
  const QString typed = FontName->currentText().trimmed();
  // This match ignores case, so "arial" finds "Arial"; the name applied below is the list's
  // spelling, not the typed one.
  const int entry = FontName->findText(typed, Qt::MatchFixedString);
  if (entry < 0) {
    // The field shows the font in force again, so leaving it does not ask twice.
    FontName->setEditText(text.Name());
    throw ECommandError(QString("'%1' is not an installed font").arg(typed));
  }
  const QString name = FontName->itemText(entry);
  // Choosing an entry and then leaving the field calls this twice for one choice; the comparison
  // makes the second call do nothing.
  if (name != text.Name()) text.SetName(name);
}

void TBox1::FontSizeChange() {
  if (Guarded()) return;
  TTextAttributes text(*editor_);
  const QString shown = FontSize->text();
  bool is_integer = false;
  // Blanks around the number are accepted. "12.5", an empty field and a number too large for an
  // int all leave is_integer false and get the first message; 0 is an integer and gets the second.
  const int size = shown.trimmed().toInt(&is_integer);
  if (!is_integer || size < 1 || size > kMaxFontSize) {
    // The field shows the size in force again, so leaving it does not ask twice.
    FontSize->setText(QString::number(text.Size()));
    if (!is_integer) throw ECommandError(QString("'%1' is not a valid integer value").arg(shown));
    throw ECommandError(
        QString("'%1' is not a valid font size: sizes run from 1 to %2 points").arg(shown).arg(kMaxFontSize));
  }
  // Passing through the field without changing it must not touch the text.
  if (size != text.Size()) text.SetSize(size);
}

void TBox1::btnLoadClick() {
  if (!EditorAlive()) return;
  const QString directory = last_file_name_.isEmpty() ? QString() : QFileInfo(last_file_name_).absolutePath();
  const std::optional<QString> chosen =
      dialogs_.OpenFileName(this, "Load rich-text memo", directory, kRichTextFilter, kRichTextSuffix);
  if (!chosen) return;
  // Remembered before the file is read, so the next dialog opens in the same directory even if
  // this load fails.
  last_file_name_ = *chosen;
  // Read in full before the editor is touched: a file that cannot be read leaves the text as it
  // is.
  const QByteArray bytes = ReadWholeFile(*chosen);
  // A stream the editor refuses must not cost the text it held.
  TEditorSnapshot before(*editor_);
  try {
    // The view only points into bytes, which therefore has to live until the load is done.
    editor_->LoadFromStream(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  } catch (const richedit::ERichTextLoadError&) {
    before.Restore();
    // Thrown on so that RunCommand shows the reason, and so that the restored text is not marked
    // as modified below.
    throw;
  }
  // The page now holds text it did not hold before.
  editor_->document()->setModified(true);
}

void TBox1::btnSaveClick() {
  if (!EditorAlive()) return;
  const std::optional<QString> chosen =
      dialogs_.SaveFileName(this, "Save rich-text memo", last_file_name_, kRichTextFilter, kRichTextSuffix);
  if (!chosen) return;
  // Asks before a new file is created; any answer but Yes ends the command with nothing written.
  if (!QFileInfo::exists(*chosen) &&
      dialogs_.Message(this, QMessageBox::Question, kCaption,
                       QString("%1\nThis file does not exist. Create it?").arg(*chosen),
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  WriteWholeFile(*chosen, editor_->SaveToStream());
}

void TBox1::PrintButtonClick() {
  if (!EditorAlive()) return;
  // Made at the first print and then kept, so settings chosen in the dialog are still there the
  // next time.
  if (!printer_) printer_ = std::make_unique<QPrinter>();
  if (!dialogs_.Print(this, *printer_)) return;
  editor_->Print(*printer_, QString());
  // The printer's state is the only sign of failure looked at here, so it has to be read after
  // printing.
  if (printer_->printerState() == QPrinter::Error) throw ECommandError("The text could not be printed");
}

// Acts on the attached editor wherever the focus is, as do the three methods below; the bar's own
// buttons go to the focused control instead.
void TBox1::CutButtonClick() {
  if (EditorAlive()) editor_->cut();
}

void TBox1::CopyButtonClick() {
  if (EditorAlive()) editor_->copy();
}

void TBox1::PasteButtonClick() {
  if (EditorAlive()) editor_->paste();
}

void TBox1::UndoButtonClick() {
  if (EditorAlive()) editor_->undo();
}

}  // namespace kestrel::richbar
