// Fuzz target for the RTF reader: any bytes either read or fail with
// ERtfError, and what was read survives writing: after one write and read
// (which settles font names the writer has to fill in), writing and reading
// again changes nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/rtf/plain_text.h"
#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  using namespace kestrel::content::rtf;
  try {
    PlainText(bytes);
    if (!LooksLikeRtf(bytes)) return 0;
    const TDocument first = ReadRtf(bytes);
    const TDocument settled = ReadRtf(WriteRtf(first));
    if (settled.paragraphs.size() != first.paragraphs.size()) std::abort();
    if (PlainText(settled) != PlainText(first)) std::abort();
    if (ReadRtf(WriteRtf(settled)) != settled) std::abort();
  } catch (const ERtfError&) {
  }
  return 0;
}
