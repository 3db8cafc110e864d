/*
 * Converts the RTF model to the blocks of a QTextDocument and back, and changes bullets and
 * indents on those blocks. Both directions walk paragraph by paragraph, taking the paragraph's
 * attributes first and then its runs. Indents are read through IndentsOf and written through
 * StoreIndents, in twips, so how they are split between margin, list and property is settled in
 * those two. SetBullet relies on this: it reads the indents before the list changes and writes the
 * same values afterwards. Run text goes through ToQt and ToModelText, which keep a line break
 * inside its paragraph.
 */
#include "richbar/rich_text_document.h"

#include <QTextList>
#include <algorithm>
#include <cmath>

namespace kestrel::richbar {
namespace {

// Rounds, because most twip counts are not whole pixels: 400 twips are 26.67 pixels, and
// truncating the product on the way back could give 399.
int PixelsToTwips(double pixels) { return static_cast<int>(std::lround(pixels * kTwipsPerPixel)); }
double TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }

// The indent is 0 because Qt's default of 1 would move the text one step further right; the
// block's margin alone is to hold the left indent.
QTextListFormat BulletListFormat() {
  QTextListFormat format;
  format.setStyle(QTextListFormat::ListDisc);
  format.setIndent(0);
  return format;
}

rtf::TColor ToColor(const QColor& color) {
  return rtf::TColor{static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
                     static_cast<uint8_t>(color.blue())};
}

// A property that is not set reads as 0 or false, so size, weight and italic are tested for
// presence and otherwise come from the default font.
rtf::TCharFormat ToModel(const QTextCharFormat& format, const QFont& default_font) {
  rtf::TCharFormat out;
  const QStringList families = format.fontFamilies().toStringList();
  out.font_name = (families.isEmpty() ? default_font.family() : families.first()).toStdString();
  double points =
      format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : default_font.pointSizeF();
  // A font sized in pixels reports a point size of -1, so the model's default is used then.
  if (points <= 0) points = rtf::kDefaultHalfPoints / 2.0;
  // Half points keep sizes such as 10.5, which becomes 21. The minimum of 1 stops a tiny size from
  // rounding to 0.
  out.half_points = std::max(1, static_cast<int>(std::lround(points * 2)));
  const int weight =
      format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : default_font.weight();
  // The model knows only bold or not, so DemiBold counts as bold and comes back from FromModel as
  // Bold.
  out.bold = weight > QFont::Medium;
  out.italic = format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : default_font.italic();
  out.underline = format.fontUnderline();
  // No brush means that no colour was set. Black set on purpose has a brush and stays a colour.
  if (format.foreground().style() != Qt::NoBrush) out.color = ToColor(format.foreground().color());
  if (format.background().style() != Qt::NoBrush) out.highlight = ToColor(format.background().color());
  return out;
}

QTextCharFormat FromModel(const rtf::TCharFormat& format) {
  QTextCharFormat out;
  if (!format.font_name.empty()) out.setFontFamilies({QString::fromStdString(format.font_name)});
  out.setFontPointSize(format.half_points / 2.0);
  // Weight, italic and underline are written even when off, so that a default font that is bold or
  // italic does not show through. Colours are left unset if the model has none, which ToModel
  // reads back as none.
  out.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
  out.setFontItalic(format.italic);
  out.setFontUnderline(format.underline);
  if (format.color) out.setForeground(QColor(format.color->red, format.color->green, format.color->blue));
  if (format.highlight) {
    out.setBackground(QColor(format.highlight->red, format.highlight->green, format.highlight->blue));
  }
  return out;
}

rtf::TAlignment ToModel(Qt::Alignment alignment) {
  // Drops the vertical flags; what matches none of the tests below, including no flag at all,
  // counts as left.
  const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
  if (horizontal & Qt::AlignJustify) return rtf::TAlignment::kJustify;
  if (horizontal & Qt::AlignHCenter) return rtf::TAlignment::kCenter;
  if (horizontal & (Qt::AlignRight | Qt::AlignTrailing)) return rtf::TAlignment::kRight;
  return rtf::TAlignment::kLeft;
}

Qt::Alignment FromModel(rtf::TAlignment alignment) {
  switch (alignment) {
    case rtf::TAlignment::kCenter:
      return Qt::AlignHCenter;
    case rtf::TAlignment::kRight:
      return Qt::AlignRight;
    case rtf::TAlignment::kJustify:
      return Qt::AlignJustify;
    case rtf::TAlignment::kLeft:
      break;
  }
  return Qt::AlignLeft;
}

// Block formats keep the geometry apart from the list it may join.
void StoreIndents(QTextBlockFormat& format, const TIndents& indents, bool bullet, int list_indent_twips) {
  // The margin takes the whole left indent, so Qt's own indent steps are set to zero or they would
  // be added on top.
  format.setIndent(0);
  // The list's share is taken off because Qt adds it again when drawing: with 720 twips and a list
  // indent of 600, the margin is 120 twips, or 8 pixels.
  format.setLeftMargin(TwipsToPixels(indents.left - list_indent_twips));
  format.setRightMargin(TwipsToPixels(indents.right));
  if (bullet) {
    format.setTextIndent(0);
    format.setProperty(kFirstIndentTwips, indents.first);
  } else {
    // The property has to go here, as IndentsOf prefers it whenever it is present and would ignore
    // the text indent.
    format.setTextIndent(TwipsToPixels(indents.first));
    format.clearProperty(kFirstIndentTwips);
  }
}

int ListIndentTwips(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (list == nullptr || block.document() == nullptr) return 0;
  // A list's indent counts steps of the document's indent width: 1 step of 40 pixels is 600 twips.
  return PixelsToTwips(list->format().indent() * block.document()->indentWidth());
}

// Qt turns some characters of inserted text into paragraphs or frames; inside
// a run they are line breaks, or no character.
QString ToQt(const std::string& text) {
  // Characters are replaced one for one, so CR LF inside a run becomes two line breaks.
  QString out = QString::fromStdString(text);
  for (QChar& c : out) {
    if (c == QChar('\n') || c == QChar('\r') || c == QChar(QChar::ParagraphSeparator)) {
      c = QChar(QChar::LineSeparator);
    } else if (c == QChar(0xFDD0) || c == QChar(0xFDD1)) {
      c = QChar(QChar::ReplacementCharacter);
    }
  }
  return out;
}

std::string ToModelText(QString text) {
  text.replace(QChar(QChar::LineSeparator), QChar('\n'));
  text.remove(QChar(QChar::ObjectReplacementCharacter));
  text.remove(QChar(QChar::ParagraphSeparator));
  return text.toStdString();
}

}  // namespace

bool IsBullet(const QTextBlock& block) {
  const QTextList* list = block.textList();
  return list != nullptr && list->format().style() == QTextListFormat::ListDisc;
}

TIndents IndentsOf(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  TIndents indents;
  const double indent_width = block.document() != nullptr ? block.document()->indentWidth() : 0;
  // Adds up the three places where Qt can hold a left indent: margin, indent steps and list.
  indents.left = PixelsToTwips(format.leftMargin() + format.indent() * indent_width) + ListIndentTwips(block);
  indents.right = PixelsToTwips(format.rightMargin());
  indents.first = format.hasProperty(kFirstIndentTwips) ? format.intProperty(kFirstIndentTwips)
                                                        : PixelsToTwips(format.textIndent());
  return indents;
}

// The block must already be in or out of its list, since that decides where the first indent is
// stored. Pass a cursor without a selection, because Qt would give the block format to each
// selected paragraph.
void SetIndents(QTextCursor& cursor, const TIndents& indents) {
  const QTextBlock block = cursor.block();
  // Starting from the present format keeps the alignment and the tabs.
  QTextBlockFormat format = block.blockFormat();
  StoreIndents(format, indents, block.textList() != nullptr, ListIndentTwips(block));
  cursor.setBlockFormat(format);
}

void SetBullet(QTextCursor& cursor, bool on) {
  QTextDocument* document = cursor.document();
  // Uses the start and end of the selection because the cursor's position comes before its anchor
  // when the selection was made backwards. A selection that ends at the very start of a paragraph
  // includes that paragraph.
  QTextBlock block = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  // Makes the whole change one step for undo.
  cursor.beginEditBlock();
  QTextList* list = nullptr;
  // Joining the list of the paragraph before keeps a run of bullets one list.
  if (on && block.previous().isValid() && IsBullet(block.previous())) list = block.previous().textList();
  while (block.isValid()) {
    // Read before the list is touched: joining or leaving one changes both the list's share of the
    // left indent and the place of the first indent.
    const TIndents indents = IndentsOf(block);
    QTextCursor at(block);
    if (on && !IsBullet(block)) {
      if (block.textList() != nullptr) block.textList()->remove(block);
      if (list == nullptr) {
        list = at.createList(BulletListFormat());
      } else {
        list->add(block);
      }
    } else if (on) {
      // Paragraphs further down join this existing list. With plain, bullet, plain selected, the
      // third ends up in the list of the second.
      list = block.textList();
    } else if (block.textList() != nullptr) {
      block.textList()->remove(block);
    }
    SetIndents(at, indents);
    // Tested after the work, so the last paragraph is changed too, and a cursor without a
    // selection changes one.
    if (block == last) break;
    block = block.next();
  }
  cursor.endEditBlock();
}

rtf::TDocument ToModel(const QTextDocument& document) {
  rtf::TDocument model;
  const QFont default_font = document.defaultFont();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    rtf::TParagraph paragraph;
    const QTextBlockFormat format = block.blockFormat();
    paragraph.alignment = ToModel(format.alignment());
    paragraph.bullet = IsBullet(block);
    const TIndents indents = IndentsOf(block);
    paragraph.first_indent = indents.first;
    paragraph.left_indent = indents.left;
    paragraph.right_indent = indents.right;
    for (const QTextOption::Tab& tab : format.tabPositions()) {
      const int twips = PixelsToTwips(tab.position);
      // Drops tab stops at or left of the edge; the rest are sorted below because the document may
      // hold them in any order.
      if (twips > 0) paragraph.tabs.push_back(twips);
    }
    std::sort(paragraph.tabs.begin(), paragraph.tabs.end());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      rtf::TRun run{ToModelText(fragment.text()), ToModel(fragment.charFormat(), default_font)};
      // A fragment that held nothing but a picture is empty by now and must not leave an empty
      // run.
      if (run.text.empty()) continue;
      // Qt can keep apart fragments whose formats differ only in something the model lacks, so
      // neighbours that come out equal are joined.
      if (!paragraph.runs.empty() && paragraph.runs.back().format == run.format) {
        paragraph.runs.back().text += run.text;
      } else {
        paragraph.runs.push_back(std::move(run));
      }
    }
    paragraph.end_format = ToModel(block.charFormat(), default_font);
    model.paragraphs.push_back(std::move(paragraph));
  }
  return model;
}

void FromModel(const rtf::TDocument& model, QTextDocument& document) {
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  QTextList* list = nullptr;
  bool first = true;
  for (const rtf::TParagraph& paragraph : model.paragraphs) {
    QTextBlockFormat format;
    format.setAlignment(FromModel(paragraph.alignment));
    QList<QTextOption::Tab> tabs;
    for (int twips : paragraph.tabs)
      tabs.append(QTextOption::Tab(TwipsToPixels(twips), QTextOption::LeftTab));
    format.setTabPositions(tabs);
    // The list indent is 0 here because the lists made below have none.
    StoreIndents(format, {paragraph.first_indent, paragraph.left_indent, paragraph.right_indent},
                 paragraph.bullet, 0);
    const QTextCharFormat end_format = FromModel(paragraph.end_format);
    // A cleared document still has one empty block. The first paragraph fills it, as inserting a
    // block would leave an empty paragraph on top.
    if (first) {
      cursor.setBlockFormat(format);
      cursor.setBlockCharFormat(end_format);
      first = false;
    } else {
      cursor.insertBlock(format, end_format);
    }
    if (paragraph.bullet) {
      if (list == nullptr) {
        list = cursor.createList(BulletListFormat());
      } else {
        list->add(cursor.block());
      }
    } else {
      // A plain paragraph ends the list, so the next bullet starts a new one.
      list = nullptr;
    }
    for (const rtf::TRun& run : paragraph.runs) cursor.insertText(ToQt(run.text), FromModel(run.format));
  }
  cursor.endEditBlock();
}

}  // namespace kestrel::richbar
