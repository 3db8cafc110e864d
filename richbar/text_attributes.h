// Reading and writing an editor's formatting the way the formatting bar sees
// it: character attributes of the current text and paragraph attributes of
// the selected paragraphs. Only QTextEdit's public interface is used.
#pragma once

#include <QColor>
#include <QString>
#include <QTextCharFormat>
#include <optional>

#include "richbar/indent_conversion.h"

class QTextEdit;

namespace kestrel::richbar {

// The current text attributes: those of the selection's first character when
// at least one character is selected, otherwise those of the text typed next
// (the editor's insertion format). Writing applies to the whole selection, or
// to the text typed next.
class TTextAttributes {
 public:
  explicit TTextAttributes(QTextEdit& editor) : editor_(editor) {}

  bool Bold() const;
  bool Italic() const;
  bool Underline() const;
  // In whole points.
  int Size() const;
  QString Name() const;
  // Empty while the text is in the automatic colour.
  std::optional<QColor> Colour() const;
  std::optional<QColor> Background() const;

  void SetBold(bool on);
  void SetItalic(bool on);
  void SetUnderline(bool on);
  void SetSize(int points);
  void SetName(const QString& name);
  void SetColour(const QColor& colour);
  void SetBackground(const QColor& colour);

 private:
  QTextCharFormat Format() const;
  QFont EffectiveFont() const;
  void Merge(const QTextCharFormat& modifier);

  QTextEdit& editor_;
};

// Paragraph attributes of the selected paragraphs: read from the first,
// written to all of them as one undo step.
class TParaAttributes {
 public:
  enum class TAlignment { kLeft, kCenter, kRight };

  // Indents are stored in the document's layout units, pixels at 96 per inch.
  static constexpr double kUnitsPerPoint = 96.0 / 72.0;

  explicit TParaAttributes(QTextEdit& editor) : editor_(editor) {}

  TAlignment Alignment() const;
  bool Bullets() const;
  TParagraphIndents Indents() const;

  void SetAlignment(TAlignment alignment);
  void SetBullets(bool on);
  // Each paragraph keeps its other indents. No line is placed left of the
  // text's edge: a first-line indent below 0 becomes 0, and a left indent that
  // would put the other lines before the edge puts them at the edge; a right
  // indent below 0 becomes 0.
  void SetFirstIndent(int points);
  void SetLeftIndent(int points);
  void SetRightIndent(int points);

 private:
  template <typename Change>
  void ForEachParagraph(Change change);

  QTextEdit& editor_;
};

}  // namespace kestrel::richbar
