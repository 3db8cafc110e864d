#include "search/text_fold.h"

namespace kestrel::search {
namespace {

// Latin Extended-A pairs capitals and small letters as even/odd units, except
// the block U+0139..U+0148 and U+0179..U+017E, which pair odd/even.
char16_t FoldLatinExtendedA(char16_t c) {
  if (c == 0x0130 || c == 0x0131 || c == 0x0138 || c == 0x0149 || c == 0x017F) return c;
  if (c == 0x0178) return 0x00FF;
  const bool odd_capitals = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
  const bool odd = (c & 1) != 0;
  return odd == odd_capitals ? static_cast<char16_t>(c + 1) : c;
}

}  // namespace

char16_t FoldNonAscii(char16_t c) {
  if (c < 0x00C0) return c;
  if (c <= 0x00DE) return c == 0x00D7 ? c : static_cast<char16_t>(c + 0x20);
  if (c < 0x0100) return c;
  if (c <= 0x017F) return FoldLatinExtendedA(c);
  if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 0x50);
  return c;
}

bool IsWordUnit(char16_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  // Latin-1 letters (not the multiplication and division signs), the
  // extended Latin, Greek and Cyrillic letters, and the scripts beyond them.
  if (c < 0x00C0) return c == 0x00AA || c == 0x00B5 || c == 0x00BA;
  if (c == 0x00D7 || c == 0x00F7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
  if (c >= 0xD800 && c <= 0xDFFF) return true;   // halves of letters beyond the BMP
  return c != 0xFEFF && c != 0xFFFD;
}

}  // namespace kestrel::search
