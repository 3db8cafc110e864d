// Text encodings around RTF: Windows-1252 (the code page of \'hh escapes and
// of raw bytes in the stream) and UTF-8 (the model's text).
#pragma once

#include <string>
#include <string_view>

#include "base/text_encoding.h"

namespace kestrel::content::rtf {

using base::AppendUtf8;
using base::Cp1252ToUnicode;
using base::IsValidUtf8;
using base::NextUtf8;
using base::UnicodeToCp1252;

// Plain text as UTF-8: bytes that are valid UTF-8 stay as they are (without a
// byte-order mark), any others are read as Windows-1252.
std::string DecodePlainText(std::string_view bytes);

}  // namespace kestrel::content::rtf
