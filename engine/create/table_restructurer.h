// TTableRestructurer: replaces the structure of a closed table and carries
// its records over.
//
// The kind of change decides the work (KindOfChange):
//   descriptive    names, descriptions, passwords and version words only:
//                  definitions and header are rewritten in place;
//   index rebuild  the fields stay, some index changes: the index file is
//                  copied to ".IBK", the changed indexes are emptied, given
//                  their new definitions and refilled from the live records;
//   full rebuild   a field or a table-level setting changes: a temporary
//                  table with the new structure receives every record.
// A record that cannot be carried over is reported through OnDataLost; a
// handler that answers "do not continue" abandons the restructure, which
// then leaves the table as it was.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/create/table_creator.h"
#include "engine/format/field_def.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

class TDataFile;
class TIndexFile;
class TFileSession;

// Why a value or record could not be carried over (OnDataLost's Cause).
enum TDataLostCause : int {
  kLostRecord = 0,        // a record could not be added for another reason
  kLostDuplicateKey = 1,  // a unique index holds its key already; context: the index
  kLostValidity = 2,      // a validity check failed; context: the field
  kLostField = 3,         // an old field has no counterpart; context: the old field
  kLostConversion = 4,    // a value could not be converted; context: the old field
};

struct TRestructureEvents {
  std::function<void(uint32_t current_record, uint16_t percent_done)> OnRestructureProgress;
  // ContinueRestructure starts as yes, StopAsking as no; once StopAsking is
  // yes the event is not raised again for the restructure.
  std::function<void(int cause, const std::string& context_info, bool& continue_restructure,
                     bool& stop_asking)>
      OnDataLost;
};

enum class TChangeKind { Descriptive, IndexRebuild, FullRebuild };

// The kind of change from the open table to `structure` (checked: the field
// layouts and key lengths are filled in).
TChangeKind KindOfChange(TDataFile& table, const TTableStructure& structure);

class TTableRestructurer {
 public:
  TTableRestructurer(TFileSession& session, TRestructureEvents events)
      : session_(session), events_(std::move(events)) {}

  // `backup_flag` on deletes the replaced files; off keeps them as backups
  // (".DBK", ".IBK", ".BBK").
  void Restructure(const TTableFileSettings& settings, TTableStructure structure, bool backup_flag);

  // Enters record `n` into every index of `slots`: each unique key (primary
  // and unique secondaries) is checked first (9729), so a record that fails
  // enters no index. `key` has room for the longest key. Also the repair's
  // rebuild of an index file from the records.
  static void InsertKeys(TIndexFile& index, const std::bitset<kIndexSlotCount>& slots, const uint8_t* record,
                         uint32_t n, uint8_t* key);

 private:
  // Stores the index definitions of the slots both structures share.
  void DescribeIndexes(TDataFile& table, const TTableStructure& structure);
  // Stores names, descriptions and the other descriptive values of the
  // fields, the password, description and version words.
  void DescribeFields(TDataFile& table, const TTableStructure& structure);
  // False when abandoned (the index file is then as before).
  bool RebuildIndexes(TDataFile& table, const TTableFileSettings& settings, const TTableStructure& structure,
                      bool backup_flag);
  void RebuildTable(const TTableFileSettings& settings, const TTableStructure& structure, bool backup_flag);
  // "<private directory>/<first five digits of the thread id><counter>.DAT",
  // the first such name no file has.
  std::string TemporaryName(bool in_memory) const;
  // False when abandoned.
  bool CopyRecords(TDataFile& old_table, TDataFile& new_table, const TTableStructure& structure);
  static void CopyBlob(TDataFile& old_table, uint8_t* old_record, uint32_t n, const TFieldDef& from,
                       TDataFile& new_table, uint8_t* new_record, const TFieldDef& to);
  // Numbers the fields 1..n by position, and the key fields of the indexes with them.
  static void Renumber(TDataFile& table);
  void ReplaceFiles(const TTableFileSettings& settings, const TTableFileSettings& temporary,
                    bool backup_flag);
  // Reports a loss; false when the restructure is to stop.
  bool ReportLoss(int cause, const std::string& context);
  void ReportProgress(uint32_t record, uint32_t records) const;

  TFileSession& session_;
  TRestructureEvents events_;
  bool stop_asking_ = false;
};

}  // namespace kestrel::engine
