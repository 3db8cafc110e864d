/*
 * Parses a record ID and moves a table to its record; a malformed ID is a usage error, a missing
 * record a runtime error.
 */
#include "tools/kb_record_id.h"

#include <charconv>
#include <stdexcept>

#include "engine/EngineTable.h"
#include "schema/topic_schema.h"
#include "tools/command_line.h"

namespace kestrel::tools {

int32_t RecordId(const std::string& text) {
  int32_t id = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, id);
  // Parsing must use up the whole text: "12x" stops early, and a number beyond 32 bits sets
  // `error`.
  if (text.empty() || error != std::errc() || stop != end) {
    throw EUsageError("the ID must be a whole number, not '" + text + "'");
  }
  return id;
}

void LocateRecord(engine::TEngineTable& table, int32_t id) {
  if (!table.Locate(std::string(schema::kFieldId), engine::TValue::Integer(id), 0)) {
    throw std::runtime_error("The knowledge base has no record with ID " + std::to_string(id) + ".");
  }
}

}  // namespace kestrel::tools
