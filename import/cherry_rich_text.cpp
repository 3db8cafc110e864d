/*
 * Turns a page's text spans and embedded objects into one RTF document, and supplies the XML
 * helpers that produce those spans. ParseCherryXml yields a tree from which CherrySpans and
 * CherryTableCells copy plain strings, so the tree can be freed before the page is built.
 * TPageAssembler then merges the text with the objects, sorted by offset, while TSpanConverter
 * sets the format for each span of a rich page. Both rest on a running position counted in
 * characters, not bytes, so text must be appended in page order and Finish called last, which
 * places the objects still waiting.
 */
#include "import/cherry_rich_text.h"

#include <libxml/parser.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "base/text_encoding.h"
#include "content/rtf/rtf_reader.h"
#include "import/document_builder.h"

namespace kestrel::import {

namespace rtf = content::rtf;

namespace {

// A twip is 1/1440 inch, so 1800 is 1.25 inches for a table cell and 8640 is 6 inches for a code
// box.
constexpr int kTableCellTwips = 1800;
constexpr int kCodeBoxTwips = 8640;

// Gives nothing for any other form, colour names included, and leaves it to the caller to report
// that.
std::optional<rtf::TColor> ParseColor(const std::string& text) {
  // The caller must make sure that at + digits lies within the text. With at most four digits the
  // value stays below 65536, so the int cannot overflow.
  auto hex = [&](size_t at, size_t digits) -> std::optional<int> {
    int value = 0;
    for (size_t i = 0; i < digits; ++i) {
      const char c = text[at + i];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return std::nullopt;
      }
      value = value * 16 + digit;
    }
    return value;
  };
  // "#rrggbb" or "#rrrrggggbbbb": two or four digits a channel, the first two count.
  if (text.size() != 7 && text.size() != 13) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  // 7 characters give 2 digits a channel, 13 give 4. In "#ffff80000000" the channels start at 1, 5
  // and 9, and shifting each right by 8 bits leaves 255, 128 and 0.
  const size_t width = (text.size() - 1) / 3;
  rtf::TColor color;
  uint8_t* channels[] = {&color.red, &color.green, &color.blue};
  for (size_t i = 0; i < 3; ++i) {
    const std::optional<int> value = hex(1 + i * width, width);
    if (!value) return std::nullopt;
    *channels[i] = static_cast<uint8_t>(width == 2 ? *value : *value >> 8);
  }
  return color;
}

// An empty or unknown word gives nothing, which callers take as leaving the paragraph's alignment
// alone.
std::optional<rtf::TAlignment> ParseAlignment(const std::string& text) {
  if (text == "left") return rtf::TAlignment::kLeft;
  if (text == "center") return rtf::TAlignment::kCenter;
  if (text == "right") return rtf::TAlignment::kRight;
  if (text == "fill") return rtf::TAlignment::kJustify;
  return std::nullopt;
}

// Maps span attributes to a character format; what has no counterpart is reported and the text
// itself is kept. It holds references to the place and the report, so both must outlive it.
class TSpanConverter {
 public:
  TSpanConverter(const std::string& place, TImportReport& report) : place_(place), report_(report) {}

  // The format of a span and the alignment of its paragraphs.
  std::optional<rtf::TAlignment> Apply(const TCherrySpan& span, rtf::TCharFormat& format) {
    std::optional<rtf::TAlignment> alignment;
    // Attributes are applied in their stored order to the format passed in, and fields that no
    // attribute names keep the caller's values.
    for (const auto& [name, value] : span.attributes) {
      if (name == "weight") {
        format.bold = value == "heavy";
      } else if (name == "style") {
        format.italic = value == "italic";
      } else if (name == "underline") {
        // Any kind of underline counts, so "single" and "double" come out alike; bold and italic
        // above each accept one exact value.
        format.underline = value != "none";
      } else if (name == "strikethrough") {
        format.strike = value == "true";
      } else if (name == "scale") {
        ApplyScale(value, format);
      } else if (name == "family") {
        if (value == "monospace") format.font_name = kCodeFontName;
      } else if (name == "foreground" || name == "background") {
        const std::optional<rtf::TColor> color = ParseColor(value);
        if (!color) {
          report_.NotKept(place_, "colour " + value + " not understood, left out");
        } else {
          (name == "foreground" ? format.color : format.highlight) = color;
        }
      } else if (name == "justification") {
        alignment = ParseAlignment(value);
        if (!alignment) report_.NotKept(place_, "justification " + value + " not understood, left out");
      } else if (name == "link") {
        ApplyLink(value, format);
      } else {
        report_.NotKept(place_, "text attribute " + name + " left out");
      }
    }
    return alignment;
  }

 private:
  void ApplyScale(const std::string& value, rtf::TCharFormat& format) {
    // Sizes are in half-points, so h1 with 36 is 18 points and small with 18 is 9 points. h5 and
    // h6 share one size.
    static const std::pair<const char*, int> kSizes[] = {{"h1", 36}, {"h2", 32}, {"h3", 28}, {"h4", 26},
                                                         {"h5", 24}, {"h6", 24}, {"small", 18}};
    for (const auto& [name, half_points] : kSizes) {
      if (value == name) {
        format.half_points = half_points;
        return;
      }
    }
    // The format is left untouched here, so such text keeps the size it had before.
    report_.NotKept(place_, value == "sup" || value == "sub" ? "raised or lowered text kept as normal text"
                                                             : "text size " + value + " left out");
  }

  void ApplyLink(const std::string& value, rtf::TCharFormat& format) {
    // Splits at the first space, so later spaces stay in the target. Without a space the whole
    // value is the kind and the target is empty.
    const size_t space = value.find(' ');
    const std::string kind = value.substr(0, space);
    const std::string target = space == std::string::npos ? "" : value.substr(space + 1);
    if (kind == "webs") {
      format.field = HyperlinkField(target);
    } else if (kind == "file" || kind == "fold") {
      // Paths are stored in Base64: "file L3RtcA==" has the target "/tmp".
      format.field = HyperlinkField("file://" + DecodeBase64(target));
    } else {
      report_.NotKept(place_, "link to another node kept as its text");
    }
  }

  const std::string& place_;
  TImportReport& report_;
};

// Walks text and objects in step. Each object takes one position of its own, as a character does:
// with "abcd" and an object at offset 2, "ab" brings the position to 2, the object to 3 and "cd"
// to 5. A second object at offset 3 would therefore directly follow the first.
class TPageAssembler {
 public:
  TPageAssembler(std::vector<TCherryObject> objects, const std::string& place, TImportReport& report)
      : objects_(std::move(objects)), place_(place), report_(report) {
    // The objects are consumed front to back through next_, which needs them in order of offset.
    // The stable sort keeps objects with equal offsets in the order they were given.
    std::stable_sort(objects_.begin(), objects_.end(),
                     [](const TCherryObject& a, const TCherryObject& b) { return a.offset < b.offset; });
  }

  // Public so that callers can set its format before each Append.
  TDocumentBuilder builder;

  // Text in the builder's format, the objects anchored within it put in place.
  void Append(std::string_view text, std::optional<rtf::TAlignment> alignment) {
    size_t pos = 0;
    while (pos < text.size()) {
      // Must come before room is computed: afterwards the next object lies beyond position_, so
      // the unsigned subtraction cannot wrap and room is at least 1, which guarantees progress.
      EmitObjectsAtPosition();
      size_t end = pos;
      // Up to the next object's position or the end of the line.
      const size_t room = next_ < objects_.size() ? objects_[next_].offset - position_ : SIZE_MAX;
      // Counts characters while end moves in bytes, so a two-byte "é" adds 1 here and 2 to end.
      size_t taken = 0;
      while (end < text.size() && taken < room && text[end] != '\n') {
        base::NextUtf8(text, end);
        ++taken;
      }
      if (end > pos) {
        if (alignment) builder.Paragraph().alignment = *alignment;
        builder.Append(text.substr(pos, end - pos));
        position_ += taken;
      }
      // The line break needs room as well. With "ab\n" and an object at offset 2, room is used up
      // after "ab", so the next pass puts the object in before the break.
      if (end < text.size() && text[end] == '\n' && taken < room) {
        // Set here too, because an empty line skips the block above and would miss its alignment.
        if (alignment) builder.Paragraph().alignment = *alignment;
        builder.Append("\n");
        ++position_;
        ++end;
      }
      pos = end;
    }
  }

  // An object exactly at the end of the text is also placed here, since Append looks for objects
  // only while text remains.
  rtf::TDocument Finish() {
    // Objects anchored past the end of the text follow it.
    while (next_ < objects_.size()) Emit(objects_[next_++]);
    return builder.Finish();
  }

 private:
  void EmitObjectsAtPosition() {
    // Compares with <= because objects sharing an offset push the position past it: two at offset
    // 2 are both placed, leaving the position at 4.
    while (next_ < objects_.size() && objects_[next_].offset <= position_) {
      Emit(objects_[next_++]);
      ++position_;
    }
  }

  void Emit(const TCherryObject& object) {
    // Objects start from a default format, so they do not take on the bold, colour or link of the
    // text around them. That text's format is put back at the end.
    const rtf::TCharFormat kept = builder.format;
    builder.format = rtf::TCharFormat{};
    const std::optional<rtf::TAlignment> alignment = ParseAlignment(object.justification);
    switch (object.kind) {
      case TCherryObject::TKind::kPicture:
        EmitPicture(object, alignment);
        break;
      case TCherryObject::TKind::kTable:
        builder.AppendTable(TextTable(object.cells, kTableCellTwips, builder.format));
        break;
      case TCherryObject::TKind::kCodeBox: {
        rtf::TCharFormat code;
        code.font_name = kCodeFontName;
        // A code box becomes a table with one row and one cell.
        builder.AppendTable(TextTable({{object.data}}, kCodeBoxTwips, code));
        break;
      }
      case TCherryObject::TKind::kAnchor:
        // Nothing is written, but the caller still advances the position, so later offsets stay
        // right.
        report_.NotKept(place_, "anchor left out");
        break;
      case TCherryObject::TKind::kFile:
        report_.NotKept(place_, "embedded file " + object.data + " left out, its name kept");
        builder.Append("[file: " + object.data + "]");
        break;
    }
    builder.format = kept;
  }

  void EmitPicture(const TCherryObject& object, std::optional<rtf::TAlignment> alignment) {
    // The size is checked first, and PictureOf runs only if the width is not zero. Either one
    // failing leads to the placeholder text below.
    const std::optional<rtf::TPicture> picture = PngSize(object.data).first ? PictureOf(object.data) : std::nullopt;
    if (!picture) {
      report_.NotKept(place_, "picture that is no PNG left out");
      builder.Append("[picture]");
      return;
    }
    if (alignment) builder.Paragraph().alignment = *alignment;
    builder.AppendPicture(*picture);
  }

  std::vector<TCherryObject> objects_;
  // Index of the first object not yet placed; those before it are done.
  size_t next_ = 0;
  // Characters and objects placed so far, running on across Append calls because offsets count
  // from the start of the page, not of the span.
  size_t position_ = 0;
  const std::string& place_;
  TImportReport& report_;
};

}  // namespace

rtf::TDocument CherryRichTextDocument(const std::vector<TCherrySpan>& spans, std::vector<TCherryObject> objects,
                                      const std::string& place, TImportReport& report) {
  TPageAssembler assembler(std::move(objects), place, report);
  TSpanConverter converter(place, report);
  for (const TCherrySpan& span : spans) {
    // Each span starts from a fresh format, so nothing carries over from the span before it.
    rtf::TCharFormat format;
    const std::optional<rtf::TAlignment> alignment = converter.Apply(span, format);
    assembler.builder.format = format;
    assembler.Append(span.text, alignment);
  }
  assembler.builder.format = rtf::TCharFormat{};
  return assembler.Finish();
}

// The whole text goes in as one piece in one format, and without an alignment the paragraphs keep
// the builder's own.
rtf::TDocument CherryPlainDocument(std::string_view text, bool code, std::vector<TCherryObject> objects,
                                   const std::string& place, TImportReport& report) {
  TPageAssembler assembler(std::move(objects), place, report);
  if (code) assembler.builder.format.font_name = kCodeFontName;
  assembler.Append(text, std::nullopt);
  return assembler.Finish();
}

// Returns a document the caller must free, and throws instead of returning null. The entity check
// is a plain search of the bytes, so the same characters inside a comment or CDATA section are
// refused too.
xmlDocPtr ParseCherryXml(std::string_view bytes, const std::string& what) {
  // Entities are refused before parsing: CherryTree never declares any, and
  // a declared one may expand to any size (the "billion laughs").
  if (bytes.find("<!ENTITY") != std::string_view::npos) {
    throw EImportError(what + " declares XML entities; such documents are refused, nothing was imported.");
  }
  // libxml2 takes the length as an int, so a larger size would be cut by the cast below.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) throw EImportError(what + " is too large; nothing was imported.");
  // Network access is off, and errors are not printed; they can still be fetched with
  // xmlGetLastError. Recovery is not asked for, so malformed input gives null and not a partial
  // tree.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", options);
  if (!doc) {
    const xmlError* error = xmlGetLastError();
    // libxml2 ends its messages with a line break, which is stripped below so that the text fits
    // into one sentence.
    std::string message = error && error->message ? error->message : "not well-formed";
    while (!message.empty() && message.back() == '\n') message.pop_back();
    const std::string line = error ? " (line " + std::to_string(error->line) + ")" : "";
    throw EImportError(what + " is not well-formed XML" + line + ": " + message + "; nothing was imported.");
  }
  return doc;
}

// A missing attribute and an empty one both give an empty string. The value is copied because
// libxml2's buffer has to be released with xmlFree.
std::string XmlAttribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return "";
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Joins the text of all descendants, so markup nested inside the element is lost but its text is
// kept.
std::string XmlText(xmlNodePtr node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (!value) return "";
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool IsElement(xmlNodePtr node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Looks at direct children only and keeps document order, which the page assembler relies on for
// its offsets.
std::vector<TCherrySpan> CherrySpans(xmlNodePtr node) {
  std::vector<TCherrySpan> spans;
  for (xmlNodePtr child = node->children; child; child = child->next) {
    if (!IsElement(child, "rich_text")) continue;
    TCherrySpan span;
    span.text = XmlText(child);
    for (xmlAttrPtr attribute = child->properties; attribute; attribute = attribute->next) {
      const char* name = reinterpret_cast<const char*>(attribute->name);
      span.attributes.emplace_back(name, XmlAttribute(child, name));
    }
    spans.push_back(std::move(span));
  }
  return spans;
}

// Rows may differ in length, as each holds just the cells it has. An empty cell gives an empty
// string, so the columns after it do not shift.
std::vector<std::vector<std::string>> CherryTableCells(xmlNodePtr table) {
  std::vector<std::vector<std::string>> rows;
  for (xmlNodePtr row = table->children; row; row = row->next) {
    if (!IsElement(row, "row")) continue;
    std::vector<std::string>& cells = rows.emplace_back();
    for (xmlNodePtr cell = row->children; cell; cell = cell->next) {
      if (IsElement(cell, "cell")) cells.push_back(XmlText(cell));
    }
  }
  return rows;
}

// Accepts both the standard and the URL-safe alphabet. "TWFu" has the values 19, 22, 5 and 46: the
// second completes "M" with 4 bits left over, the third "a" with 2 left, the fourth "n" with none.
std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      value = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      value = c - '0' + 52;
    } else if (c == '+' || c == '-') {
      value = 62;
    } else if (c == '/' || c == '_') {
      value = 63;
    } else {
      continue;  // padding, line breaks
    }
    // Old bits fall off the top of the unsigned value, which does no harm, since at most the
    // lowest 12 are still needed.
    bits = bits << 6 | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  // Bits left over that do not fill a byte are dropped: "QQ==" gives "A" and discards 4.
  return bytes;
}

}  // namespace kestrel::import
