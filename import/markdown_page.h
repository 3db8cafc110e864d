// Markdown (CommonMark, as parsed by cmark) to an RTF page.
//
//   MARKDOWN                 PAGE
//   heading 1..6             a bold paragraph of 18, 16, 14, 13, 12, 12 points
//   *emphasis*, **strong**   italic, bold
//   `code`, code block       Courier New; a block indented one step, a paragraph a line
//   - item, 1. item          a bullet paragraph, or the number as text, one step in per level
//   > quote                  indented one step
//   [text](target)           the text as a link to the target
//   ![alt](file)             the picture, when `pictures` finds the file: a PNG or JPEG
//                            inside the imported folder, at 96 pixels an inch
//   ![alt](other target)     "[picture: alt]" and the target as text (reported)
//   raw HTML                 kept as text (reported)
//   --- (thematic break)     a centred "* * *"
//
// A front matter block ("---" lines around it at the very start) is left out.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "content/rtf/rtf_document.h"
#include "import/imported_tree.h"

namespace kestrel::import {

// The picture a page's image target names, if it can be had.
using TPictureSource = std::function<std::optional<content::rtf::TPicture>(const std::string& target)>;

// `place` names the page in the report's lines.
content::rtf::TDocument MarkdownDocument(std::string_view markdown, const std::string& place,
                                         TImportReport& report, const TPictureSource& pictures = {});

// The text without a leading front matter block.
std::string_view WithoutFrontMatter(std::string_view markdown);

// What a leading front matter block says of its topic, as notes programs
// (and Kestrel's own Markdown export) write it: `title: "..."` (quoted with
// \" \\ and \xHH escapes, or bare) and `order: N` among its siblings.
struct TFrontMatter {
  std::optional<std::string> title;
  std::optional<long> order;
};
TFrontMatter ReadFrontMatter(std::string_view markdown);

// Plain text: a paragraph a line.
content::rtf::TDocument PlainTextDocument(std::string_view text);

}  // namespace kestrel::import
