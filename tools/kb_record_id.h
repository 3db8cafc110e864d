// A record's ID on kbtool's command line, and finding its record.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::engine {
class TEngineTable;
}

namespace kestrel::tools {

// EUsageError unless `text` is a whole number of 32 bits.
int32_t RecordId(const std::string& text);
// Makes the record `id` current; std::runtime_error when there is none.
void LocateRecord(engine::TEngineTable& table, int32_t id);

}  // namespace kestrel::tools
