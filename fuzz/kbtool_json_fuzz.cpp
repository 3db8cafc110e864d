// Fuzz target for kbtool's JSON reader: any bytes either read as a value or
// fail with EJsonError; a value read is written and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrel::tools::TJsonLimits limits;
  limits.max_depth = 32;
  limits.max_input = 1 << 20;
  kestrel::tools::TJsonValue value;
  try {
    value = kestrel::tools::ParseJson(text, limits);
  } catch (const kestrel::tools::EJsonError&) {
    return 0;
  }
  const std::string written = kestrel::tools::WriteJson(value);
  if (!(kestrel::tools::ParseJson(written, limits) == value)) std::abort();
  return 0;
}
