/*
 * Drives TBox1 through its real widgets, a TRuler and a TRichEdit in a shown window, while
 * TFakeDialogs supplies the dialogs' answers and records what was asked. BarFixture builds the
 * window and a three-run text; a test then usually calls Attach, moves the caret or clicks a tool
 * button, and reads back the document's formats or the pressed state of the bar. Both directions
 * are covered: the caret changing the controls, and the controls and the ruler's handles changing
 * the text. Answers must be queued in the fake before the click that uses them, since a command
 * runs to its end inside that click. Parameterised suites hold the tables of cases, with the
 * expected values beside the input.
 */
#include "richbar/Toolbar1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <string>

#include "richbar/richedit/rich_edit.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace kestrel::richbar {
namespace {

using testing::TFakeDialogs;
using testing::TShownMessage;

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised case, and
// the names within a suite must differ. Each other character becomes one underscore, so "bigger
// past the arrows limit" turns into "bigger_past_the_arrows_limit"; two names that differ only in
// punctuation would collide.
std::string CaseName(const char* name) {
  std::string text = name;
  // std::isalnum is undefined for negative values other than EOF, which a plain char may hold,
  // hence the cast.
  for (char& c : text) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return text;
}

// Sets all five properties explicitly, the false ones too, so a run made with it takes neither its
// weight nor its size or family from the editor's font.
QTextCharFormat Styled(bool bold, bool italic, bool underline, int size, const QString& family) {
  QTextCharFormat format;
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(italic);
  format.setFontUnderline(underline);
  format.setFontPointSize(size);
  format.setFontFamilies({family});
  return format;
}

// A window as the main window builds a page: the bar, the ruler, the editor.
class BarFixture : public ::testing::Test {
 protected:
  // The text every test starts from: "plain " and " tail" in the editor's font,
  // "strong" (characters 6 to 11) bold and underlined in DejaVu Serif 12.
  static constexpr int kStrongStart = 6;
  // One past the last character of "strong", so Select(kStrongStart, kStrongEnd) covers the run
  // exactly: 6 + 6 = 12.
  static constexpr int kStrongEnd = 12;

  // The three widgets are children of window_, which destroys them with itself. The bar is left
  // detached here, so that a test can look at it without an editor or format the text before
  // calling Attach.
  BarFixture() {
    auto* layout = new QVBoxLayout(&window_);
    bar_ = new TBox1(dialogs_, &window_);
    ruler_ = new TRuler(&window_);
    editor_ = new richedit::TRichEdit(&window_);
    layout->addWidget(bar_);
    layout->addWidget(ruler_);
    layout->addWidget(editor_);
    // Becomes the default font of the document. "plain " and " tail" carry no size or family of
    // their own and fall back to this one, which is where the expected "10" and "DejaVu Sans" come
    // from.
    editor_->setFont(QFont("DejaVu Sans", 10));
    QTextCursor cursor(editor_->document());
    cursor.insertText("plain ");
    cursor.insertText("strong", Styled(true, false, true, 12, "DejaVu Serif"));
    // The empty format is passed on purpose: insertText without one would go on in the format of
    // the character before the cursor, and " tail" would come out bold and underlined.
    cursor.insertText(" tail", QTextCharFormat());
    // The editor's own cursor stood at the point of insertion and was pushed along to the end of
    // the text, so it is put back to the start.
    Caret(0);
    window_.resize(800, 300);
    window_.show();
    // Mouse clicks and the ruler's width need a window that has been laid out and shown. EXPECT is
    // used because the ASSERT macros return from the function, which a constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // The ruler goes first, so that it is already in place when the editor arrives.
  void Attach() {
    bar_->SetRuler(ruler_);
    bar_->SetRichEditor(editor_);
  }

  // An action and its tool button share one object name; the type given to findChild decides which
  // is found. The name must exist on the bar, because Pressed uses the result without a check.
  QAction* Action(const char* name) const { return bar_->findChild<QAction*>(name); }
  bool Pressed(const char* name) const { return Action(name)->isChecked(); }
  // Sends real mouse events, so a disabled button ignores the click, and a checkable one has
  // already changed its pressed state when its command runs.
  void Click(const char* name) { QTest::mouseClick(bar_->findChild<QToolButton*>(name), Qt::LeftButton); }
  QLineEdit* FontSize() const { return bar_->findChild<QLineEdit*>("FontSize"); }
  QComboBox* FontName() const { return bar_->findChild<QComboBox*>("FontName"); }

  // Replaces the editor's whole cursor, so a selection made earlier is dropped.
  void Caret(int position) {
    QTextCursor cursor(editor_->document());
    cursor.setPosition(position);
    editor_->setTextCursor(cursor);
  }
  // The anchor stays at `from` and the caret ends at `to`, which is not itself selected: Select(0,
  // 5) covers characters 0 to 4, the word "plain".
  void Select(int from, int to) {
    QTextCursor cursor(editor_->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
  }
  // The format of the character at `index`.
  QTextCharFormat At(int index) const {
    QTextCursor cursor(editor_->document());
    cursor.setPosition(index);
    // charFormat describes the character before the cursor's position, so the cursor has to stand
    // behind `index`. For index 6 it stands at 7 and reads the "s" of "strong"; at 6 it would read
    // the blank before it.
    cursor.setPosition(index + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
  }
  // The character's format holds just the properties set on that run. Resolving against the
  // default font fills in the rest, so FontAt(0) reports 10 points although the run has no size
  // property.
  QFont FontAt(int index) const { return At(index).font().resolve(editor_->document()->defaultFont()); }
  QTextBlockFormat Paragraph() const { return editor_->document()->firstBlock().blockFormat(); }
  // Works on the first paragraph, where a fresh cursor stands, and replaces its format as a whole.
  // A caller that wants to keep the other properties starts from Paragraph() and changes that
  // copy.
  void SetParagraph(const QTextBlockFormat& format) {
    QTextCursor(editor_->document()).setBlockFormat(format);
  }

  // Replaces the text of FontSize as a user would and presses Return.
  void TypeFontSize(const QString& text) {
    FontSize()->selectAll();
    // Deleting first matters for an empty `text`: keyClicks then sends nothing, and without this
    // key the old size would still be in the field.
    QTest::keyClick(FontSize(), Qt::Key_Backspace);
    QTest::keyClicks(FontSize(), text);
    QTest::keyClick(FontSize(), Qt::Key_Return);
  }
  // Types into the line edit inside the combo box, which exists only while the box is editable.
  // Return at the end completes the entry, as in TypeFontSize.
  void TypeFontName(const QString& text) {
    QLineEdit* edit = FontName()->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
  }

  // Declared before window_ and so destroyed after it: the bar holds a reference to these dialogs
  // for as long as it lives.
  TFakeDialogs dialogs_;
  QWidget window_;
  // The bar, the ruler and the editor belong to window_. Deleting one early is allowed, since Qt
  // then takes it off its parent's list of children; DestroyedEditorAndRulerAreLetGo does so.
  TBox1* bar_ = nullptr;
  TRuler* ruler_ = nullptr;
  richedit::TRichEdit* editor_ = nullptr;
};

// Returns the widgets in toolbar order without the separators. widgetForAction gives the tool
// button made for a plain action and the widget itself for one that was added as a widget, such as
// FontName.
std::vector<QWidget*> Controls(const TBox1& bar) {
  std::vector<QWidget*> controls;
  const auto* toolbar = bar.findChild<QToolBar*>("ToolBar1");
  for (QAction* action : toolbar->actions()) {
    if (!action->isSeparator()) controls.push_back(toolbar->widgetForAction(action));
  }
  return controls;
}

TEST_F(BarFixture, ControlsAreEnabledExactlyWhileAnEditorIsAttached) {
  const std::vector<QWidget*> controls = Controls(*bar_);
  // Checking both ends first shows that the list spans the whole toolbar, so that the loops below
  // cannot pass by running over part of it.
  ASSERT_EQ(controls.front()->objectName(), "btnLoad");
  ASSERT_EQ(controls.back()->objectName(), "btnWrap");
  for (QWidget* control : controls) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  Attach();
  for (QWidget* control : controls) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_TRUE(Pressed("btnWrap")) << "the editor wraps words";
  bar_->SetRichEditor(nullptr);
  for (QWidget* control : controls) EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
}

TEST_F(BarFixture, ControlsStandInTheirOrder) {
  const auto* toolbar = bar_->findChild<QToolBar*>("ToolBar1");
  QStringList names;
  // Separators are written as "|", so that one comparison covers the order and the grouping
  // together.
  for (QAction* action : toolbar->actions()) {
    names << (action->isSeparator() ? QString("|") : toolbar->widgetForAction(action)->objectName());
  }
  EXPECT_EQ(names.join(' ').toStdString(),
            "btnLoad btnSave | btnPrint | btnCut btnCopy btnPaste | btnUndo FontName FontSize FontUpDown | "
            "BoldButton UnderlineButton ItalicButton | LeftAlignButton CenterAlignButton RightAlignButton | "
            "BulletButton btnFontColor btnHighlight btnFontIncrease btnFontDecrease btnWrap");
  // A checkable button shows a state of the text or the editor. btnFontColor is one of them
  // although it opens a dialog, because its pressed state tells about the colour at the caret.
  for (const char* check : {"BoldButton", "CenterAlignButton", "btnFontColor", "btnWrap"}) {
    EXPECT_TRUE(Action(check)->isCheckable()) << check;
  }
  for (const char* button : {"btnLoad", "btnPrint", "btnCut", "btnUndo"}) {
    EXPECT_FALSE(Action(button)->isCheckable()) << button;
  }
}

TEST_F(BarFixture, WrapButtonFollowsTheEditorItIsGiven) {
  Attach();
  // This editor is a local and is destroyed while still attached, so the bar, which outlives it,
  // also has to let go of it here.
  richedit::TRichEdit unwrapped;
  unwrapped.setLineWrapMode(QTextEdit::NoWrap);
  bar_->SetRichEditor(&unwrapped);
  EXPECT_FALSE(Pressed("btnWrap"));
}

TEST_F(BarFixture, ControlsCarryTheirHints) {
  const struct {
    const char* name;
    const char* tooltip;
    const char* status;
  } hints[] = {
      {"btnLoad", "Load", "Load"},
      {"btnSave", "Save", "Save"},
      {"btnPrint", "Print", "Print"},
      {"btnPaste", "Paste ", "Paste "},
      {"BoldButton", "Bold", "Bold"},
      {"UnderlineButton", "Underline", "Underline"},
      {"ItalicButton", "Italic", "Italic"},
      {"LeftAlignButton", "Left", "Left"},
      {"CenterAlignButton", "Centre", "Centre"},
      {"RightAlignButton", "Right", "Right"},
      {"BulletButton", "Bullets", "Bullets"},
      {"btnHighlight", "Font", "Font"},
      {"btnWrap", "Word wrap", "Word wrap"},
  };
  // The texts are compared exactly, down to the trailing blank in "Paste ", so trimming or
  // rewording a hint fails here.
  for (const auto& hint : hints) {
    EXPECT_EQ(Action(hint.name)->toolTip(), hint.tooltip) << hint.name;
    EXPECT_EQ(Action(hint.name)->statusTip(), hint.status) << hint.name;
  }
  EXPECT_EQ(FontName()->toolTip(), "Font Name");
  EXPECT_EQ(FontName()->statusTip(), "Select font name");
  EXPECT_EQ(FontSize()->toolTip(), "Font Size");
  EXPECT_EQ(FontSize()->statusTip(), "Select font size");
  // With no editor attached the field shows its starting value. The arrows count from the same 8
  // when the field holds no number.
  EXPECT_EQ(FontSize()->text(), "8");
}

// Its create handler throws, and `built` is set only after RaiseCreate has returned. It is
// therefore true just when the exception was caught inside RaiseCreate; had it escaped, the
// constructor would have ended before that line.
class FailingBox : public TBox {
 public:
  explicit FailingBox(dialogs::TDialogs& dialogs) : TBox(dialogs, nullptr) {
    RaiseCreate([] { throw std::runtime_error("no pictures for the buttons"); });
    built = true;
  }
  bool built = false;
};

TEST(Box, AFailingCreateHandlerIsReportedAndConstructionGoesOn) {
  TFakeDialogs dialogs;
  FailingBox box(dialogs);
  EXPECT_TRUE(box.built);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(dialogs.messages[0].caption, "Kestrel");
  EXPECT_EQ(dialogs.messages[0].text, "no pictures for the buttons");
}

TEST_F(BarFixture, FontListHoldsEachInstalledFaceOnceInOrder) {
  Attach();
  // Detaching and attaching again gives the bar a second occasion to fill the list. Entries added
  // twice would show up in the count of "DejaVu Serif" below.
  bar_->SetRichEditor(nullptr);
  bar_->SetRichEditor(editor_);
  QStringList names;
  for (int i = 0; i < FontName()->count(); ++i) names << FontName()->itemText(i);
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(names, sorted);
  EXPECT_EQ(names.count("DejaVu Serif"), 1);
  EXPECT_EQ(FontName()->maxVisibleItems(), 10);
}

// What the bar shows with the caret in a run of "xyz" formatted as given.
struct TShowCase {
  const char* name;
  // Either function may be empty: the run then gets a default format, or the paragraph keeps the
  // one it has.
  std::function<void(QTextCharFormat&)> run;
  std::function<void(QTextBlockFormat&)> paragraph;
  bool bold, italic, underline;
  const char* size;
  const char* family;
  bool font_colour, highlight;
  const char* alignment_button;
};
// GoogleTest finds this by the argument's type and uses it in failure messages; without it the
// case would be printed as raw bytes. The PrintTo functions further down serve the same end.
void PrintTo(const TShowCase& c, std::ostream* out) { *out << c.name; }

// BarFixture is already a Test, so only the parameter interface is added. TestWithParam would
// bring in a second Test base.
class BarShowsTest : public BarFixture, public ::testing::WithParamInterface<TShowCase> {};

TEST_P(BarShowsTest, CaretMovesBringTheControlsInLineWithoutChangingTheText) {
  const TShowCase& c = GetParam();
  QTextCharFormat run;
  if (c.run) c.run(run);
  QTextCursor cursor(editor_->document());
  cursor.movePosition(QTextCursor::End);
  // The run is appended and formatted before Attach, so the bar meets the finished text. An empty
  // format puts "xyz" in the editor's font rather than in that of its neighbour.
  cursor.insertText("xyz", run);
  if (c.paragraph) {
    QTextBlockFormat paragraph = Paragraph();
    c.paragraph(paragraph);
    SetParagraph(paragraph);
  }
  Attach();
  const QString before = editor_->document()->toHtml();
  // The count includes the closing paragraph mark: 17 characters, 3 more and the mark make 21, so
  // the caret goes to 19, between "y" and "z" and well inside the run.
  Caret(editor_->document()->characterCount() - 2);
  EXPECT_EQ(Pressed("BoldButton"), c.bold);
  EXPECT_EQ(Pressed("ItalicButton"), c.italic);
  EXPECT_EQ(Pressed("UnderlineButton"), c.underline);
  EXPECT_EQ(FontSize()->text(), c.size);
  EXPECT_EQ(FontName()->currentText(), c.family);
  EXPECT_EQ(Pressed("btnFontColor"), c.font_colour);
  EXPECT_EQ(Pressed("btnHighlight"), c.highlight);
  EXPECT_TRUE(Pressed(c.alignment_button));
  EXPECT_FALSE(Pressed("BulletButton"));
  // Setting the controls must not run their commands on the text. Equal HTML before and after
  // shows that following the caret wrote nothing back.
  EXPECT_EQ(editor_->document()->toHtml(), before);
}

// Two rules are easy to miss in this table. Text without a colour of its own presses btnFontColor,
// and explicit black releases it. A background presses btnHighlight unless it is unset, black or
// equal to the palette's Base colour.
INSTANTIATE_TEST_SUITE_P(
    Cases, BarShowsTest,
    ::testing::Values(
        TShowCase{"plain", {}, {}, false, false, false, "10", "DejaVu Sans", true, false, "LeftAlignButton"},
        TShowCase{"bold underlined serif",
                  [](QTextCharFormat& f) { f = Styled(true, false, true, 14, "DejaVu Serif"); },
                  {},
                  true,
                  false,
                  true,
                  "14",
                  "DejaVu Serif",
                  true,
                  false,
                  "LeftAlignButton"},
        TShowCase{"italic",
                  [](QTextCharFormat& f) { f.setFontItalic(true); },
                  {},
                  false,
                  true,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  false,
                  "LeftAlignButton"},
        TShowCase{"explicit black text releases the colour button",
                  [](QTextCharFormat& f) { f.setForeground(QColor(0, 0, 0)); },
                  {},
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  false,
                  false,
                  "LeftAlignButton"},
        TShowCase{"red text",
                  [](QTextCharFormat& f) { f.setForeground(QColor(200, 0, 0)); },
                  {},
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  false,
                  "LeftAlignButton"},
        TShowCase{"yellow background",
                  [](QTextCharFormat& f) { f.setBackground(QColor(255, 255, 0)); },
                  {},
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  true,
                  "LeftAlignButton"},
        TShowCase{"black background",
                  [](QTextCharFormat& f) { f.setBackground(QColor(0, 0, 0)); },
                  {},
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  false,
                  "LeftAlignButton"},
        TShowCase{"window-coloured background",
                  [](QTextCharFormat& f) { f.setBackground(QApplication::palette().color(QPalette::Base)); },
                  {},
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  false,
                  "LeftAlignButton"},
        TShowCase{"centred",
                  {},
                  [](QTextBlockFormat& p) { p.setAlignment(Qt::AlignHCenter); },
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  false,
                  "CenterAlignButton"},
        TShowCase{"right",
                  {},
                  [](QTextBlockFormat& p) { p.setAlignment(Qt::AlignRight); },
                  false,
                  false,
                  false,
                  "10",
                  "DejaVu Sans",
                  true,
                  false,
                  "RightAlignButton"}),
    [](const auto& info) { return CaseName(info.param.name); });

// Mixed selections are judged by their start, not by the caret at their end. Characters 6 to 14
// begin in the bold 12 point run; characters 4 to 11 begin at the "n" of "plain" and show 10
// points, although most of them are bold.
TEST_F(BarFixture, SelectionShowsItsFirstCharacter) {
  Attach();
  Select(kStrongStart, kStrongEnd + 3);
  EXPECT_TRUE(Pressed("BoldButton"));
  EXPECT_EQ(FontSize()->text(), "12");
  Select(kStrongStart - 2, kStrongEnd);
  EXPECT_FALSE(Pressed("BoldButton"));
  EXPECT_EQ(FontSize()->text(), "10");
}

TEST_F(BarFixture, BulletButtonFollowsAndSetsTheParagraphsNumbering) {
  Attach();
  Caret(2);
  Click("BulletButton");
  ASSERT_NE(editor_->document()->firstBlock().textList(), nullptr);
  EXPECT_EQ(editor_->document()->firstBlock().textList()->format().style(), QTextListFormat::ListDisc);
  // The caret moves so that the bar reads the paragraph again; otherwise the button could merely
  // be showing the state the click itself gave it.
  Caret(3);
  EXPECT_TRUE(Pressed("BulletButton"));
  Click("BulletButton");
  EXPECT_EQ(editor_->document()->firstBlock().textList(), nullptr);
  Caret(4);
  EXPECT_FALSE(Pressed("BulletButton"));
}

struct TStyleCase {
  const char* button;
  std::function<bool(const QFont&)> has;
};
void PrintTo(const TStyleCase& c, std::ostream* out) { *out << c.button; }

class StyleButtonTest : public BarFixture, public ::testing::WithParamInterface<TStyleCase> {};

// Selects "plain" and then checks three places: the selection, an untouched character of " tail",
// and the strong run, whose styles must survive. The selection outlasts the first click, so the
// second works on the same characters and takes the style away.
TEST_P(StyleButtonTest, AddsAndRemovesTheStyleOnTheSelectionOnly) {
  const TStyleCase& c = GetParam();
  Attach();
  Select(0, 5);
  Click(c.button);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(c.has(FontAt(i))) << i;
  EXPECT_FALSE(c.has(FontAt(kStrongEnd + 2)));
  // The strong run keeps its other styles.
  EXPECT_TRUE(FontAt(kStrongStart).bold());
  EXPECT_TRUE(FontAt(kStrongStart).underline());
  Click(c.button);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(c.has(FontAt(i))) << i;
}

TEST_P(StyleButtonTest, WithoutASelectionChangesOnlyTheTextTypedNext) {
  const TStyleCase& c = GetParam();
  Attach();
  Caret(3);
  const QString before = editor_->document()->toHtml();
  Click(c.button);
  // With nothing selected the style goes into the format for the next insertion, which is not part
  // of the document. The "x" inserted at 3 then has the style, and the "a" before it at 2 does
  // not.
  EXPECT_EQ(editor_->document()->toHtml(), before);
  editor_->insertPlainText("x");
  EXPECT_TRUE(c.has(FontAt(3)));
  EXPECT_FALSE(c.has(FontAt(2)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StyleButtonTest,
    ::testing::Values(TStyleCase{"BoldButton", [](const QFont& f) { return f.bold(); }},
                      TStyleCase{"ItalicButton", [](const QFont& f) { return f.italic(); }},
                      TStyleCase{"UnderlineButton", [](const QFont& f) { return f.underline(); }}),
    [](const auto& info) { return CaseName(info.param.button); });

TEST_F(BarFixture, StyleButtonsLeaveTheOtherStylesOfTheSelection) {
  Attach();
  Select(kStrongStart, kStrongEnd);
  Click("ItalicButton");
  const QFont font = FontAt(kStrongStart + 1);
  EXPECT_TRUE(font.bold());
  EXPECT_TRUE(font.italic());
  EXPECT_TRUE(font.underline());
  // The selection starts in bold text, so following it has pressed BoldButton. The click releases
  // it and removes the weight, while the italic added just before stays.
  Click("BoldButton");  // pressed by the selection, so this releases it
  EXPECT_FALSE(FontAt(kStrongStart + 1).bold());
  EXPECT_TRUE(FontAt(kStrongStart + 1).italic());
}

TEST_F(BarFixture, AlignmentButtonPressesItsOwnAndLeavesTheOthers) {
  Attach();
  Caret(2);
  ASSERT_TRUE(Pressed("LeftAlignButton"));
  Click("CenterAlignButton");
  // alignment() may carry vertical flags as well, so it is masked before the comparison.
  EXPECT_EQ(Paragraph().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_TRUE(Pressed("CenterAlignButton"));
  // The three buttons do not exclude one another: LeftAlignButton was pressed when the caret was
  // last followed and stays so. Putting them into an exclusive action group would break this and
  // the check on CenterAlignButton at the end.
  EXPECT_TRUE(Pressed("LeftAlignButton"));
  // A second click releases the button, and the paragraph, still centred, presses it again.
  Click("CenterAlignButton");
  EXPECT_TRUE(Pressed("CenterAlignButton"));
  Click("RightAlignButton");
  EXPECT_EQ(Paragraph().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_TRUE(Pressed("RightAlignButton"));
  EXPECT_TRUE(Pressed("CenterAlignButton"));
}

struct TSizeCase {
  const char* name;
  int start;
  const char* button;
  int clicks;
  int expected;
};
void PrintTo(const TSizeCase& c, std::ostream* out) { *out << c.name; }

class SizeButtonTest : public BarFixture, public ::testing::WithParamInterface<TSizeCase> {};

// The buttons have limits of their own, 1 and kMaxFontSize, wider than the 1 to 100 of the arrows:
// two clicks from 100 give 102. Three clicks from 2 reach 1 with the first and stay there.
TEST_P(SizeButtonTest, StepsTheSelectionsSizeByOnePoint) {
  const TSizeCase& c = GetParam();
  QTextCursor all(editor_->document());
  all.select(QTextCursor::Document);
  QTextCharFormat size;
  size.setFontPointSize(c.start);
  // Merging sets just the size and leaves the bold, underline and family of the strong run alone.
  // That run now has the starting size too, so it can show that text outside the selection was not
  // stepped.
  all.mergeCharFormat(size);
  Attach();
  Select(0, 5);
  for (int i = 0; i < c.clicks; ++i) Click(c.button);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FontAt(i).pointSize(), c.expected) << i;
  EXPECT_EQ(FontAt(kStrongStart).pointSize(), c.start) << "outside the selection";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeButtonTest,
    ::testing::Values(TSizeCase{"bigger", 10, "btnFontIncrease", 1, 11},
                      TSizeCase{"bigger past the arrows limit", 100, "btnFontIncrease", 2, 102},
                      TSizeCase{"bigger stops at the largest size", TBox1::kMaxFontSize, "btnFontIncrease", 1,
                                TBox1::kMaxFontSize},
                      TSizeCase{"smaller", 10, "btnFontDecrease", 1, 9},
                      TSizeCase{"smaller stops at one point", 2, "btnFontDecrease", 3, 1}),
    [](const auto& info) { return CaseName(info.param.name); });

struct TTypedSizeCase {
  const char* name;
  const char* typed;
  int expected;
  const char* message;  // empty when the size is taken
};
void PrintTo(const TTypedSizeCase& c, std::ostream* out) { *out << c.name; }

class FontSizeTest : public BarFixture, public ::testing::WithParamInterface<TTypedSizeCase> {};

TEST_P(FontSizeTest, AppliesACompleteEntryOrRefusesIt) {
  const TTypedSizeCase& c = GetParam();
  Attach();
  Select(0, 5);
  TypeFontSize(c.typed);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FontAt(i).pointSize(), c.expected) << i;
  if (*c.message == '\0') {
    EXPECT_TRUE(dialogs_.messages.empty());
    return;
  }
  // Exactly one message: an entry refused on Return must not be reported again by the same key
  // press.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, c.message);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
  EXPECT_EQ(FontSize()->text(), "10") << "the field shows the size in force again";
}

// Two refusals are told apart. Text that is no integer, or does not fit into an int, such as
// 99999999999, gets the first message; 0 and -3 are integers outside 1 to 1638 and get the second.
// Blanks around a number are ignored, so " 16 " sets 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontSizeTest,
    ::testing::Values(
        TTypedSizeCase{"taken", "14", 14, ""}, TTypedSizeCase{"blanks around", " 16 ", 16, ""},
        TTypedSizeCase{"letters", "abc", 10, "'abc' is not a valid integer value"},
        TTypedSizeCase{"empty", "", 10, "'' is not a valid integer value"},
        TTypedSizeCase{"fraction", "10.5", 10, "'10.5' is not a valid integer value"},
        TTypedSizeCase{"too long", "99999999999", 10, "'99999999999' is not a valid integer value"},
        TTypedSizeCase{"zero", "0", 10, "'0' is not a valid font size: sizes run from 1 to 1638 points"},
        TTypedSizeCase{"negative", "-3", 10,
                       "'-3' is not a valid font size: sizes run from 1 to 1638 points"}),
    [](const auto& info) { return CaseName(info.param.name); });

// The field shows 10 because of the editor's font, while the text has no size of its own. Applying
// that 10 on Return would write an explicit size and mark the document as modified, so an
// unchanged entry has to be left alone.
TEST_F(BarFixture, LeavingTheSizeFieldUnchangedChangesNothing) {
  Attach();
  Caret(2);
  editor_->document()->setModified(false);
  QTest::keyClick(FontSize(), Qt::Key_Return);
  EXPECT_FALSE(editor_->document()->isModified());
  EXPECT_FALSE(editor_->currentCharFormat().hasProperty(QTextFormat::FontPointSize));
}

struct TArrowCase {
  const char* name;
  const char* shown;
  const char* arrow;
  const char* expected;
};
void PrintTo(const TArrowCase& c, std::ostream* out) { *out << c.name; }

class FontUpDownTest : public BarFixture, public ::testing::WithParamInterface<TArrowCase> {};

TEST_P(FontUpDownTest, StepsFromTheFieldWithinOneToAHundred) {
  const TArrowCase& c = GetParam();
  Attach();
  Select(0, 5);
  // Set by the program, not typed, so the number is only shown and the text keeps its 10 points
  // until an arrow is clicked.
  FontSize()->setText(c.shown);
  QTest::mouseClick(bar_->findChild<QWidget*>("FontUpDown")->findChild<QToolButton*>(c.arrow),
                    Qt::LeftButton);
  EXPECT_EQ(FontSize()->text(), c.expected);
  // A step that rewrites the field applies the new size; one that cannot move leaves the text.
  const int applied = QString(c.shown) == c.expected ? 10 : QString(c.expected).toInt();
  EXPECT_EQ(FontAt(0).pointSize(), applied);
  EXPECT_TRUE(dialogs_.messages.empty());
}

// A number above the range is first brought to the limit and then stepped: 250 becomes 100, and
// Down gives 99. At 100 Up rewrites nothing, so the text stays at 10 points although the field
// shows 100.
INSTANTIATE_TEST_SUITE_P(Cases, FontUpDownTest,
                         ::testing::Values(TArrowCase{"up", "10", "Up", "11"},
                                           TArrowCase{"down", "10", "Down", "9"},
                                           TArrowCase{"no wrap at the top", "100", "Up", "100"},
                                           TArrowCase{"no wrap at the bottom", "1", "Down", "1"},
                                           TArrowCase{"from above the top", "250", "Down", "99"},
                                           // Without a number the arrows go on from their start, 8.
                                           TArrowCase{"no number shown", "abc", "Up", "9"}),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(BarFixture, FontNameAppliesAChosenOrTypedInstalledFace) {
  Attach();
  Select(0, 5);
  // Choosing an entry from the list.
  FontName()->setCurrentIndex(FontName()->findText("DejaVu Serif"));
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is emitted by hand.
  emit FontName()->activated(FontName()->currentIndex());
  EXPECT_EQ(FontAt(0).family(), "DejaVu Serif");
  // Typed in lower case to show that matching ignores case and that the installed spelling of the
  // name is what reaches the text.
  TypeFontName("dejavu sans mono");
  EXPECT_EQ(FontAt(0).family(), "DejaVu Sans Mono");
  EXPECT_TRUE(dialogs_.messages.empty());

  TypeFontName("No Such Face");
  EXPECT_EQ(FontAt(0).family(), "DejaVu Sans Mono");
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_EQ(dialogs_.messages[0].text, "'No Such Face' is not an installed font");
  // After the refusal the field goes back to the face in force, as FontSize does with a refused
  // size.
  EXPECT_EQ(FontName()->currentText(), "DejaVu Sans Mono");
}

// A handler run while the bar is bringing itself in line with the editor must
// do nothing: the controls it would read still show the old text.
struct TGuardCase {
  const char* name;
  std::function<void(TBox1&)> handler;
};
void PrintTo(const TGuardCase& c, std::ostream* out) { *out << c.name; }

class GuardedHandlerTest : public BarFixture, public ::testing::WithParamInterface<TGuardCase> {};

TEST_P(GuardedHandlerTest, DoesNothingWhileTheBarFollowsTheCaret) {
  Attach();
  Caret(2);
  // Controls that disagree with the text about to be selected.
  Action("ItalicButton")->setChecked(true);
  Action("UnderlineButton")->setChecked(true);
  Action("BulletButton")->setChecked(true);
  // The run selected below is bold, underlined and 12 points in DejaVu Serif. A handler that ran
  // would write italic, a bullet, 30 points or the other face into it, and the HTML would differ.
  FontSize()->setText("30");
  FontName()->setEditText("DejaVu Sans Mono");
  bool ran = false;
  QString before;
  // toggled is emitted from within setChecked, so this function runs in the middle of
  // SelectionChange, when BoldButton is already up to date and the other controls are not. That is
  // the moment the guard has to cover.
  QObject::connect(Action("BoldButton"), &QAction::toggled, bar_, [&] {
    // Handles just the first toggle, so that a handler which toggles the button itself cannot call
    // this function again without end.
    if (ran) return;
    ran = true;
    before = editor_->document()->toHtml();
    GetParam().handler(*bar_);
    EXPECT_EQ(editor_->document()->toHtml(), before);
    // Wrapping is a setting of the editor and does not appear in the document's HTML, so the
    // "wrap" case needs a check of its own.
    EXPECT_EQ(editor_->lineWrapMode(), QTextEdit::WidgetWidth);
  });
  // The bold first character presses BoldButton, the first change the bar makes.
  Select(kStrongStart, kStrongEnd + 3);
  // The checks above live in the connected function. If BoldButton had not toggled, none of them
  // would have run and the test would pass without testing anything.
  EXPECT_TRUE(ran);
}

using TAlign = TParaAttributes::TAlignment;
INSTANTIATE_TEST_SUITE_P(
    Cases, GuardedHandlerTest,
    ::testing::Values(TGuardCase{"bold", [](TBox1& b) { b.BoldButtonClick(); }},
                      TGuardCase{"italic", [](TBox1& b) { b.ItalicButtonClick(); }},
                      TGuardCase{"underline", [](TBox1& b) { b.UnderlineButtonClick(); }},
                      TGuardCase{"align", [](TBox1& b) { b.AlignButtonClick(TAlign::kCenter); }},
                      TGuardCase{"bullets", [](TBox1& b) { b.BulletButtonClick(); }},
                      TGuardCase{"bigger", [](TBox1& b) { b.btnFontBiggerButtonClick(); }},
                      TGuardCase{"smaller", [](TBox1& b) { b.btnFontSmallerClick(); }},
                      TGuardCase{"wrap", [](TBox1& b) { b.btnWrapClick(); }},
                      TGuardCase{"font_name", [](TBox1& b) { b.FontNameChange(); }},
                      TGuardCase{"font_size", [](TBox1& b) { b.FontSizeChange(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The horizontal scroll bar goes with the wrap mode: available when lines may run past the edge,
// off when they are wrapped to the width.
TEST_F(BarFixture, WrapButtonSwitchesWrappingAndScrollBars) {
  Attach();
  Click("btnWrap");
  EXPECT_EQ(editor_->lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_EQ(editor_->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_FALSE(Pressed("btnWrap"));
  Click("btnWrap");
  EXPECT_EQ(editor_->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(editor_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(editor_->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_TRUE(Pressed("btnWrap"));
}

TEST_F(BarFixture, ColourButtonsShareTheColourChosenLast) {
  Attach();
  Select(0, 5);
  // The fake hands these out one for each dialog: red, yellow, then two cancelled dialogs.
  dialogs_.colour_answers = {QColor(200, 0, 0), QColor(255, 255, 0), std::nullopt, std::nullopt};
  Click("btnFontColor");
  EXPECT_EQ(At(0).foreground().color(), QColor(200, 0, 0));
  EXPECT_FALSE(At(kStrongStart).hasProperty(QTextFormat::ForegroundBrush));
  // The command ends with its button released although the text is now red. Moving the caret into
  // red text later presses it, as the "red text" case above expects.
  EXPECT_FALSE(Pressed("btnFontColor"));

  Select(0, 5);
  Click("btnHighlight");
  EXPECT_EQ(At(2).background().color(), QColor(255, 255, 0));
  EXPECT_FALSE(editor_->textCursor().hasSelection()) << "the selection collapses to the caret";
  EXPECT_FALSE(Pressed("btnHighlight"));

  // Cancelled dialogs change neither the text nor the colour the next one opens on.
  Select(0, 5);
  const QString before = editor_->document()->toHtml();
  Click("btnFontColor");
  Click("btnHighlight");
  EXPECT_EQ(editor_->document()->toHtml(), before);
  EXPECT_FALSE(Pressed("btnFontColor"));
  EXPECT_FALSE(Pressed("btnHighlight"));
  // Each request records the colour the dialog opened on: black at the start, the red chosen by
  // btnFontColor, then the yellow chosen by btnHighlight. Yellow comes twice because the cancelled
  // dialog between them left it in place.
  EXPECT_EQ(dialogs_.colour_requests,
            (std::vector<QColor>{Qt::black, QColor(200, 0, 0), QColor(255, 255, 0), QColor(255, 255, 0)}));
}

// Ruler positions for a paragraph: the first and left handles at fixed
// pixels, the right handle at this distance from the client width.
struct TRulerCase {
  const char* name;
  TParagraphIndents indents;
  int first, left, right_from_width;
};
void PrintTo(const TRulerCase& c, std::ostream* out) { *out << c.name; }

class RulerFollowsTest : public BarFixture, public ::testing::WithParamInterface<TRulerCase> {};

TEST_P(RulerFollowsTest, ShowsTheParagraphsIndents) {
  const TRulerCase& c = GetParam();
  QTextBlockFormat paragraph;
  const double k = TParaAttributes::kUnitsPerPoint;
  // `first` counts from the text's edge and `left` from the first line, whereas Qt measures the
  // first line from the left margin. For {12, 6, 9} the margin is 18 and the text indent -6, so
  // the first line starts at 12 points and the others at 18.
  paragraph.setLeftMargin((c.indents.first + c.indents.left) * k);
  paragraph.setTextIndent(-c.indents.left * k);
  paragraph.setRightMargin(c.indents.right * k);
  SetParagraph(paragraph);
  Attach();
  Caret(3);
  EXPECT_EQ(ruler_->IndentFirst(), c.first);
  EXPECT_EQ(ruler_->IndentLeft(), c.left);
  EXPECT_EQ(ruler_->IndentRight(), ruler_->ClientWidth() - c.right_from_width);
}

// At 0.75 points to a pixel, with the handles resting at 2: "indented" gives 12 / 0.75 + 2 = 18
// and (12 + 6) / 0.75 + 2 = 26, and on the right 9 / 0.75 + 14 = 26. A negative `left`, as in
// "hanging", puts its handle before the first line's.
INSTANTIATE_TEST_SUITE_P(Cases, RulerFollowsTest,
                         ::testing::Values(TRulerCase{"none", {0, 0, 0}, 2, 2, 14},
                                           TRulerCase{"indented", {12, 6, 9}, 18, 26, 26},
                                           TRulerCase{"hanging", {30, -12, 3}, 42, 26, 18}),
                         [](const auto& info) { return std::string(info.param.name); });

// Dropping a handle of the ruler sets the paragraph's indents in points.
struct TDropCase {
  const char* name;
  int press_y;
  bool right_handle;  // pressed on the right handle rather than at x 2
  int to;             // for the right handle: pixels left of the client width
  TParagraphIndents expected;
};
void PrintTo(const TDropCase& c, std::ostream* out) { *out << c.name; }

class RulerDropTest : public BarFixture, public ::testing::WithParamInterface<TDropCase> {};

TEST_P(RulerDropTest, SetsTheParagraphsIndents) {
  const TDropCase& c = GetParam();
  ASSERT_EQ(ruler_->logicalDpiX(), 96) << "the expected indents assume 96 pixels per inch";
  Attach();
  Caret(3);
  // With no indents the first and left handles both stand at x 2, so the height of the press,
  // press_y, decides which of them is taken or whether both are.
  const int from = c.right_handle ? ruler_->IndentRight() : 2;
  const int to = c.right_handle ? ruler_->width() - c.to : c.to;
  QTest::mousePress(ruler_, Qt::LeftButton, Qt::NoModifier, QPoint(from, c.press_y));
  QTest::mouseMove(ruler_, QPoint(to, c.press_y));
  QTest::mouseRelease(ruler_, Qt::LeftButton, Qt::NoModifier, QPoint(to, c.press_y));
  // Read from the editor, not from the ruler, so the check covers the whole way from the drop
  // through the bar's IndentChange to the paragraph.
  const TParagraphIndents indents = TParaAttributes(*editor_).Indents();
  EXPECT_EQ(indents.first, c.expected.first);
  EXPECT_EQ(indents.left, c.expected.left);
  EXPECT_EQ(indents.right, c.expected.right);
}

// The ruler's right margin is 10 pixels; right indents are
// round((W - 10 - P - 4) * 0.75) for a handle dropped at P on a ruler W wide.
INSTANTIATE_TEST_SUITE_P(Cases, RulerDropTest,
                         ::testing::Values(
                             // (50 - 20) * 0.75 + 4 = 26.5 -> 27; the other lines, (2 - 50) * 0.75 = -36
                             // points from the first, stop at the text's edge.
                             TDropCase{"first line", 3, false, 50, {27, -27, 0}},
                             // (100 - 2) * 0.75 = 73.5 -> 74.
                             TDropCase{"left", 14, false, 100, {0, 74, 0}},
                             // Both handles at 100: (100 - 20) * 0.75 + 4 = 64; the left indent stays.
                             TDropCase{"both", 21, false, 100, {64, 0, 0}}),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(BarFixture, DroppedRightHandleSetsTheRightIndentFromTheRightMargin) {
  ASSERT_EQ(ruler_->logicalDpiX(), 96);
  Attach();
  Caret(3);
  const int width = ruler_->width();
  const int from = ruler_->IndentRight();
  // Snapped to a multiple of 10, and so dropped at P.
  const int target = (width - 200) / 10 * 10;
  QTest::mousePress(ruler_, Qt::LeftButton, Qt::NoModifier, QPoint(from, 14));
  QTest::mouseMove(ruler_, QPoint(target, 14));
  QTest::mouseRelease(ruler_, Qt::LeftButton, Qt::NoModifier, QPoint(target, 14));
  // The formula below holds only if the handle really came to rest at the target, so this has to
  // be certain first.
  ASSERT_EQ(ruler_->IndentRight(), target);
  // On a ruler 780 wide the target is 580, and (780 - 10 - 580 - 4) * 0.75 = 139.5, which rounds
  // to 140. std::lround takes halves away from zero.
  EXPECT_EQ(TParaAttributes(*editor_).Indents().right, std::lround((width - 10 - target - 4) * 0.75));
}

TEST_F(BarFixture, LoadAndSaveGoThroughTheDialogsAndRememberTheFile) {
  QTemporaryDir folder;
  const QString loaded = folder.filePath("memo.rtf");
  {
    // The inner scope closes the file, which writes out the buffered text before btnLoad reads it.
    QFile file(loaded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text from a file");
  }
  Attach();
  // Cancelled: nothing changes.
  Click("btnLoad");
  ASSERT_EQ(dialogs_.open_requests.size(), 1u);
  EXPECT_EQ(dialogs_.open_requests[0].caption, "Load rich-text memo");
  EXPECT_EQ(dialogs_.open_requests[0].filter, "Rich-text files (*.rtf)");
  EXPECT_EQ(dialogs_.open_requests[0].suffix, "rtf");
  EXPECT_EQ(editor_->toPlainText(), "plain strong tail");
  EXPECT_TRUE(bar_->LastFileName().isEmpty());

  dialogs_.file_names = {loaded};
  Click("btnLoad");
  // The file holds plain text in spite of its suffix, so loading also has to accept content that
  // is not RTF.
  EXPECT_EQ(editor_->toPlainText(), "text from a file");
  EXPECT_EQ(bar_->LastFileName(), loaded);
  // A loaded text counts as modified straight away, even though it matches the file.
  EXPECT_TRUE(editor_->document()->isModified());

  // Saving proposes the file loaded; a cancelled save writes nothing.
  Click("btnSave");
  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  EXPECT_EQ(dialogs_.save_requests[0].caption, "Save rich-text memo");
  EXPECT_EQ(dialogs_.save_requests[0].start, loaded);
  EXPECT_EQ(dialogs_.save_requests[0].filter, "Rich-text files (*.rtf)");

  editor_->setPlainText("changed text");
  const QString saved = folder.filePath("copy.rtf");
  dialogs_.file_names = {saved};
  // The file does not exist yet, so saving asks before creating it and needs this answer queued.
  dialogs_.answers = {QMessageBox::Yes};
  Click("btnSave");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Question) << "asks before creating a file";
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), editor_->SaveToStream());
  EXPECT_EQ(bar_->LastFileName(), loaded) << "saving does not change the name";
}

TEST_F(BarFixture, SaveWritesNothingWhenTheUserWillNotCreateTheFile) {
  QTemporaryDir folder;
  Attach();
  dialogs_.file_names = {folder.filePath("new.rtf")};
  dialogs_.answers = {QMessageBox::No};
  Click("btnSave");
  EXPECT_FALSE(QFile::exists(folder.filePath("new.rtf")));
  // The one message is the question itself: declining ends the command quietly, without an error
  // box.
  EXPECT_EQ(dialogs_.messages.size(), 1u);
}

struct TFileFault {
  const char* name;
  const char* button;
  const char* path;  // inside a fresh folder
  const char* message_start;
};
void PrintTo(const TFileFault& c, std::ostream* out) { *out << c.name; }

class FileFaultTest : public BarFixture, public ::testing::WithParamInterface<TFileFault> {};

TEST_P(FileFaultTest, IsReportedAndTheTextStays) {
  const TFileFault& c = GetParam();
  QTemporaryDir folder;
  Attach();
  const QString before = editor_->document()->toHtml();
  const QString path = folder.filePath(c.path);
  dialogs_.file_names = {path};
  dialogs_.answers = {QMessageBox::Yes};
  Click(c.button);
  ASSERT_FALSE(dialogs_.messages.empty());
  // Saving asks its question before it fails, so the error is the last message and not necessarily
  // the only one.
  const TShownMessage& error = dialogs_.messages.back();
  EXPECT_EQ(error.icon, QMessageBox::Critical);
  EXPECT_EQ(error.caption, "Kestrel");
  // The path takes the place of %1. Only the start is compared, because the text after it may
  // vary.
  EXPECT_TRUE(error.text.startsWith(QString(c.message_start).arg(path))) << error.text.toStdString();
  EXPECT_EQ(editor_->document()->toHtml(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileFaultTest,
    ::testing::Values(TFileFault{"load missing file", "btnLoad", "missing.rtf", "Cannot open file \"%1\"."},
                      TFileFault{"load a folder", "btnLoad", ".", "Cannot open file \"%1\"."},
                      TFileFault{"save into a missing folder", "btnSave", "no/such/folder/memo.rtf",
                                 "Cannot create file \"%1\"."}),
    [](const auto& info) { return CaseName(info.param.name); });

// The name is remembered as soon as it is chosen, before the file is opened. Moving that step
// behind the load would leave LastFileName empty here.
TEST_F(BarFixture, FailedLoadStillNamesTheFile) {
  Attach();
  dialogs_.file_names = {"/no/such/memo.rtf"};
  Click("btnLoad");
  EXPECT_EQ(bar_->LastFileName(), "/no/such/memo.rtf");
}

TEST_F(BarFixture, PrintsThroughThePrintDialog) {
  QTemporaryDir folder;
  Attach();
  Click("btnPrint");  // cancelled
  const QString pdf = folder.filePath("page.pdf");
  EXPECT_FALSE(QFile::exists(pdf));
  // Until this is set the fake cancels the print dialog. print_to_file then directs the accepted
  // job to a PDF, so no printer is needed.
  dialogs_.print_answer = true;
  dialogs_.print_to_file = pdf;
  Click("btnPrint");
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("%PDF"));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(BarFixture, DestroyedEditorAndRulerAreLetGo) {
  Attach();
  // Leaves a live selection in the editor, so that it is destroyed with more than an idle caret.
  Select(2, 9);
  delete editor_;
  EXPECT_EQ(bar_->RichEditor(), nullptr);
  for (QWidget* control : Controls(*bar_)) EXPECT_FALSE(control->isEnabled());

  richedit::TRichEdit other;
  bar_->SetRichEditor(&other);
  delete ruler_;
  EXPECT_EQ(bar_->Ruler(), nullptr);
  // Inserting text moves the caret and makes the bar follow it with no ruler attached; the size
  // field has to be brought up to date all the same.
  other.insertPlainText("typed after the ruler went");
  EXPECT_EQ(FontSize()->text(), QString::number(other.font().pointSize()));
}

TEST_F(BarFixture, APreviousEditorNoLongerDrivesTheBar) {
  Attach();
  richedit::TRichEdit other;
  bar_->SetRichEditor(&other);
  ASSERT_FALSE(Pressed("BoldButton"));
  // A selection in the earlier editor would press BoldButton if its signals still reached the bar.
  Select(kStrongStart, kStrongEnd);
  EXPECT_FALSE(Pressed("BoldButton"));
  Click("BoldButton");
  EXPECT_FALSE(FontAt(2).bold()) << "the buttons act on the attached editor";
}

TEST_F(BarFixture, EditingButtonsActOnTheFocusedTextControl) {
  Attach();
  // Qt reports a focus widget only for the active window, and activation may take effect later,
  // hence the wait after setFocus. Clicking a tool button leaves the focus where it is, because
  // QToolButton takes it by Tab and not by mouse.
  QApplication::setActiveWindow(&window_);
  editor_->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == editor_; }));
  Select(0, 5);
  Click("btnCopy");
  EXPECT_EQ(QApplication::clipboard()->text(), "plain");
  Click("btnCut");
  EXPECT_EQ(editor_->toPlainText(), " strong tail");
  Click("btnUndo");
  EXPECT_EQ(editor_->toPlainText(), "plain strong tail");
  // One less than the count, which includes the closing paragraph mark, is the very end of the
  // text: 18 - 1 = 17.
  Caret(editor_->document()->characterCount() - 1);
  Click("btnPaste");
  EXPECT_EQ(editor_->toPlainText(), "plain strong tailplain");

  FontSize()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == FontSize(); }));
  FontSize()->selectAll();
  // The same button now copies the size field's text while the editor is still attached, which
  // shows that the focus, not the attachment, picks the target.
  Click("btnCopy");
  EXPECT_EQ(QApplication::clipboard()->text(), FontSize()->text());
}

TEST_F(BarFixture, RightHandleFollowsTheRulersWidth) {
  Attach();
  Caret(3);
  const int wide = ruler_->ClientWidth();
  ASSERT_EQ(ruler_->IndentRight(), wide - 14);
  window_.resize(600, 300);
  // The layout hands out the new width when events are processed, so the test waits for it to
  // change before reading the handle.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ruler_->ClientWidth() != wide; }));
  // With no right indent the handle keeps its 14 pixels from the client edge, so it has to move
  // whenever the ruler's width changes.
  EXPECT_EQ(ruler_->IndentRight(), ruler_->ClientWidth() - 14);
}

TEST_F(BarFixture, Screenshot) {
  QTextCursor cursor(editor_->document());
  cursor.movePosition(QTextCursor::End);
  QTextBlockFormat indented;
  const double k = TParaAttributes::kUnitsPerPoint;
  // The margin of 48 with a text indent of -24 starts the first line at 24 points and the others
  // at 48.
  indented.setLeftMargin(48 * k);
  indented.setTextIndent(-24 * k);
  indented.setRightMargin(60 * k);
  cursor.insertBlock(indented);
  cursor.insertText(
      "A second paragraph with a hanging indent: its first line starts 24 points in, its other lines 48 "
      "points in, and it stops 60 points short of the right edge, as the ruler's handles show.");
  Attach();
  // Selects 12 characters near the end of the second paragraph, so the picture shows the ruler's
  // handles for that paragraph and a selection made bold.
  Select(editor_->document()->characterCount() - 20, editor_->document()->characterCount() - 8);
  Click("BoldButton");
  kestrel::testing::SaveScreenshot(window_, "formatting_bar");
}

}  // namespace
}  // namespace kestrel::richbar
