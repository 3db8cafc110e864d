// The RTF of an imported page, held to what the page reader takes.
#pragma once

#include <optional>
#include <string>

#include "content/rtf/rtf_document.h"
#include "import/imported_tree.h"

namespace kestrel::import {

// WriteRtf of `document` when the page reader takes it back (its size,
// its number of paragraphs and runs); else the text alone, and a line in
// the report; "" and a line when not even that would read.
std::string PageRtf(const content::rtf::TDocument& document, const std::string& place, TImportReport& report);

}  // namespace kestrel::import
