// PlainText: the text of a stored page without its formatting, for searching
// every page: RTF is read and its paragraphs joined with '\n' (a line break
// is '\n' too, a tab '\t'); a stream that is not RTF is plain text already,
// in UTF-8 or Windows-1252. Throws ERtfError where ReadRtf does.
#pragma once

#include <string>
#include <string_view>

#include "content/rtf/rtf_document.h"

namespace kestrel::content::rtf {

std::string PlainText(const TDocument& document);
std::string PlainText(std::string_view stream);

}  // namespace kestrel::content::rtf
