// TTableRepair: rebuilds what a damaged table can rebuild from its records.
//
// The table must be closed everywhere: its files are opened exclusively, and
// another user's open handle refuses that with the sharing error (11013)
// before anything is touched. Then, in this order:
//   1. The three files are copied to backups beside them: "<file>.bak", or
//      "<file>.bak1", "<file>.bak2", ... when one of those names is taken, the
//      same suffix for all three. An existing file is never overwritten.
//   1a. Before the backups: an index header whose definitions are damaged
//      (index_header_review.h) is refused with 8961, nothing touched, unless
//      the caller gave the table's known index definitions; after the
//      backups the header is then written anew from those, so that step 4
//      rebuilds the right indexes and no record is lost to a damaged one.
//   2. The data file keeps every whole record: a partial record at its end is
//      cut off, and the header's next record number follows the file. A blob
//      file whose header cannot be read, or whose end of blocks lies beyond
//      the file, gets a new one over the blocks the file holds; a missing
//      one is made anew, and the memos then drop in step 5.
//   3. Records whose state is neither live nor deleted become deleted; a
//      unique id used twice is replaced by a fresh one in the later record.
//   4. The index file is emptied and every index, "Sys Deleted" included, is
//      refilled from the records; the live-record count is counted anew. A
//      live record whose key a unique index already holds is deleted (it is
//      in the backup).
//   5. Memo chains that fail their checks (TBlobCheck) are dropped from the
//      records that name them (the field becomes null); every block in no
//      sound chain goes on the free block chain, and the file is cut where
//      the blocks end.
//   6. The free record chain is rebuilt from the deleted records.
// Each change is reported through `note` as it is made, so a repair that
// fails half-way has said what it did; the backups stay either way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/format/data_header.h"
#include "engine/format/index_header.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

class TDataFile;
class TFileSession;

class TTableRepair {
 public:
  using TNote = std::function<void(const std::string& line)>;

  // `path` names the table's data file.
  TTableRepair(TFileSession& session, std::string path, TNote note)
      : session_(session), path_(std::move(path)), note_(std::move(note)) {}

  // The indexes the table is known to have, primary first (key lengths are
  // computed from the fields); without them a damaged index header is refused.
  void SetExpectedIndexes(std::vector<TIndexSlot> indexes) { expected_indexes_ = std::move(indexes); }

  // Raises EEngineError when the table is in use (11013), a file is missing
  // (11010), the data file's header cannot be read (8961), or the index
  // header is damaged and no expected indexes were given (8961).
  void Run();

  // The backup files made by the last Run, data file first.
  const std::vector<std::string>& Backups() const { return backups_; }

 private:
  // Step 1a (table_repair_index_header.cpp): the header to write, or none
  // when the stored one stands.
  std::optional<TIndexHeader> PlanIndexHeader(const std::string& data_path, const std::string& index_path);
  void WriteIndexHeader(const std::string& index_path, const TIndexHeader& header);
  void MakeBackups(const std::vector<std::string>& files);
  // Returns the data file's header as repaired.
  TDataHeader FixDataFileSize(const std::string& data_path);
  void FixBlobHeader(const std::string& blob_path, const TDataHeader& data);
  // Steps 3 to 6 on the table opened exclusively.
  void FixStates(TDataFile& file);
  void RebuildIndexes(TDataFile& file);
  void DropBadChains(TDataFile& file);
  void RebuildFreeBlocks(TDataFile& file, const std::vector<uint32_t>& sound_blocks);
  void RebuildFreeChain(TDataFile& file);
  void MakeDeleted(TDataFile& file, uint32_t n);
  std::string Name(const std::string& path) const;

  TFileSession& session_;
  std::string path_;
  TNote note_;
  std::vector<std::string> backups_;
  std::vector<TIndexSlot> expected_indexes_;
  std::vector<std::string> index_header_problems_;
  bool encrypted_ = false;
  std::vector<uint8_t> states_;  // per record n at n - 1, after step 3: 0 live, 1 deleted
};

}  // namespace kestrel::engine
