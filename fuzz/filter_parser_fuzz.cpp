// Fuzz target: the first byte as FilterOptions, the rest as a filter text,
// parsed and compiled against the topic table's fields. Compiling must either
// give a block whose header frames it or raise EDatabaseError; nothing else
// may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/errors/database_error.h"
#include "engine/filter/filter_compiler.h"
#include "engine/format/literal_format.h"
#include "engine/testing/topic_table_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrel::engine;
  if (size == 0) return 0;
  static const std::vector<TFieldDef> fields = kestrel::testing::TopicFields();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const std::vector<uint8_t> block = CompileFilter(text, data[0], fields, TLiteralFormat::Fixed());
    const size_t length = block.at(2) | block.at(3) << 8;
    const size_t literals = block.at(8) | block.at(9) << 8;
    if (length != block.size() || literals <= kFilterNodeAreaOffset || literals > length) std::abort();
  } catch (const EDatabaseError&) {
  }
  return 0;
}
