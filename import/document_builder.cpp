/*
 * Builds RTF document models for the importers and turns link targets and image bytes into the
 * values those models hold. Text, pictures and tables are appended in reading order: runs gather
 * in one open paragraph, which moves into the document when a line feed, a table or Finish ends
 * it. The public format field applies to whatever is appended next, so callers set it before
 * appending. Finish closes the last paragraph, names the fonts and gives the document away, so it
 * comes last. Table cells are filled by builders of their own.
 */
#include "import/document_builder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"

namespace kestrel::import {

namespace rtf = content::rtf;

void TDocumentBuilder::Append(std::string_view text) {
  size_t start = 0;
  // The bound includes text.size(), so a final line feed leads to one more, empty piece. "a\n"
  // thus gives one ended paragraph and leaves none open, while "a\nb" leaves "b" open for the next
  // call.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!piece.empty()) {
      Paragraph();
      std::vector<rtf::TRun>& runs = paragraph_.runs;
      // Text in an unchanged format joins the last run, so text appended in small pieces does not
      // grow the run count. A picture's run takes no text.
      if (!runs.empty() && !runs.back().picture && !runs.back().kept && runs.back().format == format) {
        runs.back().text += piece;
      } else {
        runs.push_back(rtf::TRun{std::string(piece), format});
      }
    }
    if (end == std::string_view::npos) break;
    // Opens a paragraph if none is open, because EndParagraph ignores a closed one and blank lines
    // would be lost.
    Paragraph();
    EndParagraph();
    start = end + 1;
  }
}

void TDocumentBuilder::AppendPicture(const rtf::TPicture& picture) {
  Paragraph().runs.push_back(rtf::TRun{"", format, picture});
}

// Starts a fresh paragraph on demand. The old one was moved from in EndParagraph, so it is
// replaced here before anyone reads it. The reference serves only until the paragraph ends.
rtf::TParagraph& TDocumentBuilder::Paragraph() {
  if (!open_) {
    paragraph_ = rtf::TParagraph{};
    open_ = true;
  }
  return paragraph_;
}

void TDocumentBuilder::EndParagraph() {
  if (!open_) return;
  paragraph_.end_format = format;
  // The link belongs to the runs; without this the paragraph's end would carry the field as well.
  paragraph_.end_format.field.clear();
  document_.paragraphs.push_back(std::move(paragraph_));
  open_ = false;
}

void TDocumentBuilder::AppendTable(std::vector<rtf::TRow> rows) {
  if (rows.empty()) return;
  EndParagraph();
  // Rows that follow rows read back as one table: an empty paragraph keeps
  // two tables apart.
  if (!document_.paragraphs.empty() && !document_.paragraphs.back().table.empty()) {
    Paragraph();
    EndParagraph();
  }
  rtf::TParagraph entry;
  entry.table = std::move(rows);
  document_.paragraphs.push_back(std::move(entry));
}

// An opened paragraph counts as content even while it has no runs.
bool TDocumentBuilder::Empty() const { return document_.paragraphs.empty() && !open_; }

namespace {

// Every run names its font: a page's default font is the first one it uses,
// which would otherwise be the code font wherever code comes first.
void NameFonts(std::vector<rtf::TParagraph>& paragraphs) {
  for (rtf::TParagraph& paragraph : paragraphs) {
    for (rtf::TRun& run : paragraph.runs) {
      if (run.format.font_name.empty()) run.format.font_name = rtf::kFallbackFontName;
    }
    if (paragraph.end_format.font_name.empty()) paragraph.end_format.font_name = rtf::kFallbackFontName;
    for (rtf::TRow& row : paragraph.table) {
      // Cells hold paragraphs of their own, so the walk goes down into them, through nested tables
      // too.
      for (rtf::TCell& cell : row.cells) NameFonts(cell.paragraphs);
    }
  }
}

}  // namespace

rtf::TDocument TDocumentBuilder::Finish() {
  EndParagraph();
  NameFonts(document_.paragraphs);
  return std::move(document_);
}

std::vector<rtf::TRow> TextTable(const std::vector<std::vector<std::string>>& cells, int cell_width,
                                 const rtf::TCharFormat& format) {
  std::vector<rtf::TRow> rows;
  for (const std::vector<std::string>& texts : cells) {
    rtf::TRow row;
    row.gap = 108;
    int edge = 0;
    for (const std::string& text : texts) {
      // Edges are measured from the row's start, not from the previous cell: a width of 2000 gives
      // 2000, 4000, 6000.
      edge += cell_width;
      rtf::TCell cell;
      cell.right_edge = edge;
      TDocumentBuilder builder;
      builder.format = format;
      builder.Append(text);
      cell.paragraphs = builder.Finish().paragraphs;
      // Empty text opens no paragraph in the builder, so an empty cell is given one here.
      if (cell.paragraphs.empty()) cell.paragraphs.emplace_back();
      row.cells.push_back(std::move(cell));
    }
    if (!row.cells.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

std::string HyperlinkField(std::string_view target) {
  std::string escaped;
  for (char c : target) {
    // Where char is signed, bytes from 0x80 up would be negative and miss the range test below;
    // unsigned, é becomes %C3%A9. A percent sign passes unchanged, so an encoded address is not
    // encoded twice.
    const auto byte = static_cast<uint8_t>(c);
    // Quotes, braces, backslashes and bytes beyond ASCII would end or bend
    // the instruction: they travel percent-encoded, as in any address.
    if (c == '"' || c == '\\' || c == '{' || c == '}' || byte < 0x20 || byte >= 0x7F) {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", byte);
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return "{\\*\\fldinst HYPERLINK \"" + escaped + "\"}";
}

std::pair<int, int> PngSize(std::string_view data) {
  static constexpr std::string_view kSignature{"\x89PNG\r\n\x1a\n", 8};
  // Width and height end at byte 24, so the length test covers every read below. The first chunk
  // has to be IHDR, whose name stands at byte 12.
  if (data.size() < 24 || data.substr(0, 8) != kSignature || data.substr(12, 4) != "IHDR") return {0, 0};
  auto big_endian = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(data[at + i]);
    return value;
  };
  const uint32_t width = big_endian(16);
  const uint32_t height = big_endian(20);
  // Sides up to 65536 pass, which keeps both the casts to int and the later conversion to twips in
  // range.
  if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) return {0, 0};
  return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace kestrel::import

namespace kestrel::import {

std::pair<int, int> JpegSize(std::string_view data) {
  if (data.size() < 4 || static_cast<uint8_t>(data[0]) != 0xFF || static_cast<uint8_t>(data[1]) != 0xD8) return {0, 0};
  auto byte = [&](size_t at) { return static_cast<uint8_t>(data[at]); };
  size_t at = 2;
  // Segments up to the first frame header (SOF0..SOF15 but DHT, JPG and DAC).
  while (at + 9 <= data.size()) {
    if (byte(at) != 0xFF) return {0, 0};
    const uint8_t marker = byte(at + 1);
    // A marker may be preceded by extra 0xFF bytes; stepping by one finds the real marker.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    const size_t length = static_cast<size_t>(byte(at + 2)) << 8 | byte(at + 3);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // The height comes before the width here, the reverse of a PNG.
      const int height = byte(at + 5) << 8 | byte(at + 6);
      const int width = byte(at + 7) << 8 | byte(at + 8);
      if (width == 0 || height == 0) return {0, 0};
      return {width, height};
    }
    if (length < 2) return {0, 0};
    // The length counts its own two bytes but not the marker's: a length of 16 moves on by 18.
    at += 2 + length;
  }
  return {0, 0};
}

std::optional<rtf::TPicture> PictureOf(std::string data) {
  // An inch is 1440 twips, and 1440 / 96 pixels gives 15.
  constexpr int kTwipsPerPixel = 15;
  rtf::TPicture picture;
  std::pair<int, int> size = PngSize(data);
  if (size.first == 0) {
    size = JpegSize(data);
    picture.kind = rtf::TPictureKind::kJpeg;
  }
  if (size.first == 0) return std::nullopt;
  // Moved only after both size functions have looked at the bytes.
  picture.data = std::move(data);
  picture.width = size.first;
  picture.height = size.second;
  picture.goal_width = std::min(size.first * kTwipsPerPixel, rtf::kMaxPictureTwips);
  picture.goal_height = std::min(size.second * kTwipsPerPixel, rtf::kMaxPictureTwips);
  return picture;
}

}  // namespace kestrel::import
