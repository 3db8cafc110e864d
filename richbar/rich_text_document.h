// Conversion between the RTF model (content/rtf) and QTextDocument, and the
// paragraph geometry both sides agree on.
//
// Lengths: Qt lays text out in pixels of 96 per inch, so one pixel is 15
// twips and 0.75 points. A bullet paragraph is a block of a QTextList with
// the disc style; Qt draws the marker left of the first line, so the block's
// own first-line indent is kept in a property of its own (kFirstIndentTwips)
// instead of the block's text indent, and the list's indent counts towards
// the left indent.
#pragma once

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>

#include "content/rtf/rtf_document.h"

namespace kestrel::richbar {

inline constexpr double kTwipsPerPixel = 15.0;
inline constexpr int kFirstIndentTwips = QTextFormat::UserProperty + 1;

// A paragraph's indents in twips, as RTF counts them: `first` relative to
// `left`, `left` and `right` from the edges.
struct TIndents {
  int first = 0;
  int left = 0;
  int right = 0;
};

TIndents IndentsOf(const QTextBlock& block);
// Sets the indents of the block the cursor is in.
void SetIndents(QTextCursor& cursor, const TIndents& indents);

// Bullets on or off for every paragraph the cursor's selection touches.
void SetBullet(QTextCursor& cursor, bool on);
bool IsBullet(const QTextBlock& block);

// The whole document as the model; formats left unset in the document take
// the document's default font.
rtf::TDocument ToModel(const QTextDocument& document);
// Replaces the whole content of `document` with `model`.
void FromModel(const rtf::TDocument& model, QTextDocument& document);

}  // namespace kestrel::richbar
