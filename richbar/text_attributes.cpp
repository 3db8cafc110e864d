/*
 * Reads and changes the character and paragraph formatting of a text editor. Character getters
 * look at one format, taken from the start of the selection or from the typing position, and the
 * setters merge a format holding just the changed property, so the rest of the text's look
 * survives. Paragraph getters look at the first selected block, while ForEachParagraph carries a
 * change to every block the selection touches. Indents are exchanged in whole points, with the
 * other lines measured from the first line, and PlaceLines converts that into Qt's left margin and
 * text indent.
 */
#include "richbar/text_attributes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <algorithm>
#include <cmath>

namespace kestrel::richbar {
namespace {

int Points(double units) { return static_cast<int>(std::lround(units / TParaAttributes::kUnitsPerPoint)); }
double Units(int points) { return points * TParaAttributes::kUnitsPerPoint; }

// Without a selection, selectionStart is the cursor position, so this gives the cursor's own
// paragraph.
QTextBlock FirstSelectedBlock(const QTextEdit& editor) {
  return editor.document()->findBlock(editor.textCursor().selectionStart());
}

bool IsBulletStyle(QTextListFormat::Style style) {
  return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
         style == QTextListFormat::ListSquare;
}

}  // namespace

QTextCharFormat TTextAttributes::Format() const {
  const QTextCursor cursor = editor_.textCursor();
  if (!cursor.hasSelection()) return editor_.currentCharFormat();
  QTextCursor first(editor_.document());
  // A cursor reports the format of the character before it, so it must stand one past the start:
  // for a selection from 5 to 9, position 6 describes character 5.
  first.setPosition(cursor.selectionStart() + 1);
  return first.charFormat();
}

// Properties the text does not set itself are filled in from the document's default font.
QFont TTextAttributes::EffectiveFont() const {
  return Format().font().resolve(editor_.document()->defaultFont());
}

bool TTextAttributes::Bold() const { return EffectiveFont().bold(); }
bool TTextAttributes::Italic() const { return EffectiveFont().italic(); }
bool TTextAttributes::Underline() const { return EffectiveFont().underline(); }

int TTextAttributes::Size() const {
  const QFont font = EffectiveFont();
  if (font.pointSizeF() > 0) return static_cast<int>(std::lround(font.pointSizeF()));
  // A font sized in pixels has no point size, so it is converted: 16 pixels at 96 dpi are 12
  // points.
  return static_cast<int>(std::lround(font.pixelSize() * 72.0 / editor_.logicalDpiY()));
}

QString TTextAttributes::Name() const { return EffectiveFont().family(); }

std::optional<QColor> TTextAttributes::Colour() const {
  const QTextCharFormat format = Format();
  // No brush means the text has no colour of its own. Returning the brush's colour here would
  // report black instead.
  if (!format.hasProperty(QTextFormat::ForegroundBrush) || format.foreground().style() == Qt::NoBrush) {
    return std::nullopt;
  }
  return format.foreground().color();
}

std::optional<QColor> TTextAttributes::Background() const {
  const QTextCharFormat format = Format();
  if (!format.hasProperty(QTextFormat::BackgroundBrush) || format.background().style() == Qt::NoBrush) {
    return std::nullopt;
  }
  return format.background().color();
}

// With a selection this changes the selected text, otherwise the format for text typed next.
void TTextAttributes::Merge(const QTextCharFormat& modifier) { editor_.mergeCurrentCharFormat(modifier); }

void TTextAttributes::SetBold(bool on) {
  QTextCharFormat modifier;
  modifier.setFontWeight(on ? QFont::Bold : QFont::Normal);
  Merge(modifier);
}

void TTextAttributes::SetItalic(bool on) {
  QTextCharFormat modifier;
  modifier.setFontItalic(on);
  Merge(modifier);
}

void TTextAttributes::SetUnderline(bool on) {
  QTextCharFormat modifier;
  modifier.setFontUnderline(on);
  Merge(modifier);
}

void TTextAttributes::SetSize(int points) {
  QTextCharFormat modifier;
  modifier.setFontPointSize(points);
  Merge(modifier);
}

void TTextAttributes::SetName(const QString& name) {
  QTextCharFormat modifier;
  modifier.setFontFamilies({name});
  Merge(modifier);
}

void TTextAttributes::SetColour(const QColor& colour) {
  QTextCharFormat modifier;
  modifier.setForeground(colour);
  Merge(modifier);
}

void TTextAttributes::SetBackground(const QColor& colour) {
  QTextCharFormat modifier;
  modifier.setBackground(colour);
  Merge(modifier);
}

// Anything neither centred nor right-aligned counts as left, justified text included.
TParaAttributes::TAlignment TParaAttributes::Alignment() const {
  const Qt::Alignment horizontal =
      FirstSelectedBlock(editor_).blockFormat().alignment() & Qt::AlignHorizontal_Mask;
  if (horizontal & Qt::AlignHCenter) return TAlignment::kCenter;
  if (horizontal & (Qt::AlignRight | Qt::AlignTrailing)) return TAlignment::kRight;
  return TAlignment::kLeft;
}

bool TParaAttributes::Bullets() const {
  const QTextList* list = FirstSelectedBlock(editor_).textList();
  return list != nullptr && IsBulletStyle(list->format().style());
}

// A left margin of 30 points with a text indent of -10 gives first 20 and left 10. An ordinary
// indented first line has a positive text indent and so a negative left.
TParagraphIndents TParaAttributes::Indents() const {
  const QTextBlockFormat format = FirstSelectedBlock(editor_).blockFormat();
  return TParagraphIndents{
      .first = Points(format.leftMargin() + format.textIndent()),
      .left = Points(-format.textIndent()),
      .right = Points(format.rightMargin()),
  };
}

// Uses a cursor of its own, so the user's selection stays put, and one edit block, so a single
// undo reverts all paragraphs.
template <typename Change>
void TParaAttributes::ForEachParagraph(Change change) {
  const QTextCursor selection = editor_.textCursor();
  QTextDocument& document = *editor_.document();
  const QTextBlock last = document.findBlock(selection.selectionEnd());
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (QTextBlock block = document.findBlock(selection.selectionStart()); block.isValid();
       block = block.next()) {
    cursor.setPosition(block.position());
    // setBlockFormat replaces the whole format, so the change has to start from the block's
    // current one.
    QTextBlockFormat format = block.blockFormat();
    change(format);
    cursor.setBlockFormat(format);
    if (block == last) break;
  }
  cursor.endEditBlock();
}

void TParaAttributes::SetAlignment(TAlignment alignment) {
  const Qt::Alignment flags = alignment == TAlignment::kCenter  ? Qt::AlignHCenter
                              : alignment == TAlignment::kRight ? Qt::AlignRight
                                                                : Qt::AlignLeft;
  ForEachParagraph([flags](QTextBlockFormat& format) {
    // Setting the alignment overwrites all flags, so the vertical ones are carried over.
    format.setAlignment(flags | (format.alignment() & Qt::AlignVertical_Mask));
  });
}

void TParaAttributes::SetBullets(bool on) {
  // The current state is that of the first selected paragraph.
  if (on == Bullets()) return;
  QTextCursor cursor = editor_.textCursor();
  if (on) {
    cursor.createList(QTextListFormat::ListDisc);
    return;
  }
  ForEachParagraph([&](QTextBlockFormat& format) {
    // An object index of -1 takes the block out of its list.
    format.setObjectIndex(-1);
    format.setIndent(0);
  });
}

namespace {

// The first line at `first`, the other lines `left` further, neither before the edge.
void PlaceLines(QTextBlockFormat& format, int first, int left) {
  // `first` must be limited before `left`, whose bound depends on it. With first 20 and left -50,
  // left becomes -20: the margin is 0 and the first line starts at 20.
  first = std::max(first, 0);
  left = std::max(left, -first);
  format.setLeftMargin(Units(first + left));
  format.setTextIndent(Units(-left));
}

}  // namespace

// Keeps each paragraph's distance between first and other lines, so the whole paragraph shifts.
// From first 20 and left 10, setting 30 moves the other lines from 30 to 40.
void TParaAttributes::SetFirstIndent(int points) {
  ForEachParagraph(
      [points](QTextBlockFormat& format) { PlaceLines(format, points, Points(-format.textIndent())); });
}

// Here the first line stays where it is and only the other lines move.
void TParaAttributes::SetLeftIndent(int points) {
  ForEachParagraph([points](QTextBlockFormat& format) {
    PlaceLines(format, Points(format.leftMargin() + format.textIndent()), points);
  });
}

void TParaAttributes::SetRightIndent(int points) {
  ForEachParagraph([points](QTextBlockFormat& format) { format.setRightMargin(Units(std::max(points, 0))); });
}

}  // namespace kestrel::richbar
