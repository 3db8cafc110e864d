/*
 * Turns a document into RTF in two walks: Collect numbers the fonts and colours, then Write emits
 * the tables and the content. Collect has to come first, because Format looks up the same indexes
 * and a font added after the table is written would have no entry there. Formatting is written as
 * differences: font_, half_points_ and current_ mirror what the stream has set, and Format emits
 * only what changed. Control and Raw share need_delimiter_, so that Text puts a blank after a
 * control word only when characters follow.
 */
#include "content/rtf/rtf_writer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "content/rtf/code_page.h"

namespace kestrel::content::rtf {
namespace {

constexpr std::string_view kBulletFont = "Symbol";

// Writes one document once: Write moves the output away and resets nothing. The document is held
// by reference and must outlive the writer.
class TWriter {
 public:
  explicit TWriter(const TDocument& document);
  std::string Write();

 private:
  int FontIndex(const std::string& name);
  int ColorIndex(const std::optional<TColor>& color);
  void Collect();
  void Control(std::string_view word, std::optional<int> parameter = std::nullopt);
  void Raw(std::string_view bytes);
  void Text(std::string_view utf8);
  void Format(const TCharFormat& format);
  void ParagraphStart(const TParagraph& paragraph, const TParagraph* previous, bool in_table);
  void Paragraph(const TParagraph& paragraph, const TParagraph* previous, bool in_table,
                 std::string_view end_word);
  void Runs(const std::vector<TRun>& runs);
  void Picture(const TPicture& picture);
  void Table(const std::vector<TRow>& rows);
  void CollectParagraphs(const std::vector<TParagraph>& paragraphs, bool& bullets);

  const TDocument& document_;
  std::vector<std::string> fonts_;
  std::vector<TColor> colors_;
  std::string out_;
  // True while the output ends in a control word, where a following letter, digit or blank would
  // be taken as part of it.
  bool need_delimiter_ = false;
  // What the stream has set so far; -1 forces the first \f and \fs.
  int font_ = -1;
  int half_points_ = -1;
  // Its font name and size are not compared; font_ and half_points_ stand for them.
  TCharFormat current_;
  // What the stream had set where the open field's group started: its end
  // brings it back.
  int field_font_ = -1;
  int field_half_points_ = -1;
  TCharFormat field_format_;
};

TWriter::TWriter(const TDocument& document) : document_(document) {}

int TWriter::FontIndex(const std::string& name) {
  // Text without a font name uses font 0, the one \deff0 names.
  if (name.empty()) return 0;
  auto it = std::find(fonts_.begin(), fonts_.end(), name);
  if (it != fonts_.end()) return static_cast<int>(it - fonts_.begin());
  fonts_.push_back(name);
  return static_cast<int>(fonts_.size() - 1);
}

// Index 0 means no colour of its own and stands for the empty first entry of the table, so the
// first colour stored gets 1.
int TWriter::ColorIndex(const std::optional<TColor>& color) {
  if (!color) return 0;
  auto it = std::find(colors_.begin(), colors_.end(), *color);
  if (it != colors_.end()) return static_cast<int>(it - colors_.begin()) + 1;
  colors_.push_back(*color);
  return static_cast<int>(colors_.size());
}

void TWriter::CollectParagraphs(const std::vector<TParagraph>& paragraphs, bool& bullets) {
  auto add = [this](const TCharFormat& format) {
    FontIndex(format.font_name);
    ColorIndex(format.color);
    ColorIndex(format.highlight);
  };
  for (const TParagraph& paragraph : paragraphs) {
    for (const TRow& row : paragraph.table) {
      for (const TCell& cell : row.cells) CollectParagraphs(cell.paragraphs, bullets);
    }
    // For a paragraph that holds a table Write emits just the table, so its own runs and end
    // format need no numbers.
    if (!paragraph.table.empty()) continue;
    for (const TRun& run : paragraph.runs) add(run.format);
    add(paragraph.end_format);
    bullets = bullets || paragraph.bullet;
  }
}

void TWriter::Collect() {
  bool bullets = false;
  CollectParagraphs(document_.paragraphs, bullets);
  // Comes before the bullet font, so that font 0 does not become Symbol when no run names a font.
  if (fonts_.empty()) fonts_.emplace_back(kFallbackFontName);
  if (bullets) FontIndex(std::string(kBulletFont));
}

void TWriter::Control(std::string_view word, std::optional<int> parameter) {
  out_ += '\\';
  out_ += word;
  if (parameter) out_ += std::to_string(*parameter);
  need_delimiter_ = true;
}

// Adds no blank, so after a control word the bytes must begin with something that ends it, such as
// a brace, a backslash, a semicolon or a line break.
void TWriter::Raw(std::string_view bytes) {
  out_ += bytes;
  need_delimiter_ = false;
}

void TWriter::Text(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t c = NextUtf8(utf8, pos);
    if (c == '\t') {
      Control("tab");
      continue;
    }
    if (c == '\n') {
      Control("line");
      continue;
    }
    if (c >= 0x20 && c < 0x80) {
      // Text that itself starts with a blank needs this too: after \b two blanks are written, and
      // the reader eats one.
      if (need_delimiter_) out_ += ' ';
      need_delimiter_ = false;
      if (c == '\\' || c == '{' || c == '}') out_ += '\\';
      out_ += static_cast<char>(c);
      continue;
    }
    if (c >= 0x80) {
      if (const auto byte = UnicodeToCp1252(c); byte && (c >= 0xA0 || *byte != c)) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\'%02x", *byte);
        Raw(hex);
        continue;
      }
    }
    // UTF-16 units as signed 16-bit numbers, each with a '?' for readers
    // without Unicode.
    auto unit = [this](char32_t u) {
      // U+FB01 is 64257, so it is written as 64257 - 65536 = -1279.
      Control("u", u >= 0x8000 ? static_cast<int>(u) - 0x10000 : static_cast<int>(u));
      Raw("?");
    };
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      // Control characters other than tab and line feed end up here as well.
      unit(c);
    }
  }
}

// Writes the words whose value changed since the last call, then stores the new state. Code that
// closes a group around such changes must put the state back, as Runs does for fields; otherwise
// later differences are taken against settings the reader has dropped.
void TWriter::Format(const TCharFormat& format) {
  const int font = FontIndex(format.font_name);
  if (font != font_) Control("f", font);
  if (format.half_points != half_points_) Control("fs", format.half_points);
  if (format.bold != current_.bold) format.bold ? Control("b") : Control("b", 0);
  if (format.italic != current_.italic) format.italic ? Control("i") : Control("i", 0);
  if (format.underline != current_.underline) format.underline ? Control("ul") : Control("ulnone");
  if (format.strike != current_.strike) format.strike ? Control("strike") : Control("strike", 0);
  if (format.color != current_.color) Control("cf", ColorIndex(format.color));
  if (format.highlight != current_.highlight) Control("highlight", ColorIndex(format.highlight));
  font_ = font;
  half_points_ = format.half_points;
  current_ = format;
}

// Must compare every property that ParagraphStart writes after \pard: one left out here would not
// reach the stream when it alone changes.
bool SameProperties(const TParagraph& a, const TParagraph& b) {
  return a.alignment == b.alignment && a.bullet == b.bullet && a.first_indent == b.first_indent &&
         a.left_indent == b.left_indent && a.right_indent == b.right_indent && a.tabs == b.tabs;
}

void TWriter::ParagraphStart(const TParagraph& paragraph, const TParagraph* previous, bool in_table) {
  const int bullet_font = paragraph.bullet ? FontIndex(std::string(kBulletFont)) : 0;
  if (previous == nullptr || !SameProperties(paragraph, *previous)) {
    // \pard resets the paragraph properties, so only those that differ from its defaults have to
    // follow.
    Control("pard");
    if (in_table) Control("intbl");
    if (paragraph.bullet) {
      Raw("{");
      Control("*");
      Control("pn");
      Control("pnlvlblt");
      Control("pnf", bullet_font);
      Control("pnindent", 0);
      Raw("{");
      Control("pntxtb");
      Raw("\\'b7}}");
    }
    switch (paragraph.alignment) {
      case TAlignment::kLeft:
        break;
      case TAlignment::kCenter:
        Control("qc");
        break;
      case TAlignment::kRight:
        Control("qr");
        break;
      case TAlignment::kJustify:
        Control("qj");
        break;
    }
    if (paragraph.first_indent != 0) Control("fi", paragraph.first_indent);
    if (paragraph.left_indent != 0) Control("li", paragraph.left_indent);
    if (paragraph.right_indent != 0) Control("ri", paragraph.right_indent);
    for (int tab : paragraph.tabs) Control("tx", tab);
  }
  // Written for every bullet paragraph, even where \pard was left out. The \f goes through Control
  // and not Format because the closing brace undoes it, so font_ stays right.
  if (paragraph.bullet) {
    Raw("{");
    Control("pntext");
    Control("f", bullet_font);
    Raw("\\'b7");
    Control("tab");
    Raw("}");
  }
}

void TWriter::Picture(const TPicture& picture) {
  Raw("{");
  Control("pict");
  Control(picture.kind == TPictureKind::kJpeg ? "jpegblip" : "pngblip");
  Control("picw", picture.width);
  Control("pich", picture.height);
  if (picture.goal_width > 0) Control("picwgoal", picture.goal_width);
  if (picture.goal_height > 0) Control("pichgoal", picture.goal_height);
  if (picture.scale_x != 100) Control("picscalex", picture.scale_x);
  if (picture.scale_y != 100) Control("picscaley", picture.scale_y);
  static constexpr char kHex[] = "0123456789abcdef";
  static constexpr size_t kBytesPerLine = 64;
  // Two digits a byte, a line break for each full 64 bytes and a little spare: 100 bytes reserve
  // 200 + 2 + 8 = 210, while 200 digits, two breaks and the brace take 205.
  out_.reserve(out_.size() + picture.data.size() * 2 + picture.data.size() / kBytesPerLine * 2 + 8);
  for (size_t i = 0; i < picture.data.size(); ++i) {
    // The break before the first digit also ends the last control word; without it the hex digits
    // would run into that word's number.
    if (i % kBytesPerLine == 0) out_ += "\r\n";
    const auto byte = static_cast<uint8_t>(picture.data[i]);
    out_ += kHex[byte >> 4];
    out_ += kHex[byte & 15];
  }
  Raw("}");
}

void TWriter::Runs(const std::vector<TRun>& runs) {
  const std::string* field = nullptr;
  auto close_field = [&] {
    if (field == nullptr) return;
    Raw("}}");
    // The closing braces return the reader to the formatting from before the field, so the
    // mirrored state goes back with them.
    font_ = field_font_;
    half_points_ = field_half_points_;
    current_ = field_format_;
    field = nullptr;
  };
  for (const TRun& run : runs) {
    // Neighbouring runs with the same field text share one group; a different or empty one closes
    // it first.
    if (field != nullptr && *field != run.format.field) close_field();
    if (field == nullptr && !run.format.field.empty()) {
      field = &run.format.field;
      field_font_ = font_;
      field_half_points_ = half_points_;
      field_format_ = current_;
      Raw("{");
      Control("field");
      Raw(*field);
      Raw("{");
      Control("fldrslt");
    }
    Format(run.format);
    if (run.picture) {
      Picture(*run.picture);
    } else if (run.kept) {
      Raw(run.kept->rtf);
    } else {
      Text(run.text);
    }
  }
  // A field that lasts to the last run must be closed before the paragraph's end format and end
  // word are written.
  close_field();
}

void TWriter::Paragraph(const TParagraph& paragraph, const TParagraph* previous, bool in_table,
                        std::string_view end_word) {
  ParagraphStart(paragraph, previous, in_table);
  Runs(paragraph.runs);
  // Set before the end word, so that the paragraph mark itself carries this format.
  Format(paragraph.end_format);
  Control(end_word);
}

void TWriter::Table(const std::vector<TRow>& rows) {
  for (const TRow& row : rows) {
    Control("trowd");
    Control("trgaph", row.gap);
    Control("trleft", row.left);
    Raw(row.properties);
    // The cells are walked twice: all definitions come first, then the contents in the same order.
    for (const TCell& cell : row.cells) {
      if (cell.horizontal == TMerge::kFirst) Control("clmgf");
      if (cell.horizontal == TMerge::kContinued) Control("clmrg");
      if (cell.vertical == TMerge::kFirst) Control("clvmgf");
      if (cell.vertical == TMerge::kContinued) Control("clvmrg");
      Raw(cell.properties);
      // \cellx ends a cell's definition, so its merge words and other properties have to stand
      // before it.
      Control("cellx", cell.right_edge);
    }
    Raw("\r\n");
    for (const TCell& cell : row.cells) {
      for (size_t i = 0; i < cell.paragraphs.size(); ++i) {
        const bool last = i + 1 == cell.paragraphs.size();
        // Passing no previous paragraph makes each one start with \pard\intbl, whatever came
        // before it.
        Paragraph(cell.paragraphs[i], nullptr, true, last ? "cell" : "par");
      }
      Raw("\r\n");
    }
    Control("row");
    Raw("\r\n");
  }
}

std::string TWriter::Write() {
  Collect();
  Raw("{");
  Control("rtf1");
  Control("ansi");
  Control("ansicpg", 1252);
  Control("deff", 0);
  Raw("{");
  Control("fonttbl");
  for (size_t i = 0; i < fonts_.size(); ++i) {
    Raw("{");
    Control("f", static_cast<int>(i));
    Control("fnil");
    Control("fcharset", 0);
    // A name cannot hold the entry's end or control characters.
    std::string name = fonts_[i];
    // Where char is signed, the bytes of non-ASCII UTF-8 characters are negative; the test for c
    // >= 0 keeps them in the name.
    std::erase_if(name, [](char c) { return c == ';' || (c >= 0 && c < 0x20); });
    Text(name);
    Raw(";}");
  }
  Raw("}\r\n");
  if (!colors_.empty()) {
    Raw("{");
    Control("colortbl");
    // The blank ends \colortbl, and the semicolon alone is the empty entry 0 that ColorIndex
    // returns for no colour.
    Raw(" ;");
    for (const TColor& color : colors_) {
      Control("red", color.red);
      Control("green", color.green);
      Control("blue", color.blue);
      Raw(";");
    }
    Raw("}\r\n");
  }
  Control("viewkind", 4);
  Control("uc", 1);
  const TParagraph* previous = nullptr;
  for (const TParagraph& paragraph : document_.paragraphs) {
    if (!paragraph.table.empty()) {
      Table(paragraph.table);
      previous = nullptr;  // the paragraph after a table leaves it with \pard
      continue;
    }
    Paragraph(paragraph, previous, false, "par");
    Raw("\r\n");
    previous = &paragraph;
  }
  Raw("}\r\n");
  // out_ is a member, so without the move the whole text would be copied.
  return std::move(out_);
}

}  // namespace

std::string WriteRtf(const TDocument& document) { return TWriter(document).Write(); }

}  // namespace kestrel::content::rtf
