// Text encodings around RTF: Windows-1252 (the code page of \'hh escapes and
// of raw bytes in the stream) and UTF-8 (the model's text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::rtf {

// The Unicode code point of a Windows-1252 byte. The five bytes the code page
// leaves undefined map to the C1 control of the same value.
char32_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point, if the code page has one.
std::optional<uint8_t> UnicodeToCp1252(char32_t code_point);

void AppendUtf8(std::string& out, char32_t code_point);
bool IsValidUtf8(std::string_view bytes);
// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t NextUtf8(std::string_view text, size_t& pos);

// Plain text as UTF-8: bytes that are valid UTF-8 stay as they are (without a
// byte-order mark), any others are read as Windows-1252.
std::string DecodePlainText(std::string_view bytes);

}  // namespace kestrel::rtf
