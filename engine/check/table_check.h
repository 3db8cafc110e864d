// TTableCheck: the three files of a table checked against each other, read
// through the open data file under read access and never written.
//
// What a sound table holds (each failure is one finding):
//   1. The data file opens: header, field definitions and file size agree
//      (a file that does not open is described from its raw header).
//   2. Every record's state is 0 (live) or 1 (deleted); unique ids differ.
//   3. Every index is a sound tree (TIndexCheck) holding exactly the key of
//      each live record, pointing at that record; "Sys Deleted" holds the
//      key of every record, live and deleted (when the table has a primary
//      key).
//   4. The free chain from the header's first free record reaches only
//      deleted records, each once, and all of them.
//   5. The index header's live-record count is the number of live records.
//   6. Every page below the index file's end offset is in a tree or a free
//      list, and the file ends at the end offset.
//   7. Every memo chain and the free block chain are sound (TBlobCheck).
//   8. The index header's definitions are sound and, when the table's
//      indexes are known, are those (index_header_review.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/check/blob_check.h"
#include "engine/check/check_finding.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

class TDataFile;
class TFileHandler;
class TFileSession;

struct TTableCheckReport {
  std::vector<TCheckFinding> findings;
  uint32_t live_records = 0;
  uint32_t deleted_records = 0;
  int indexes = 0;  // the indexes checked, "Sys Deleted" included
  size_t memos = 0;

  bool Sound() const { return findings.empty(); }
  // "sound: 3 records, 3 indexes, 2 memos" or "2 problems found".
  std::string Summary() const;
};

// The data file's size against its raw header, for a file the data file
// object refuses to open.
struct TDataFileShape {
  bool header_read = false;  // false: too short for a header, or no header of this engine
  uint32_t next_record_number = 0;
  uint16_t record_length = 0;
  uint64_t records_start = 0;  // where record 1 starts
  int64_t size = 0;
  uint64_t whole_records = 0;  // records the file holds whole
  uint64_t stray_bytes = 0;    // bytes of a partial record after them

  // What the header counts; a next record number of 0 counts none.
  uint32_t HeaderRecords() const { return next_record_number == 0 ? 0 : next_record_number - 1; }
  bool Agrees() const {
    return header_read && stray_bytes == 0 && whole_records + 1 == next_record_number &&
           static_cast<uint64_t>(size) >= records_start;
  }
};
// Reads the header of the open (raw) data file `file`.
TDataFileShape ReadDataFileShape(TFileHandler& file);

// "record 4" and, when the primary index keys on one integer or string
// field, its value: "record 4 (ID 7)".
std::string RecordLabel(TDataFile& file, const uint8_t* record, uint32_t n);

class TTableCheck {
 public:
  // `file` is open; the check takes read access for its whole run.
  // `expected_indexes` (primary first) are the indexes the table is known to
  // have; empty when not known.
  explicit TTableCheck(TDataFile& file, std::vector<TIndexSlot> expected_indexes = {})
      : file_(file), expected_indexes_(std::move(expected_indexes)) {}

  TTableCheckReport Run();

  // Opens the table at `path` (its data file) read-only and shared and
  // checks it; a table that cannot be opened is reported, not raised.
  static TTableCheckReport CheckPath(TFileSession& session, const std::string& path,
                                     std::vector<TIndexSlot> expected_indexes = {});

 private:
  struct TKeyEntry {
    std::vector<uint8_t> key;
    uint32_t record = 0;
  };

  // False when the definitions are damaged.
  bool CheckIndexHeader();
  void ReadRecords();
  void CheckIndexes();
  void CheckIndex(int slot, std::vector<TKeyEntry>& expected);
  void CompareKeys(int slot, std::vector<TKeyEntry>& expected, const std::vector<TKeyEntry>& actual);
  void CheckFreeChain();
  void CheckPages();
  void CheckBlobs();
  void Add(const std::string& file, const std::string& where, const std::string& what);
  std::string DataName() const;
  std::string IndexName() const;
  std::string Label(uint32_t n) const;

  TDataFile& file_;
  std::vector<TIndexSlot> expected_indexes_;
  TTableCheckReport report_;
  uint32_t record_total_ = 0;    // next record number - 1
  std::vector<uint8_t> states_;  // per record n at n - 1: 0 live, 1 deleted, else damaged
  std::vector<uint32_t> links_;  // per record: bytes 1..4 as stored (free chain links)
  std::vector<std::string> labels_;
  std::vector<TMemoRef> memos_;
  std::vector<std::vector<TKeyEntry>> expected_;  // per index slot
  std::vector<uint32_t> reached_pages_;
  bool pages_known_ = true;  // false when some index could not be walked
};

}  // namespace kestrel::engine
