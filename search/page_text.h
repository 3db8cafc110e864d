// PageText: the text of a stored rich-text page as UTF-16, for searching.
//
// It gives the same text as content::rtf::PlainText (paragraphs joined with '\n', a
// line break '\n', a tab '\t'; a stream that is not RTF is plain text in
// UTF-8 or Windows-1252), but reads the RTF tokens straight into the text
// without building the document's runs and formats, which is most of the
// cost of reading a page. The same skipped destinations, bullet texts,
// \uN fallbacks and limits of the stream size and the group nesting apply;
// what breaks them throws content::rtf::ERtfError.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::search {

// Replaces `out` with the text of `stream`; `out` keeps its capacity, so a
// caller reading many pages reuses one buffer.
void PageText(std::string_view stream, std::u16string& out);

// UTF-16 to UTF-8, and back (invalid UTF-8 read as Windows-1252).
std::string Utf8(std::u16string_view text);
void AppendUtf16(std::u16string& out, char32_t code_point);
std::u16string Utf16(std::string_view text);

}  // namespace kestrel::search
