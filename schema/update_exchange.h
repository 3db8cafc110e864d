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
// Nothing stored is lost by an import: a first walk over the source, which
// changes nothing, counts the records to update, append and leave as they
// are, and every stored record whose copied fields would change is written
// whole into a new DReplaced table beside the knowledge base before the
// merge begins. A dry run stops after that walk without writing anything.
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
#include <vector>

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

// A stored record the import replaces with one that looks like another topic.
struct TDifferentTopic {
  int32_t id = 0;
  std::string stored_topic;
  std::string incoming_topic;
};

struct TImportResult {
  uint32_t updated = 0;    // known IDs whose copied fields change
  uint32_t appended = 0;   // new IDs
  uint32_t unchanged = 0;  // known IDs the import leaves as they are
  uint32_t skipped = 0;    // records without an ID
  std::vector<TDifferentTopic> different_topics;
  // The table keeping the replaced records as they were ("" when none was
  // replaced) and its data file.
  std::string replaced_table;
  std::string replaced_path;
  bool dry_run = false;
};

enum class TImportMode {
  kImport,
  kDryRun,  // reads both tables and reports; writes nothing
};

// `topic` names the knowledge base (open or closed); `exchange` is a closed
// table object without declared fields. `directory` "" is the current one.
// Today's date comes from `session`.
TExportResult ExportNewRecords(engine::TEngineTable& topic, engine::TEngineTable& exchange,
                               const std::string& directory, engine::TFileSession& session);

// Imports the table `table_name` of `directory` (through `exchange`, closed)
// into `topic`, which is opened when closed. The replaced records go into a
// DReplaced table beside the knowledge base first (schema/kept_records.h);
// when that fails the import stops before any change (ERecordsNotKept).
TImportResult ImportRecords(engine::TEngineTable& topic, engine::TEngineTable& exchange,
                            const std::string& directory, const std::string& table_name,
                            TImportMode mode = TImportMode::kImport);

// The report of an import for its user, a line each: the counts, the
// replaced records that look like a different topic, the table keeping the
// replaced ones.
std::string ImportReport(const TImportResult& result);

}  // namespace kestrel::schema
