// Fuzz target for the search's page reader: for any bytes it gives exactly
// the text the editor's RTF reader gives, or fails where that one fails.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "content/rtf/plain_text.h"
#include "content/rtf/rtf_error.h"
#include "search/page_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> expected;
  try {
    expected = kestrel::content::rtf::PlainText(bytes);
  } catch (const kestrel::content::rtf::ERtfError&) {
  }
  std::optional<std::string> text;
  try {
    std::u16string page;
    kestrel::search::PageText(bytes, page);
    text = kestrel::search::Utf8(page);
  } catch (const kestrel::content::rtf::ERtfError&) {
  }
  if (text != expected) std::abort();
  return 0;
}
