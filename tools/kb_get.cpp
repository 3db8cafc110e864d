// kbtool get.
#include <charconv>
#include <memory>
#include <stdexcept>

#include "engine/EngineTable.h"
#include "engine/table_read_hold.h"
#include "schema/topic_schema.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_record_id.h"
#include "tools/kb_table.h"
#include "tools/topic_json.h"

namespace kestrel::tools {

void Get(TCommandLine& line, std::ostream& out) {
  line.Require({}, {"--raw"}, {"ID", "FIELD"});
  const int32_t id = RecordId(line.Argument(0));
  std::unique_ptr<engine::TEngineTable> table = KnowledgeBaseTable(line.KnowledgeBase());
  table->SetReadOnly(true);
  table->SetIndexFieldNames("");
  table->Open();
  const engine::TField* field = table->FindField(line.Argument(1));
  if (field == nullptr)
    throw std::runtime_error("The knowledge base has no field '" + line.Argument(1) + "'.");
  {
    // The record and its memo are read as one, with no post of another process between.
    const engine::TTableReadHold hold(*table);
    LocateRecord(*table, id);
    if (line.Flag("--raw")) {
      if (field->Kind() != engine::kFieldMemo) {
        throw std::runtime_error("--raw shows the bytes of a memo field; " + field->Name() + " is none.");
      }
      out << field->AsString();
    } else {
      const TJsonValue value = FieldJson(*field, std::to_string(id));
      if (value.Kind() == TJsonValue::TKind::kNumber) {
        // A date no calendar holds (a damaged record) comes as its day number.
        out << (value.AsInteger() ? std::to_string(*value.AsInteger()) : WriteJson(value)) << "\n";
      } else if (!value.IsNull()) {
        out << value.AsString() << "\n";
      }
    }
  }
  table->Close();
}

}  // namespace kestrel::tools
