/*
 * Converts between the RTF model and the QTextDocument the editor shows, and checks, decodes and
 * inserts pictures. Going in, FromModel empties the document and a TModelInserter fills it in
 * order with a moving cursor; going out, ToModel walks the frames and rebuilds paragraphs and
 * tables. What Qt has no place for, such as a picture's bytes, a field's instruction or a row's
 * definition, travels as custom properties on the formats, which is why it survives a load and a
 * store. A property written on the way in therefore needs its reader on the way out.
 */
#include "richbar/richedit/rich_text_document.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "content/rtf/rtf_reader.h"
#include "richbar/richedit/placeholder_object.h"

namespace kestrel::richbar::richedit {

namespace rtf = content::rtf;

namespace {

// Rounded, not cut off: 567 twips are 37.8 pixels, and if the product on the way back falls a hair
// short of 567, cutting would lose a twip with each load and store.
int PixelsToTwips(double pixels) { return static_cast<int>(std::lround(pixels * kTwipsPerPixel)); }
double TwipsToPixels(int twips) { return twips / kTwipsPerPixel; }

// The list adds no indent of its own, so the left margin of the block alone holds the paragraph's
// indent.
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

// A property the format does not have is taken from the document's default font, since Qt's
// getters would answer with zero or a plain style. The result has concrete values, so runs can be
// compared whatever their formats left unsaid.
rtf::TCharFormat ToModel(const QTextCharFormat& format, const QFont& default_font) {
  rtf::TCharFormat out;
  const QStringList families = format.fontFamilies().toStringList();
  out.font_name = (families.isEmpty() ? default_font.family() : families.first()).toStdString();
  double points =
      format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : default_font.pointSizeF();
  // A font whose size is set in pixels reports a point size of -1.
  if (points <= 0) points = rtf::kDefaultHalfPoints / 2.0;
  // The model counts in half points, so 10.5 points become 21; a tiny size still gives at least 1.
  out.half_points = std::max(1, static_cast<int>(std::lround(points * 2)));
  const int weight =
      format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() : default_font.weight();
  // The model knows bold or not bold, so a weight between the two, such as DemiBold, comes back as
  // full bold after a store.
  out.bold = weight > QFont::Medium;
  out.italic = format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : default_font.italic();
  out.underline = format.fontUnderline();
  out.strike = format.fontStrikeOut();
  // Without a brush there is no colour of its own, and the model's colour stays empty instead of
  // becoming black.
  if (format.foreground().style() != Qt::NoBrush) out.color = ToColor(format.foreground().color());
  if (format.background().style() != Qt::NoBrush) out.highlight = ToColor(format.background().color());
  // As part of the format, the instruction keeps texts of two different links from being joined
  // into one run.
  const QByteArray field = format.property(kFieldInstruction).toByteArray();
  out.field.assign(field.constData(), static_cast<size_t>(field.size()));
  return out;
}

// The length goes along in both directions, so zero bytes inside picture data do not end it early.
QByteArray Bytes(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
std::string String(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The target of a HYPERLINK field: its first quoted word, or its first word.
QString HyperlinkTarget(const std::string& instruction) {
  const size_t name = instruction.find("HYPERLINK");
  if (name == std::string::npos) return {};
  size_t begin = instruction.find_first_not_of(" \t\r\n", name + 9);
  if (begin == std::string::npos) return {};
  size_t end;
  // Stepping past the quote keeps it out of the target, and a quoted target may contain blanks.
  if (instruction[begin] == '"') {
    end = instruction.find('"', ++begin);
  } else {
    // An unquoted target ends at a blank, a closing brace or the backslash that begins a switch.
    end = instruction.find_first_of(" \t\r\n}\\", begin);
  }
  // When nothing ends the target, the rest of the instruction is taken.
  if (end == std::string::npos) end = instruction.size();
  return QString::fromStdString(instruction.substr(begin, end - begin));
}

// The way in for character formats; ToModel above is the way out. An empty font name, a missing
// colour or a missing highlight is left unset, so the document's defaults show through.
QTextCharFormat FromModel(const rtf::TCharFormat& format) {
  QTextCharFormat out;
  if (!format.font_name.empty()) out.setFontFamilies({QString::fromStdString(format.font_name)});
  out.setFontPointSize(format.half_points / 2.0);
  out.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
  out.setFontItalic(format.italic);
  out.setFontUnderline(format.underline);
  out.setFontStrikeOut(format.strike);
  if (format.color) out.setForeground(QColor(format.color->red, format.color->green, format.color->blue));
  if (format.highlight) {
    out.setBackground(QColor(format.highlight->red, format.highlight->green, format.highlight->blue));
  }
  if (!format.field.empty()) {
    // The instruction is what gets stored; the anchor below is for the page alone and ToModel does
    // not read it. A field that is not a link keeps its instruction and gets no anchor.
    out.setProperty(kFieldInstruction, Bytes(format.field));
    const QString target = HyperlinkTarget(format.field);
    if (!target.isEmpty()) {
      out.setAnchor(true);
      out.setAnchorHref(target);
    }
  }
  return out;
}

// The size a picture is shown at, in twips: its goal scaled, else its
// pixels on a screen of 96 per inch.
QSizeF ShownTwips(const rtf::TPicture& picture, const QSize& pixels) {
  // A goal of 480 twips at 50 % gives 240 twips, 16 pixels. Without a goal, an image 30 pixels
  // wide counts as 450 twips before scaling.
  double width = picture.goal_width > 0 ? picture.goal_width : pixels.width() * kTwipsPerPixel;
  double height = picture.goal_height > 0 ? picture.goal_height : pixels.height() * kTwipsPerPixel;
  // A picture that could not be decoded has no pixels. If it has no goal either, both sides take
  // the default box, so there is still something to see.
  if (width <= 0 || height <= 0) width = height = rtf::kDefaultBoxTwips;
  return QSizeF(width * picture.scale_x / 100.0, height * picture.scale_y / 100.0);
}

// A picture's resource is named by its bytes, so that the same name is the
// same picture in every document a picture is copied into.
QUrl PictureResourceName(const rtf::TPicture& picture) {
  // Only the data goes into the hash, not the size or scale, so one picture shown at two sizes
  // shares one decoded image.
  const QByteArray hash = QCryptographicHash::hash(Bytes(picture.data), QCryptographicHash::Sha1).toHex();
  return QUrl(QStringLiteral("kestrel-picture:") + QString::fromLatin1(hash));
}

// PictureOf reads back the same properties. A field added to the picture has to be added in both,
// or it is lost at the next store.
void StorePicture(QTextFormat& format, const rtf::TPicture& picture) {
  format.setProperty(kPictureData, Bytes(picture.data));
  format.setProperty(kPictureKind, static_cast<int>(picture.kind));
  format.setProperty(kPictureWidth, picture.width);
  format.setProperty(kPictureHeight, picture.height);
  format.setProperty(kPictureGoalWidth, picture.goal_width);
  format.setProperty(kPictureGoalHeight, picture.goal_height);
  format.setProperty(kPictureScaleX, picture.scale_x);
  format.setProperty(kPictureScaleY, picture.scale_y);
}

std::optional<rtf::TPicture> PictureOf(const QTextFormat& format) {
  // This property is what marks a format as holding one of the model's pictures. Images that came
  // with pasted HTML and the boxes of kept groups do not have it.
  if (!format.hasProperty(kPictureData)) return std::nullopt;
  rtf::TPicture picture;
  picture.data = String(format.property(kPictureData).toByteArray());
  // Any value other than the one for JPEG reads as PNG.
  picture.kind = format.intProperty(kPictureKind) == static_cast<int>(rtf::TPictureKind::kJpeg)
                     ? rtf::TPictureKind::kJpeg
                     : rtf::TPictureKind::kPng;
  picture.width = format.intProperty(kPictureWidth);
  picture.height = format.intProperty(kPictureHeight);
  picture.goal_width = format.intProperty(kPictureGoalWidth);
  picture.goal_height = format.intProperty(kPictureGoalHeight);
  picture.scale_x = format.intProperty(kPictureScaleX);
  picture.scale_y = format.intProperty(kPictureScaleY);
  return picture;
}

// The format comes by value and may already carry the picture's bytes or the kept RTF; the box is
// stored again from those, not from its description.
void InsertPlaceholder(QTextCursor& cursor, QTextCharFormat format, const QString& description,
                       QSizeF twips) {
  format.setObjectType(kPlaceholderObjectType);
  format.setProperty(kObjectDescription, description);
  // The size stays in twips, so it comes back without a detour through pixels.
  format.setProperty(kObjectWidthTwips, static_cast<int>(std::lround(twips.width())));
  format.setProperty(kObjectHeightTwips, static_cast<int>(std::lround(twips.height())));
  // Qt draws an object type of one's own only through a handler registered with the document's
  // layout.
  TPlaceholderObject::RegisterWith(*cursor.document());
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

void InsertPicture(QTextCursor& cursor, const rtf::TPicture& picture, QTextCharFormat format,
                   std::vector<QString>* notices, int64_t* pixels_left) {
  // The same picture again shows the image already decoded.
  const QUrl name = PictureResourceName(picture);
  // The budget is charged when a picture is decoded, so one found here costs nothing more.
  const QVariant shown = cursor.document()->resource(QTextDocument::ImageResource, name);
  QString why;
  const QImage image =
      shown.canConvert<QImage>() ? shown.value<QImage>() : DecodePicture(picture, &why, pixels_left);
  // A null image has the size 0 × 0, which leaves ShownTwips the goal or the default box.
  const QSizeF twips = ShownTwips(picture, image.size());
  // The bytes go into the box's format, so a picture that cannot be shown is still stored
  // unchanged.
  if (image.isNull()) {
    StorePicture(format, picture);
    InsertPlaceholder(cursor, format, QStringLiteral("picture not shown"), twips);
    // The same reason is listed once per load, however many pictures share it.
    if (notices != nullptr && std::find(notices->begin(), notices->end(), why) == notices->end()) {
      notices->push_back(why);
    }
    return;
  }
  // The resource goes in before the character that refers to it, so the layout finds the image
  // when it first needs its name.
  cursor.document()->addResource(QTextDocument::ImageResource, name, image);
  QTextImageFormat image_format;
  // Merging keeps the run's own properties, such as the link around a picture; the name and the
  // size are set after it.
  image_format.merge(format);
  image_format.setName(name.toString());
  image_format.setWidth(twips.width() / kTwipsPerPixel);
  image_format.setHeight(twips.height() / kTwipsPerPixel);
  StorePicture(image_format, picture);
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), image_format);
}

void InsertKept(QTextCursor& cursor, const rtf::TKeptGroup& kept, QTextCharFormat format) {
  // The group's own RTF is what ParagraphOf writes back; the description and size serve the box on
  // the page and are returned along with it.
  format.setProperty(kKeptRtf, Bytes(kept.rtf));
  InsertPlaceholder(cursor, format, QString::fromStdString(kept.description),
                    QSizeF(kept.width, kept.height));
}

rtf::TAlignment ToModel(Qt::Alignment alignment) {
  // The vertical bits are masked off first. No horizontal bit at all counts as left.
  const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
  if (horizontal & Qt::AlignJustify) return rtf::TAlignment::kJustify;
  if (horizontal & Qt::AlignHCenter) return rtf::TAlignment::kCenter;
  if (horizontal & (Qt::AlignRight | Qt::AlignTrailing)) return rtf::TAlignment::kRight;
  return rtf::TAlignment::kLeft;
}

Qt::Alignment FromModel(rtf::TAlignment alignment) {
  // There is no default case, so a compiler that checks enums can point out an alignment added
  // later.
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
  format.setIndent(0);
  // A list's indent is taken off the margin because Qt adds it again when it lays the block out;
  // IndentsOf does the sum the other way round.
  format.setLeftMargin(TwipsToPixels(indents.left - list_indent_twips));
  format.setRightMargin(TwipsToPixels(indents.right));
  if (bullet) {
    format.setTextIndent(0);
    // A bullet's first-line indent is remembered but not applied, so the bullet stays at the left
    // indent on the page and the stored value is not lost.
    format.setProperty(kFirstIndentTwips, indents.first);
  } else {
    format.setTextIndent(TwipsToPixels(indents.first));
    // IndentsOf prefers this property to the text indent, so a stale one would hide the new value.
    format.clearProperty(kFirstIndentTwips);
  }
}

// Zero outside a list. With an indent width of 40 pixels, a list of indent 1 takes 600 twips; the
// lists made here have indent 0 and take none.
int ListIndentTwips(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (list == nullptr || block.document() == nullptr) return 0;
  return PixelsToTwips(list->format().indent() * block.document()->indentWidth());
}

// Qt turns some characters of inserted text into paragraphs or frames; inside
// a run they are line breaks, or no character.
QString ToQt(const std::string& text) {
  QString out = QString::fromStdString(text);
  // One character is replaced by one character, so the length of the text does not change.
  for (QChar& c : out) {
    if (c == QChar('\n') || c == QChar('\r') || c == QChar(QChar::ParagraphSeparator)) {
      c = QChar(QChar::LineSeparator);
    } else if (c == QChar(0xFDD0) || c == QChar(0xFDD1)) {
      c = QChar(QChar::ReplacementCharacter);
    }
  }
  return out;
}

// The way back from ToQt: line separators become line breaks again. Object characters are dropped
// because objects are stored as runs of their own.
std::string ToModelText(QString text) {
  text.replace(QChar(QChar::LineSeparator), QChar('\n'));
  text.remove(QChar(QChar::ObjectReplacementCharacter));
  text.remove(QChar(QChar::ParagraphSeparator));
  return text.toStdString();
}

}  // namespace

// Numbered lists and lists with another symbol are not bullets.
bool IsBullet(const QTextBlock& block) {
  const QTextList* list = block.textList();
  return list != nullptr && list->format().style() == QTextListFormat::ListDisc;
}

TIndents IndentsOf(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  TIndents indents;
  const double indent_width = block.document() != nullptr ? block.document()->indentWidth() : 0;
  // The whole distance from the edge, whichever way Qt holds it: a margin of 20 pixels and a block
  // indent of 1 at a width of 40 pixels make 60 pixels, 900 twips.
  indents.left = PixelsToTwips(format.leftMargin() + format.indent() * indent_width) + ListIndentTwips(block);
  indents.right = PixelsToTwips(format.rightMargin());
  indents.first = format.hasProperty(kFirstIndentTwips) ? format.intProperty(kFirstIndentTwips)
                                                        : PixelsToTwips(format.textIndent());
  return indents;
}

void SetIndents(QTextCursor& cursor, const TIndents& indents) {
  const QTextBlock block = cursor.block();
  QTextBlockFormat format = block.blockFormat();
  StoreIndents(format, indents, block.textList() != nullptr, ListIndentTwips(block));
  // The format is built from the cursor's own block, but this sets it on all blocks of a
  // selection. Pass a cursor without a selection, as SetBullet does.
  cursor.setBlockFormat(format);
}

void SetBullet(QTextCursor& cursor, bool on) {
  QTextDocument* document = cursor.document();
  // The start and end of the selection are in text order, whichever way it was dragged; without a
  // selection both are the cursor's block.
  QTextBlock block = document->findBlock(cursor.selectionStart());
  const QTextBlock last = document->findBlock(cursor.selectionEnd());
  // The changes to all paragraphs are undone in one step.
  cursor.beginEditBlock();
  QTextList* list = nullptr;
  // Joining the list of the paragraph before keeps a run of bullets one list.
  if (on && block.previous().isValid() && IsBullet(block.previous())) list = block.previous().textList();
  while (block.isValid()) {
    // Read before the block changes lists, since the list's indent counts in the sum. SetIndents
    // writes the same distance back afterwards, so the text does not move when its list does.
    const TIndents indents = IndentsOf(block);
    QTextCursor at(block);
    if (on && !IsBullet(block)) {
      // A block in a numbered list leaves it before it gets its bullet.
      if (block.textList() != nullptr) block.textList()->remove(block);
      if (list == nullptr) {
        list = at.createList(BulletListFormat());
      } else {
        list->add(block);
      }
    } else if (on) {
      // A paragraph that is a bullet already keeps its list, and the paragraphs after it join that
      // one.
      list = block.textList();
    } else if (block.textList() != nullptr) {
      // Turning bullets off takes the block out of whatever list it is in, a numbered one too.
      block.textList()->remove(block);
    }
    SetIndents(at, indents);
    if (block == last) break;
    block = block.next();
  }
  cursor.endEditBlock();
}

namespace {

// Turns one block into a paragraph of the model: its geometry first, then one run for each stretch
// of equal format and one for each object.
rtf::TParagraph ParagraphOf(const QTextBlock& block, const QFont& default_font) {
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
    // Stops at or before the margin are left out.
    if (twips > 0) paragraph.tabs.push_back(twips);
  }
  // In ascending order, so the same stops give equal models however they were set.
  std::sort(paragraph.tabs.begin(), paragraph.tabs.end());
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    const QTextCharFormat format = fragment.charFormat();
    rtf::TRun run{ToModelText(fragment.text()), ToModel(format, default_font)};
    // An object is one character; a fragment may hold several alike.
    const bool object = format.isImageFormat() || format.objectType() == kPlaceholderObjectType;
    if (object) {
      // The object character itself is not text.
      run.text.clear();
      run.picture = PictureOf(format);
      // An image another program gave (pasted HTML) is stored as PNG.
      if (!run.picture && format.isImageFormat() && block.document() != nullptr) {
        const QVariant image =
            block.document()->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        // An image that is too large gives no picture here and is dropped just below.
        if (image.canConvert<QImage>()) run.picture = PictureFromImage(image.value<QImage>(), nullptr);
      }
      // The description and size come from the box's properties, where InsertPlaceholder put them.
      if (!run.picture && format.hasProperty(kKeptRtf)) {
        run.kept = rtf::TKeptGroup{
            String(format.property(kKeptRtf).toByteArray()), format.intProperty(kObjectWidthTwips),
            format.intProperty(kObjectHeightTwips), format.stringProperty(kObjectDescription).toStdString()};
      }
      // An object with neither picture nor kept RTF has nothing the model could store.
      if (!run.picture && !run.kept) continue;
      // Two equal pictures side by side are one fragment of length 2 and become two runs.
      for (int i = 0; i < fragment.length(); ++i) paragraph.runs.push_back(run);
      continue;
    }
    if (run.text.empty()) continue;
    // Qt splits text wherever any property differs, even one the model does not have. Joining what
    // looks alike to the model keeps a store from breaking the text into more and more runs.
    const bool joins = !paragraph.runs.empty() && paragraph.runs.back().format == run.format &&
                       !paragraph.runs.back().picture && !paragraph.runs.back().kept;
    if (joins) {
      paragraph.runs.back().text += run.text;
    } else {
      paragraph.runs.push_back(std::move(run));
    }
  }
  paragraph.end_format = ToModel(block.charFormat(), default_font);
  // The mark at the end of a paragraph does not belong to a link, even when the link is the last
  // thing in it.
  paragraph.end_format.field.clear();
  return paragraph;
}

std::vector<rtf::TRow> TableOf(const QTextTable& table, const QFont& default_font) {
  std::vector<rtf::TRow> rows;
  // Rows and cells that were loaded carry their definitions as properties, and these win over what
  // the grid looks like now.
  const QList<QTextLength> widths = table.format().columnWidthConstraints();
  for (int r = 0; r < table.rows(); ++r) {
    rtf::TRow row;
    int edge = 0;  // for cells made in the editor, without a definition
    for (int c = 0; c < table.columns(); ++c) {
      const QTextTableCell cell = table.cellAt(r, c);
      const int width_twips = static_cast<int>(std::lround(
          (c < widths.size() && widths[c].type() == QTextLength::FixedLength ? widths[c].rawValue() : 96.0) *
          kTwipsPerPixel));
      edge += width_twips;
      // For a place inside a span, cellAt returns the spanning cell, so the cell is taken up only
      // at its top left place.
      if (cell.row() != r || cell.column() != c) continue;  // inside a span
      const QTextTableCellFormat format = cell.format().toTableCellFormat();
      // The inserter put this mark on places that no cell of the row covers.
      if (format.boolProperty(kNotACell)) continue;
      // The row's definition rides on its first cell, where Table stored it.
      if (row.cells.empty() && format.hasProperty(kRowLeft)) {
        row.left = format.intProperty(kRowLeft);
        row.gap = format.intProperty(kRowGap);
        row.properties = String(format.property(kRowProperties).toByteArray());
      }
      rtf::TCell out;
      if (format.hasProperty(kCellRightEdge)) {
        // The edge as it was read, not as the grid rounded it.
        out.right_edge = format.intProperty(kCellRightEdge);
        out.horizontal = static_cast<rtf::TMerge>(format.intProperty(kCellHorizontalMerge));
        out.vertical = static_cast<rtf::TMerge>(format.intProperty(kCellVerticalMerge));
        out.properties = String(format.property(kCellProperties).toByteArray());
      } else {
        for (int spanned = 1; spanned < cell.columnSpan() && c + spanned < widths.size(); ++spanned) {
          edge += static_cast<int>(std::lround((widths[c + spanned].type() == QTextLength::FixedLength
                                                    ? widths[c + spanned].rawValue()
                                                    : 96.0) *
                                               kTwipsPerPixel));
        }
        out.right_edge = edge;
      }
      const QTextBlock last = cell.lastCursorPosition().block();
      // Going on to the next block would run into the next cell, so the loop ends with the cell's
      // last block, after adding it.
      for (QTextBlock block = cell.firstCursorPosition().block(); block.isValid(); block = block.next()) {
        out.paragraphs.push_back(ParagraphOf(block, default_font));
        if (block == last) break;
      }
      if (out.paragraphs.empty()) out.paragraphs.emplace_back();
      row.cells.push_back(std::move(out));
    }
    if (!row.cells.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

bool IsEmptySpacer(const QTextBlock& block) {
  // The length counts the mark at the end of the block, so an empty block has 1. Once something is
  // typed into a spacer it is stored as an ordinary paragraph.
  return block.blockFormat().boolProperty(kSpacerBlock) && block.length() <= 1;
}

// A table becomes one entry holding nothing but its rows. Other frames have no place in the model,
// so their blocks go into the surrounding text, in order.
void AppendFrame(const QTextFrame& frame, const QFont& default_font, std::vector<rtf::TParagraph>& out) {
  for (auto it = frame.begin(); !it.atEnd(); ++it) {
    if (const QTextFrame* child = it.currentFrame()) {
      if (const auto* table = qobject_cast<const QTextTable*>(child)) {
        rtf::TParagraph entry;
        entry.table = TableOf(*table, default_font);
        if (!entry.table.empty()) out.push_back(std::move(entry));
      } else {
        AppendFrame(*child, default_font, out);
      }
      continue;
    }
    const QTextBlock block = it.currentBlock();
    if (block.isValid() && !IsEmptySpacer(block)) out.push_back(ParagraphOf(block, default_font));
  }
}

}  // namespace

rtf::TDocument ToModel(const QTextDocument& document) {
  rtf::TDocument model;
  // The default font fills in what the formats leave open, so a document whose default font
  // changes may give another model.
  AppendFrame(*document.rootFrame(), document.defaultFont(), model.paragraphs);
  return model;
}

namespace {

// A table's grid may have this many places for each of its cells.
constexpr size_t kGridPlacesPerCell = 4;

// Writes paragraphs and tables at its cursor, in order. For the text of a cell, Table makes
// another inserter with its own cursor, list and flags, while the notices and the pixel budget are
// shared through the pointers.
class TModelInserter {
 public:
  TModelInserter(QTextDocument& document, std::vector<QString>* notices, int64_t* pixels_left)
      : document_(document), cursor_(&document), notices_(notices), pixels_left_(pixels_left) {}

  void Paragraphs(const std::vector<rtf::TParagraph>& paragraphs) {
    for (const rtf::TParagraph& paragraph : paragraphs) {
      if (paragraph.table.empty()) {
        Paragraph(paragraph);
      } else {
        Table(paragraph.table);
      }
    }
  }

  // After the last entry: a table is followed by a block of Qt's own.
  void Finish() {
    // If no paragraph has used the block after the last table, that block is not part of the text.
    if (fresh_ && after_table_) MarkSpacer();
  }

 private:
  void MarkSpacer() {
    QTextBlockFormat format = cursor_.blockFormat();
    // AppendFrame skips a marked block for as long as it is empty, so it does not come back as an
    // empty paragraph.
    format.setProperty(kSpacerBlock, true);
    cursor_.setBlockFormat(format);
  }

  void Paragraph(const rtf::TParagraph& paragraph) {
    QTextBlockFormat format;
    format.setAlignment(FromModel(paragraph.alignment));
    QList<QTextOption::Tab> tabs;
    for (int twips : paragraph.tabs)
      tabs.append(QTextOption::Tab(TwipsToPixels(twips), QTextOption::LeftTab));
    format.setTabPositions(tabs);
    // The list indent is 0 because the block is in no list yet and the lists made below add none.
    StoreIndents(format, {paragraph.first_indent, paragraph.left_indent, paragraph.right_indent},
                 paragraph.bullet, 0);
    const QTextCharFormat end_format = FromModel(paragraph.end_format);
    // A new document, a cell and the place after a table already have an empty block. Inserting
    // another would leave a blank line before the text.
    if (fresh_) {
      cursor_.setBlockFormat(format);
      cursor_.setBlockCharFormat(end_format);
      fresh_ = false;
    } else {
      // The format is a new one, so the new block does not inherit the list or the spacer mark of
      // the one before.
      cursor_.insertBlock(format, end_format);
    }
    after_table_ = false;
    if (paragraph.bullet) {
      // Bullets that follow each other share a list; a plain paragraph or a table in between ends
      // it.
      if (list_ == nullptr) {
        list_ = cursor_.createList(BulletListFormat());
      } else {
        list_->add(cursor_.block());
      }
    } else {
      list_ = nullptr;
    }
    for (const rtf::TRun& run : paragraph.runs) {
      if (run.picture) {
        InsertPicture(cursor_, *run.picture, FromModel(run.format), notices_, pixels_left_);
      } else if (run.kept) {
        InsertKept(cursor_, *run.kept, FromModel(run.format));
      } else {
        cursor_.insertText(ToQt(run.text), FromModel(run.format));
      }
    }
  }

  void Table(const std::vector<rtf::TRow>& rows) {
    // The grid: every left and right edge of every row, each cell spanning
    // the columns between its edges.
    std::vector<int> edges;
    for (const rtf::TRow& row : rows) {
      int left = row.left;
      edges.push_back(left);
      for (const rtf::TCell& cell : row.cells) {
        // A cell whose right edge does not lie beyond its left one is made one twip wide, so each
        // cell has a column. The same sum is done when the cells are filled, and the two must
        // agree for column_of to find the edge.
        left = std::max(cell.right_edge, left + 1);
        edges.push_back(left);
      }
    }
    // Edges 0, 2000, 4000, 6000 in one row and 0, 4000, 6000 in the next give three columns; the
    // second row's first cell spans two of them.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Rows whose edges do not line up would make a grid of rows times all
    // their edges, mostly places no cell covers: such rows are tables of
    // their own, one after the other, as they are in RTF.
    size_t cells = 0;
    for (const rtf::TRow& row : rows) cells += row.cells.size();
    // One place for each row in each column. Two rows, three columns and five cells make 6 places,
    // under the limit of 20, and stay one table.
    const size_t places = rows.size() * (edges.size() - 1);
    if (rows.size() > 1 && places > kGridPlacesPerCell * cells) {
      // The recursion goes one level deep: a single row is not split again.
      for (const rtf::TRow& row : rows) Table({row});
      return;
    }
    const int columns = std::max<int>(1, static_cast<int>(edges.size()) - 1);
    // Looks for the edge itself, which is in the list because the same sums put it there; its
    // index is the number of the column that begins at it.
    auto column_of = [&edges](int edge) {
      return static_cast<int>(std::lower_bound(edges.begin(), edges.end(), edge) - edges.begin());
    };

    // Qt puts a block before a table that starts its document or follows
    // another table.
    if (fresh_ && (cursor_.position() == 0 || after_table_)) MarkSpacer();
    list_ = nullptr;

    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    // Qt has one padding and one margin for the whole table, so the first row decides how it
    // looks. Each row's own values are stored further down and written back from there.
    format.setCellPadding(std::max(2.0, TwipsToPixels(rows.front().gap)));
    format.setLeftMargin(std::max(0.0, TwipsToPixels(rows.front().left)));
    QList<QTextLength> widths;
    for (int c = 0; c < columns; ++c) {
      widths.append(QTextLength(QTextLength::FixedLength, TwipsToPixels(edges[c + 1] - edges[c])));
    }
    format.setColumnWidthConstraints(widths);
    QTextTable* table = cursor_.insertTable(static_cast<int>(rows.size()), columns, format);

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const rtf::TRow& row = rows[r];
      // Which places of this row belong to a cell; the rest are marked below.
      std::vector<bool> covered(columns, false);
      int left = row.left;
      for (size_t i = 0; i < row.cells.size(); ++i) {
        const rtf::TCell& cell = row.cells[i];
        const int right = std::max(cell.right_edge, left + 1);
        const int first = column_of(left);
        const int span = std::max(1, column_of(right) - first);
        left = right;
        for (int c = first; c < first + span && c < columns; ++c) covered[c] = true;
        // The cell's format is the character format of its first block: the
        // text goes in first, the span and the definition after.
        TModelInserter inside(document_, notices_, pixels_left_);
        // The new inserter starts out fresh, so the cell's first paragraph goes into the block the
        // cell already has.
        inside.cursor_ = table->cellAt(r, first).firstCursorPosition();
        inside.Paragraphs(cell.paragraphs);
        // Cells are merged across columns only. A vertical merge stays as separate cells on the
        // page and is kept in the property below.
        if (span > 1) table->mergeCells(r, first, 1, span);
        QTextTableCell qt_cell = table->cellAt(r, first);
        QTextTableCellFormat cell_format = qt_cell.format().toTableCellFormat();
        // The edge as read, without the correction to at least one twip, so the store gives back
        // the same number.
        cell_format.setProperty(kCellRightEdge, cell.right_edge);
        cell_format.setProperty(kCellHorizontalMerge, static_cast<int>(cell.horizontal));
        cell_format.setProperty(kCellVerticalMerge, static_cast<int>(cell.vertical));
        cell_format.setProperty(kCellProperties, Bytes(cell.properties));
        if (i == 0) {
          cell_format.setProperty(kRowLeft, row.left);
          cell_format.setProperty(kRowGap, row.gap);
          cell_format.setProperty(kRowProperties, Bytes(row.properties));
        }
        qt_cell.setFormat(cell_format);
      }
      for (int c = 0; c < columns; ++c) {
        if (covered[c]) continue;
        // The grid has places where this row has no cell, for example behind the end of a shorter
        // row. The mark keeps TableOf from storing them as empty cells.
        QTextTableCell gap = table->cellAt(r, c);
        QTextTableCellFormat gap_format = gap.format().toTableCellFormat();
        gap_format.setProperty(kNotACell, true);
        gap_format.setBackground(QColor(Qt::transparent));
        gap.setFormat(gap_format);
      }
    }
    // On to the block behind the table. The next paragraph takes it over; if another table or the
    // end comes first, it is marked as a spacer.
    cursor_.setPosition(table->lastPosition() + 1);
    fresh_ = true;
    after_table_ = true;
  }

  QTextDocument& document_;
  QTextCursor cursor_;
  // May be null when nobody wants the reasons.
  std::vector<QString>* notices_;
  int64_t* pixels_left_;  // of the page's budget, kMaxPagePixels
  // The list the next bullet joins; null when the next bullet has to begin a new one.
  QTextList* list_ = nullptr;
  bool fresh_ = true;  // the cursor's block is empty and takes the next paragraph
  // Tells a block that Qt added behind a table from one that was there before.
  bool after_table_ = false;
};

}  // namespace

// Replaces whatever the document held. The notices get one line for each different reason why a
// picture is not shown.
void FromModel(const rtf::TDocument& model, QTextDocument& document, std::vector<QString>* notices) {
  document.clear();
  QTextCursor edit(&document);
  // An edit block counts for the document, not for one cursor, so it also takes in what the
  // inserter's cursors do, and the page is laid out once at the end.
  edit.beginEditBlock();
  // The budget is counted anew for each load.
  int64_t pixels_left = kMaxPagePixels;
  TModelInserter inserter(document, notices, &pixels_left);
  inserter.Paragraphs(model.paragraphs);
  inserter.Finish();
  edit.endEditBlock();
}

// Returns a null image when the picture breaks a limit or does not decode; why then gets the
// reason. Without pixels_left no budget applies, but the limit on each side still does.
QImage DecodePicture(const rtf::TPicture& picture, QString* why, int64_t* pixels_left) {
  QByteArray data = Bytes(picture.data);
  // The buffer reads from data and the reader from the buffer, so they are declared in this order
  // and live until the function returns.
  QBuffer buffer(&data);
  QImageReader reader(&buffer, picture.kind == rtf::TPictureKind::kJpeg ? "jpeg" : "png");
  // The size is asked for before the pixels are decoded, so a small file that claims a huge image
  // is refused before memory is taken for it.
  const QSize size = reader.size();
  auto fail = [why](const QString& reason) {
    if (why != nullptr) *why = reason;
    return QImage();
  };
  if (size.width() > kMaxPicturePixels || size.height() > kMaxPicturePixels) {
    return fail(
        QStringLiteral("a picture larger than %1 × %1 pixels is kept but not shown").arg(kMaxPicturePixels));
  }
  // A header that cannot be read gives a negative size. It counts as no pixels here, and the read
  // below reports the picture as damaged.
  const int64_t pixels = int64_t{std::max(size.width(), 0)} * std::max(size.height(), 0);
  // A picture that takes exactly what is left still fits: four of 4096 × 4096 use up 64 ×
  // 1,048,576 pixels.
  if (pixels_left != nullptr && pixels > *pixels_left) {
    return fail(QStringLiteral("pictures beyond %1 million pixels in a page are kept but not shown")
                    .arg(kMaxPagePixels >> 20));
  }
  QImage image = reader.read();
  if (image.isNull()) return fail(QStringLiteral("a damaged picture is kept but not shown"));
  // Charged after a successful read, so a damaged picture takes nothing from those that follow.
  if (pixels_left != nullptr) *pixels_left -= pixels;
  return image;
}

namespace {

// Lets the checks below refuse in one statement; why may be null.
std::optional<rtf::TPicture> Refuse(QString* why, const QString& reason) {
  if (why != nullptr) *why = reason;
  return std::nullopt;
}

}  // namespace

QString PictureLimitText() {
  return QStringLiteral("The picture is too large: pictures can be at most %1 × %1 pixels and %2 MB.")
      .arg(kMaxPicturePixels)
      .arg(rtf::kMaxPictureBytes >> 20);
}

// Makes a PNG picture of an image that has no file behind it, such as one from the clipboard. The
// kind is not set, so this relies on PNG being the default of TPicture.
std::optional<rtf::TPicture> PictureFromImage(const QImage& image, QString* why) {
  if (image.isNull()) return Refuse(why, QStringLiteral("The picture cannot be read."));
  if (image.width() > kMaxPicturePixels || image.height() > kMaxPicturePixels)
    return Refuse(why, PictureLimitText());
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!QImageWriter(&buffer, "png").write(image))
    return Refuse(why, QStringLiteral("The picture cannot be stored."));
  // How large the file gets is known only after encoding, so this limit comes last.
  if (static_cast<size_t>(png.size()) > rtf::kMaxPictureBytes) return Refuse(why, PictureLimitText());
  rtf::TPicture picture;
  picture.data = String(png);
  picture.width = image.width();
  picture.height = image.height();
  // One image pixel is shown as one screen pixel: 30 pixels become a goal of 450 twips.
  picture.goal_width = static_cast<int>(std::lround(image.width() * kTwipsPerPixel));
  picture.goal_height = static_cast<int>(std::lround(image.height() * kTwipsPerPixel));
  return picture;
}

std::optional<rtf::TPicture> PictureFromFile(const QByteArray& bytes, QString* why) {
  // Checked before anything is copied or decoded.
  if (static_cast<size_t>(bytes.size()) > rtf::kMaxPictureBytes) return Refuse(why, PictureLimitText());
  QByteArray data = bytes;
  QBuffer buffer(&data);
  QImageReader reader(&buffer);
  // There is no file name here, so the format is found from the contents.
  const QByteArray kind = reader.format();
  const QSize size = reader.size();
  if (size.width() > kMaxPicturePixels || size.height() > kMaxPicturePixels)
    return Refuse(why, PictureLimitText());
  if (kind == "png" || kind == "jpeg" || kind == "jpg") {
    // Kept as they are, once they are known to decode.
    const QImage image = reader.read();
    if (image.isNull()) return Refuse(why, QStringLiteral("The picture cannot be read."));
    rtf::TPicture picture;
    picture.kind = kind == "png" ? rtf::TPictureKind::kPng : rtf::TPictureKind::kJpeg;
    // The bytes themselves, so a JPEG does not lose quality by being encoded again.
    picture.data = String(bytes);
    picture.width = image.width();
    picture.height = image.height();
    picture.goal_width = static_cast<int>(std::lround(image.width() * kTwipsPerPixel));
    picture.goal_height = static_cast<int>(std::lround(image.height() * kTwipsPerPixel));
    return picture;
  }
  // Another format Qt can read is stored as PNG. If it cannot be read, the image is null and
  // PictureFromImage refuses it.
  return PictureFromImage(reader.read(), why);
}

// The picture takes on the text format at the cursor but not its link, or a picture put in beside
// a link would be stored as part of that field.
void InsertPicture(QTextCursor& cursor, const rtf::TPicture& picture) {
  QTextCharFormat format = cursor.charFormat();
  format.clearProperty(kFieldInstruction);
  format.setAnchor(false);
  format.clearProperty(QTextFormat::AnchorHref);
  InsertPicture(cursor, picture, format, nullptr, nullptr);
}

// Decodes pictures whose format is in the document while their image is not, as a format carries
// the bytes and the resource name but not the decoded image.
void AddPictureResources(QTextDocument& document) {
  int64_t pixels_left = kMaxPagePixels;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      // The box of a picture that was not shown also has the bytes, but no resource name, so it is
      // passed over.
      if (!format.isImageFormat() || !format.hasProperty(kPictureData)) continue;
      const QUrl name(format.toImageFormat().name());
      // Images already present are neither decoded again nor counted against the budget.
      if (document.resource(QTextDocument::ImageResource, name).isValid()) continue;
      const QImage image = DecodePicture(*PictureOf(format), nullptr, &pixels_left);
      if (!image.isNull()) document.addResource(QTextDocument::ImageResource, name, image);
    }
  }
}

// Decodes from the stored bytes and does not look at the resources. A box of a picture refused for
// the page's budget can therefore appear here, since no budget is given.
std::vector<QImage> PictureImages(const QTextDocument& document, size_t most) {
  std::vector<QImage> images;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (!format.hasProperty(kPictureData)) continue;
      const std::optional<rtf::TPicture> picture = PictureOf(format);
      const QImage image = DecodePicture(*picture);
      // Once for each character of the fragment; a picture that does not decode adds nothing.
      for (int i = 0; i < it.fragment().length() && !image.isNull(); ++i) {
        // Checked before adding, so the result never holds more than most, and nothing at all when
        // most is 0.
        if (images.size() == most) return images;
        images.push_back(image);
      }
    }
  }
  return images;
}

}  // namespace kestrel::richbar::richedit
