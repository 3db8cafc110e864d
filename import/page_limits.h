// The RTF of an imported page, held to what the page reader takes.
#pragma once

#include <string>

#include "content/rtf/rtf_document.h"
#include "import/imported_tree.h"

namespace kestrel::import {

// WriteRtf of `document`, or "" with a line in the report when the page
// would be larger than the editor reads (rtf::kMaxStreamBytes) or would not
// read back within the reader's other limits.
std::string PageRtf(const rtf::TDocument& document, const std::string& place, TImportReport& report);

}  // namespace kestrel::import
