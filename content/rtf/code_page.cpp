/*
 * Turns bytes of unknown encoding into UTF-8, judging the input as a whole: a single invalid byte
 * makes all of it Windows-1252.
 */
#include "content/rtf/code_page.h"

namespace kestrel::content::rtf {

std::string DecodePlainText(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (IsValidUtf8(bytes)) {
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    return std::string(bytes);
  }
  std::string out;
  // Only an estimate: one byte can become three, as 0x80 becomes the euro sign.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) AppendUtf8(out, Cp1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace kestrel::content::rtf
