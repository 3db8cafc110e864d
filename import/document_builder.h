// TDocumentBuilder: the readers' way to fill an RTF document model in reading
// order. Text is appended in the current character format; a line feed in
// the text ends the paragraph; a table is an entry of its own between
// paragraphs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/rtf/rtf_document.h"

namespace kestrel::import {

// The font of code and of monospaced text.
inline constexpr const char* kCodeFontName = "Courier New";
// One indent step of lists, quotes and code: a quarter inch.
inline constexpr int kIndentStepTwips = 360;

class TDocumentBuilder {
 public:
  rtf::TCharFormat format;

  void Append(std::string_view text);
  void AppendPicture(const rtf::TPicture& picture);
  // Ends the current paragraph (an empty one too, unless nothing was started).
  void EndParagraph();
  // The paragraph being filled: its alignment, indents and bullet.
  rtf::TParagraph& Paragraph();
  // A table as a flow entry of its own: the paragraph before it is ended.
  void AppendTable(std::vector<rtf::TRow> rows);
  bool Empty() const;
  rtf::TDocument Finish();

 private:
  rtf::TDocument document_;
  rtf::TParagraph paragraph_;
  bool open_ = false;
};

// A table of plain-text cells, each `cell_width` twips wide.
std::vector<rtf::TRow> TextTable(const std::vector<std::vector<std::string>>& cells, int cell_width,
                                 const rtf::TCharFormat& format);

// The field instruction of a link to `target`, as TCharFormat::field holds it.
std::string HyperlinkField(std::string_view target);

// The pixel size a PNG's header gives, {0, 0} when it is no PNG.
std::pair<int, int> PngSize(std::string_view data);
// The same for a JPEG's frame header.
std::pair<int, int> JpegSize(std::string_view data);

// A picture of PNG or JPEG bytes at 96 pixels an inch; none for other bytes.
std::optional<rtf::TPicture> PictureOf(std::string data);

}  // namespace kestrel::import
