// Windows-1252 and UTF-8, the two encodings of stored text: string fields and
// rich-text streams of language-id-0 tables hold Windows-1252, the program's
// own text is UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::base {

// The Unicode code point of a Windows-1252 byte. The five bytes the code page
// leaves undefined map to the C1 control of the same value.
char32_t Cp1252ToUnicode(uint8_t byte);
// The Windows-1252 byte of a code point, if the code page has one.
std::optional<uint8_t> UnicodeToCp1252(char32_t code_point);

// Appends a code point as UTF-8; a surrogate or a value beyond U+10FFFF
// becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);
// The length of the well-formed UTF-8 sequence at `pos` (its code point in
// `*code`), or 0 when none starts there: a stray or missing continuation
// byte, a sequence cut by the end, an overlong form, a surrogate or a value
// beyond U+10FFFF.
size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t* code);
bool IsValidUtf8(std::string_view bytes);
// Decodes one code point at `pos` of valid UTF-8 and advances `pos`.
char32_t NextUtf8(std::string_view text, size_t& pos);

}  // namespace kestrel::base
