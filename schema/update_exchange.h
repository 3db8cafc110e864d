// The update exchange between knowledge bases, on the two table objects the
// editor's commands pass in (TopicTable and ExchangeTable) and kbtool's.
//
// Export: every record whose Status is 17 is copied into the dated update
// table "DUpdate-y-m-d" of a directory, which is created when missing and
// emptied first, so a second export of the day replaces the first. The
// topic table is walked in ID order (its primary index) under the filter
// (Status = '17'), and each record is copied field by field through Value
// (memos unchanged: a packed Content stays packed). Afterwards the topic
// table is open again on Parent;Sequence without a filter, on its first
// record.
//
// Import: each record of another table of the topic schema is located in
// the topic table by ID. A known ID gets Parent, Topic, Content, Example,
// Sequence, Modified and Status from it (Notes and Code stay); a new ID is
// appended with all ten fields. A source record without an ID is skipped:
// it could name no record. Afterwards the topic table is closed and opened
// again, on its first record.
//
// Both refuse, before any change, an update table that is the knowledge
// base itself; the import also refuses a source that lacks a field of the
// topic table. On any failure the tables are restored (a pending change of
// the topic table dropped, its index Parent;Sequence, no filter, its
// controls enabled, open again if it was open; the exchange table closed)
// and the error is raised again. Records posted before the failure stay.
#pragma once

#include <cstdint>
#include <string>

namespace kestrel::engine {
class TEngineTable;
class TFileSession;
}  // namespace kestrel::engine

namespace kestrel::schema {

inline constexpr std::string_view kExportFilter = "(Status = '17')";

struct TExportResult {
  std::string table_name;  // "DUpdate-2001-10-1"
  std::string data_path;   // its data file, e.g. "out/DUpdate-2001-10-1.DAT"
  uint32_t records = 0;
};

struct TImportResult {
  uint32_t updated = 0;
  uint32_t appended = 0;
  uint32_t skipped = 0;  // records without an ID
};

// `topic` names the knowledge base (open or closed); `exchange` is a closed
// table object without declared fields. `directory` "" is the current one.
// Today's date comes from `session`.
TExportResult ExportNewRecords(engine::TEngineTable& topic, engine::TEngineTable& exchange,
                               const std::string& directory, engine::TFileSession& session);

// Imports the table `table_name` of `directory` (through `exchange`, closed)
// into `topic`, which is opened when closed.
TImportResult ImportRecords(engine::TEngineTable& topic, engine::TEngineTable& exchange,
                            const std::string& directory, const std::string& table_name);

}  // namespace kestrel::schema
