// TTableCreator: makes the three files of a new table.
//
// Creation runs in this order; nothing is created when a check of step 1
// fails, and from step 2 on any failure closes and deletes all three files:
//   1. the checks: exclusive (10253), writable (11013), a password of 1..15
//      characters for an encrypted table (10015), an installed locale for a
//      language id other than 0 (15878), at most 1024 fields (9492), at most
//      33 index definitions (9487), a blob block size of at least 64 (9498),
//      every field definition (10038, 10000, 10006, 9492, 9498, 9477) and
//      every index definition (10023, 12292, 10026, 10010, 10022, 10027);
//   2. the data file (replacing any of that name), the index file and, with
//      blob fields, the blob file, all created exclusively;
//   3. the field definitions and the header (update counter 1) written, the
//      files closed;
//   4. the table opened again with the full open checks, the primary and
//      then each secondary definition given to the index file, closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/field_def.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

class TDataFile;
class TFileSession;

// The settings a table object passes on to every data file it makes.
struct TTableFileSettings {
  std::string path;  // the data file; its extension becomes ".DAT"
  bool in_memory = false;
  bool exclusive = true;
  bool read_only = false;
  bool strict_change_detection = false;
  bool force_buffer_flush = false;
  int lock_retry_count = 15;
  uint32_t lock_wait_time = 100;
};

// What a new table is made of, with the table-level values of its header.
struct TTableStructure {
  std::vector<TFieldDef> fields;    // numbered 1..n
  std::vector<TIndexSlot> indexes;  // the first one is the primary index (it may have no fields)
  uint16_t language_id = 0;
  uint16_t sort_id = 0;
  uint16_t version_word_a = 1;
  uint16_t version_word_b = 0;
  bool encrypted = false;
  std::string password;
  std::string description;
  uint32_t blob_block_size = 512;
};

// Gives a data file the settings (name, mode, protocol settings).
void ConfigureDataFile(TDataFile& file, const TTableFileSettings& settings);
// Deletes the table's data, index and blob files where they exist; failures
// are not reported (this runs when another error is already on its way).
void DeleteTableFiles(TFileSession& session, const TTableFileSettings& settings);

class TTableCreator {
 public:
  explicit TTableCreator(TFileSession& session) : session_(session) {}

  // `restructure_mode` opens the new table without the field-number check,
  // for a table whose definitions still carry the numbers of the fields
  // they take their values from.
  void Create(const TTableFileSettings& settings, TTableStructure structure, bool restructure_mode = false);

  // The checks of creation (step 1). On success the field definitions are
  // completed with their layout and every index definition carries its key
  // length; `record_length` and `blob_fields` describe the records.
  void Check(const TTableFileSettings& settings, TTableStructure& structure, uint32_t* record_length,
             uint16_t* blob_fields) const;

 private:
  void WriteFiles(const TTableFileSettings& settings, const TTableStructure& structure,
                  uint32_t record_length, uint16_t blob_fields) const;
  void StoreIndexes(const TTableFileSettings& settings, const TTableStructure& structure,
                    bool restructure_mode) const;
  [[noreturn]] void Fail(const TTableFileSettings& settings, int code, const std::string& field = "",
                         const std::string& index = "") const;

  TFileSession& session_;
};

}  // namespace kestrel::engine
