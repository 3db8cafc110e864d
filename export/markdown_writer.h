// MarkdownText: a page's document as CommonMark. Paragraphs are separated by
// a blank line; bold is **, italic *, text in a fixed-pitch font `code`;
// line breaks inside a paragraph are hard breaks (a backslash at the end of
// the line); bullet paragraphs are "- " items of one list; link fields are
// [text](target); pictures ![](file) of the files the sink writes; kept
// groups their bracketed description. Characters that would start markup
// are escaped with a backslash. Markdown has no underline, colour, size,
// alignment or indent: those are left out. A table becomes one pipe-table
// row per row, its cells' paragraphs joined by a blank.
#pragma once

#include <string>
#include <string_view>

#include "content/rtf/rtf_document.h"
#include "export/picture_sink.h"

namespace kestrel::exporting {

std::string MarkdownText(const content::rtf::TDocument& document, TPictureSink& pictures);

// `text` with every character that could open markup escaped, NUL and the
// other C0 controls but tab and line feed dropped.
std::string MarkdownEscape(std::string_view text);

}  // namespace kestrel::exporting
