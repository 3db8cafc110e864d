// The document of a stored page: an RTF stream read by the RTF reader, any
// other bytes plain text (UTF-8, or Windows-1252 as the engine reads it)
// whose lines become paragraphs.
#pragma once

#include <string_view>

#include "content/rtf/rtf_document.h"

namespace kestrel::exporting {

// Throws content::rtf::ERtfError when an RTF stream breaks one of the reader's limits.
content::rtf::TDocument PageDocument(std::string_view stored);

// Whether the page shows nothing: no text, picture, kept group or table.
bool IsBlank(const content::rtf::TDocument& document);

}  // namespace kestrel::exporting
