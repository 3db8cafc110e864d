// kbtool list --format json.
#include "engine/EngineTable.h"
#include "engine/table_read_hold.h"
#include "tools/json.h"
#include "tools/kb_data_commands.h"
#include "tools/topic_json.h"

namespace kestrel::tools {

void ListJson(engine::TEngineTable& table, std::ostream& out) {
  // Built whole before the first byte goes out: a record that cannot be
  // shown fails the command instead of cutting the array short.
  TJsonValue records = TJsonValue::Array();
  {
    // One consistent picture, and no memo changes between its record and its chain.
    const engine::TTableReadHold hold(table);
    for (table.First(); !table.Eof(); table.Next()) records.Append(RecordJson(table));
  }
  out << WriteJson(records) << "\n";
}

}  // namespace kestrel::tools
