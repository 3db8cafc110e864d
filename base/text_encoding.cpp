/*
 * Converts single characters between Windows-1252 bytes, code points and UTF-8. One table serves
 * both directions of the code page, indexed by byte and searched by code point. Of the two UTF-8
 * decoders, Utf8SequenceAt checks the whole form and answers 0 for a malformed one, while NextUtf8
 * checks only for the end of the text; bytes of unknown origin therefore go through IsValidUtf8
 * first.
 */
#include "base/text_encoding.h"

#include <array>

namespace kestrel::base {
namespace {

// Bytes 0x80 to 0x9F; the rest of Windows-1252 equals Latin-1.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

std::optional<uint8_t> UnicodeToCp1252(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point < 0x100))
    return static_cast<uint8_t>(code_point);
  // The undefined bytes stand in the table as themselves, so U+0081 gives 0x81 again, but U+0080
  // is not in it and has no byte.
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == code_point) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Replaced before the length is chosen, so U+FFFD takes the three-byte branch.
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC: the top 4 bits, then twice 6 bits.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// `pos` must lie inside `text`; `*code` is left untouched when 0 is returned.
size_t Utf8SequenceAt(std::string_view text, size_t pos, char32_t* code) {
  const auto b0 = static_cast<uint8_t>(text[pos]);
  if (b0 < 0x80) {
    *code = b0;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // Tested before the loop, which would otherwise read past the end.
  if (pos + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<uint8_t>(text[pos + k]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // `minimum` catches overlong forms: C0 AF decodes to 0x2F, below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

bool IsValidUtf8(std::string_view bytes) {
  char32_t code = 0;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8SequenceAt(bytes, i, &code);
    // A length of 0 must end the loop, as `i` would never advance.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

char32_t NextUtf8(std::string_view text, size_t& pos) {
  const uint8_t b = static_cast<uint8_t>(text[pos]);
  size_t length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
  // A sequence cut by the end is shortened, leaving `pos` exactly at the size.
  if (pos + length > text.size()) length = text.size() - pos;
  // The shift yields the lead byte's payload mask: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  char32_t c = length == 1 ? b : b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<uint8_t>(text[pos + k]) & 0x3F);
  pos += length;
  return c;
}

}  // namespace kestrel::base
