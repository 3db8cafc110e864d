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
  content::rtf::TCharFormat format;

  void Append(std::string_view text);
  void AppendPicture(const content::rtf::TPicture& picture);
  // Ends the current paragraph (an empty one too, unless nothing was started).
  void EndParagraph();
  // The paragraph being filled: its alignment, indents and bullet.
  content::rtf::TParagraph& Paragraph();
  // A table as a flow entry of its own: the paragraph before it is ended.
  void AppendTable(std::vector<content::rtf::TRow> rows);
  bool Empty() const;
  content::rtf::TDocument Finish();

 private:
  content::rtf::TDocument document_;
  content::rtf::TParagraph paragraph_;
  bool open_ = false;
};

// A table of plain-text cells, each `cell_width` twips wide.
std::vector<content::rtf::TRow> TextTable(const std::vector<std::vector<std::string>>& cells, int cell_width,
                                          const content::rtf::TCharFormat& format);

// The field instruction of a link to `target`, as TCharFormat::field holds it.
std::string HyperlinkField(std::string_view target);

// The pixel size a PNG's header gives, {0, 0} when it is no PNG.
std::pair<int, int> PngSize(std::string_view data);
// The same for a JPEG's frame header.
std::pair<int, int> JpegSize(std::string_view data);

// A picture of PNG or JPEG bytes at 96 pixels an inch; none for other bytes.
std::optional<content::rtf::TPicture> PictureOf(std::string data);

}  // namespace kestrel::import
