/*
 * Repairs a table in place, taking the data records as the truth and deriving indexes, free chains
 * and counts from them anew. Run makes backups first, then mends the headers and the data file's
 * size on the raw files, because the data file object refuses to open while header and size
 * disagree. The remaining steps work through the open data file and share states_, which FixStates
 * fills with one state per record. Their order matters: RebuildIndexes may still turn a live
 * record into a deleted one, so the memo chains and the free record chain are dealt with after it.
 * What was changed is told through note_.
 */
#include "engine/check/table_repair.h"

#include <algorithm>
#include <bitset>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/access/rollback_journal.h"
#include "engine/access/table_file_name.h"
#include "engine/check/blob_check.h"
#include "engine/check/table_check.h"
#include "engine/create/table_restructurer.h"
#include "engine/data/data_file.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/format/blob_block.h"
#include "engine/format/field_value.h"
#include "engine/format/key_builder.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

namespace {

constexpr uint8_t kLive = 0;
constexpr uint8_t kDeleted = 1;
constexpr size_t kLinkOffset = 1;
constexpr uint32_t kMaxUniqueId = 2147483647;
// Records are read in physical order, many with one read.
constexpr uint32_t kReadAhead = 64;

// Adds a plain "s" unless the count is 1, so 0 gives "0 blocks"; words with another plural must be
// spelled out by the caller.
std::string Plural(uint64_t count, const std::string& word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string TTableRepair::Name(const std::string& path) const {
  return std::filesystem::path(path).filename().string();
}

void TTableRepair::Run() {
  // A second Run on the same object then lists only its own backups.
  backups_.clear();
  const std::string data_path = TableFileName(path_, kDataExtension);
  const std::string blob_path = TableFileName(path_, kBlobExtension);
  std::vector<std::string> files = {data_path, TableFileName(path_, kIndexExtension)};
  {
    TFileHandler blob(session_);
    blob.SetFileName(blob_path);
    // The blob file is optional here. If the table has memo fields but no blob file, FixBlobHeader
    // creates one later, and there is nothing to back up.
    if (blob.Exists()) files.push_back(blob.FileName());
  }
  const std::string index_path = TableFileName(path_, kIndexExtension);
  // Planned before the backups and written after them: a table whose index definitions cannot be
  // settled is refused with no byte changed, and the old header is in the backup before it is
  // overwritten.
  const std::optional<TIndexHeader> index_header = PlanIndexHeader(data_path, index_path);
  MakeBackups(files);
  if (index_header) WriteIndexHeader(index_path, *index_header);
  const TDataHeader header = FixDataFileSize(data_path);
  if (header.BlobFieldCount() > 0) FixBlobHeader(blob_path, header);

  TDataFile file(session_);
  file.SetFileName(data_path);
  // MakeBackups and the header steps have let go of their own exclusive handles by now, so this
  // open does not collide with them.
  file.SetExclusive(true);
  file.Open();
  FixStates(file);
  RebuildIndexes(file);
  DropBadChains(file);
  RebuildFreeChain(file);
  file.Close();
}

// Expects the data file first, the index file second and the blob file, if there is one, third;
// the journal below is given the handles by position.
void TTableRepair::MakeBackups(const std::vector<std::string>& files) {
  // Every file is opened exclusively before any copy is made, so a table in
  // use is refused with nothing written.
  std::vector<std::unique_ptr<TFileHandler>> handles;
  for (const std::string& path : files) {
    handles.push_back(std::make_unique<TFileHandler>(session_));
    handles.back()->SetFileName(path);
    handles.back()->SetExclusive(true);
    handles.back()->Open();
    // A file without write permission could be copied but not repaired.
    if (handles.back()->ReadOnly()) handles.back()->Fail(kErrAccessDenied);
  }
  // A post cut off goes back first: the backups and the repair start from
  // the table as it was before that post.
  TRollbackJournal journal(session_);
  journal.Open(handles[0]->FileName(), false, false, false);
  journal.RollBack(
      TJournalFiles{{handles[0].get(), handles[1].get(), handles.size() > 2 ? handles[2].get() : nullptr}});
  std::string suffix;
  // One suffix serves the whole set. If only kb.DAT.bak exists, all files go to .bak1, so the
  // copies of one run can be told by their suffix and no older backup is overwritten.
  for (int k = 0;; ++k) {
    suffix = k == 0 ? ".bak" : ".bak" + std::to_string(k);
    bool taken = false;
    for (const std::string& path : files) {
      TFileHandler probe(session_);
      probe.SetFileName(path + suffix);
      taken = taken || probe.Exists();
    }
    if (!taken) break;
  }
  std::string names;
  for (auto& handle : handles) {
    const std::string backup = handle->FileName() + suffix;
    // Copied through the handle that has held the file exclusively since before the first copy, so
    // the copies belong to the same state of the table.
    handle->CopyTo(backup);
    backups_.push_back(backup);
    names += (names.empty() ? "" : ", ") + Name(backup);
    handle->Close();
  }
  note_("backups: " + names);
}

// The file's size decides, not the header. With records of 306 bytes from 7807, a size of 9131 and
// a next record number of 6, there are 4 whole records and 100 stray bytes: the file is cut at
// 9031 and the next record number becomes 5. A file too short for its own header and field
// definitions is refused.
TDataHeader TTableRepair::FixDataFileSize(const std::string& data_path) {
  TFileHandler raw(session_);
  raw.SetFileName(data_path);
  raw.SetExclusive(true);
  raw.Open();
  const TDataFileShape shape = ReadDataFileShape(raw);
  if (!shape.header_read || static_cast<uint64_t>(shape.size) < shape.records_start)
    raw.Fail(kErrHeaderCorrupt);
  uint8_t bytes[kDataHeaderSize];
  raw.ReadAt(0, bytes, sizeof bytes);
  TDataHeader header;
  header.Decode(bytes);
  if (shape.Agrees()) return header;
  if (shape.stray_bytes > 0) {
    raw.Seek(static_cast<int64_t>(shape.records_start + shape.whole_records * shape.record_length),
             TSeekOrigin::Beginning);
    // Writing nothing cuts the file at the position just sought.
    raw.Write(nullptr, 0);
    note_(Name(data_path) + ": cut " + Plural(shape.stray_bytes, "byte") + " of a partial record after " +
          Plural(shape.whole_records, "whole record"));
  }
  if (shape.whole_records + 1 != shape.next_record_number) {
    // Applies in both directions: records the file lacks are no longer counted, and whole records
    // beyond the old count are taken in and examined like the others.
    header.SetNextRecordNumber(static_cast<uint32_t>(shape.whole_records + 1));
    header.SetUpdateCounter(header.UpdateCounter() + 1);
    header.Encode(bytes);
    raw.WriteAt(0, bytes, sizeof bytes);
    note_(Name(data_path) + ": the header counted " + Plural(shape.HeaderRecords(), "record") +
          ", the file holds " + std::to_string(shape.whole_records));
  }
  raw.Close();
  return header;
}

// Keeps the header if its version is right and its end of blocks lies on a block boundary within
// the file; otherwise writes a new one from the file's size. With 512-byte blocks, 1300 bytes
// after the header make 2 blocks, and the last 276 bytes fall beyond the end, where
// RebuildFreeBlocks cuts them off.
void TTableRepair::FixBlobHeader(const std::string& blob_path, const TDataHeader& data) {
  TFileHandler raw(session_);
  raw.SetFileName(blob_path);
  raw.SetExclusive(true);
  const bool exists = raw.Exists();
  exists ? raw.Open() : raw.Create();
  const uint32_t block_size = data.BlobBlockSize();
  const int64_t size = raw.Size();
  // Zeroed, so that a new or too short file, from which nothing is read, starts with a counter of
  // 0 and not with whatever was in memory.
  uint8_t bytes[kBlobHeaderSize] = {};
  const bool read = size >= static_cast<int64_t>(kBlobHeaderSize) && raw.ReadAt(0, bytes, sizeof bytes);
  // The fields can be read only after this; the same call turns the bytes back before they are
  // written.
  if (read && data.Encrypted()) Scramble(bytes, sizeof bytes, kDataSeeds);
  const uint32_t end = base::GetLE32(bytes + kBlobEndOfBlocksOffset);
  // The blocks end where the file says, not beyond: an end past the file's
  // size would have the free chain grow the file up to it.
  if (read && bytes[kBlobVersionOffset] == kBlobFormatVersion && end >= kBlobHeaderSize &&
      (end - kBlobHeaderSize) % block_size == 0 && end <= size) {
    return;
  }
  // The blocks the file holds whole stay; the free chain is rebuilt later.
  const int64_t blocks =
      size > static_cast<int64_t>(kBlobHeaderSize) ? (size - kBlobHeaderSize) / block_size : 0;
  // Saved before the clearing below, so the counter goes on from its stored value. The clearing
  // also sets the first free block to 0, an empty chain until RebuildFreeBlocks runs.
  const uint32_t counter = base::GetLE32(bytes + kBlobCounterOffset);
  std::fill(std::begin(bytes), std::end(bytes), 0);
  base::PutLE32(bytes + kBlobCounterOffset, counter + 1);
  bytes[kBlobVersionOffset] = kBlobFormatVersion;
  base::PutLE32(bytes + kBlobEndOfBlocksOffset, static_cast<uint32_t>(kBlobHeaderSize + blocks * block_size));
  if (data.Encrypted()) Scramble(bytes, sizeof bytes, kDataSeeds);
  raw.WriteAt(0, bytes, sizeof bytes);
  note_(Name(raw.FileName()) + (exists ? ": a new header over " + Plural(blocks, "block")
                                       : std::string(": missing, made anew without blocks")));
  raw.Close();
}

// Settles each record's state and makes the unique ids differ. Two passes are needed: a new id has
// to lie above the ids found in all records, which is known only after the first pass.
void TTableRepair::FixStates(TDataFile& file) {
  // Cannot wrap: FixDataFileSize has left the next record number at one more than the whole
  // records, so at least 1.
  const uint32_t total = file.Header().NextRecordNumber() - 1;
  states_.assign(total, kLive);
  std::map<uint32_t, uint32_t> ids;  // unique id -> first record with it
  std::vector<uint32_t> reused;
  uint32_t highest = file.Header().LastUniqueId();
  for (uint32_t n = 1; n <= total; ++n) {
    TRecordCache::TPin pin = file.GetRecord(n, TReadDirection::Forward, kReadAhead);
    uint8_t* record = pin.Data();
    // The link bytes decide what the state byte no longer tells. Record 2 with state 7 and link 2
    // becomes live; with link 0 or 5 it becomes deleted.
    if (record[kRecordStateOffset] > kDeleted) {
      // A live record names itself where a deleted one names the next free.
      const bool live = base::GetLE32(record + kLinkOffset) == n;
      note_(Name(file.FileName()) + ": " + RecordLabel(file, record, n) + ": state " +
            std::to_string(record[kRecordStateOffset]) +
            (live ? " made live (the record names itself)" : " made deleted"));
      record[kRecordStateOffset] = live ? kLive : kDeleted;
      pin.MarkModified();
    }
    states_[n - 1] = record[kRecordStateOffset];
    const uint32_t id = base::GetLE32(record + kRecordUniqueIdOffset);
    // An id above the signed 32-bit maximum does not raise the counter, or the ids handed out next
    // would lie beyond that range too.
    if (id <= kMaxUniqueId && id > highest) highest = id;
    // The first record with an id keeps it; only later ones are put down for a new id.
    if (!ids.emplace(id, n).second) reused.push_back(n);
  }
  // Ids are handed out above the highest one found, so none is given twice.
  if (highest != file.Header().LastUniqueId()) file.MutableHeader().SetLastUniqueId(highest);
  for (uint32_t n : reused) {
    TRecordCache::TPin pin = file.GetRecord(n);
    const uint32_t old_id = base::GetLE32(pin.Data() + kRecordUniqueIdOffset);
    uint32_t id = file.NextUniqueId();
    while (ids.contains(id)) id = file.NextUniqueId();
    ids.emplace(id, n);
    base::PutLE32(pin.Data() + kRecordUniqueIdOffset, id);
    pin.MarkModified();
    // The map still holds the old id's first owner, so the note can name it: record 3 with id 2,
    // already record 2's, gets 6 when the highest id was 5.
    note_(Name(file.FileName()) + ": " + RecordLabel(file, pin.Data(), n) + ": unique id " +
          std::to_string(old_id) + " was also record " + std::to_string(ids[old_id]) + "'s, now " +
          std::to_string(id));
  }
}

// Changes the record and states_ together, since the later steps go by states_ and not by the
// stored byte. The link bytes are left alone; RebuildFreeChain writes them.
void TTableRepair::MakeDeleted(TDataFile& file, uint32_t n) {
  TRecordCache::TPin pin = file.GetRecord(n);
  pin.Data()[kRecordStateOffset] = kDeleted;
  // Its chains go to the free blocks with every block no sound chain holds.
  for (const TFieldDef& def : file.FieldDefs()) {
    if (def.IsBlob()) SetNull(def, pin.Data());
  }
  pin.MarkModified();
  states_[n - 1] = kDeleted;
}

// Empties the index file and inserts the keys again, live records first. Going in physical order
// means that of several records with the same unique key the lowest number stays live and the
// others are deleted.
void TTableRepair::RebuildIndexes(TDataFile& file) {
  TIndexFile& index = file.IndexFile();
  index.Empty();
  std::bitset<kIndexSlotCount> slots;
  // Slot 0 is the primary index and is left out when there is none. A primary and one secondary
  // index set slots 0 and 1; "Sys Deleted" is kept apart, as it also takes the deleted records.
  for (int slot = index.NoPrimary() ? 1 : 0; slot <= index.SecondaryCount(); ++slot) slots.set(slot);
  std::bitset<kIndexSlotCount> deleted_slots;
  if (file.HasPrimaryKey()) deleted_slots.set(kSysDeletedSlot);
  std::vector<uint8_t> key(kMaxKeyLength);
  uint32_t live = 0;
  for (uint32_t n = 1; n <= states_.size(); ++n) {
    if (states_[n - 1] != kLive) continue;
    TRecordCache::TPin pin = file.GetRecord(n);
    try {
      TTableRestructurer::InsertKeys(index, slots | deleted_slots, pin.Data(), n, key.data());
      // Counted only once the keys are in, so a record refused for its key is not in the live
      // count.
      index.IncrementRecordCount();
      ++live;
    } catch (const EEngineError& error) {
      // Only a duplicate key is settled by deleting the record; any other error ends the repair.
      if (error.Code() != kErrDuplicateKey) throw;
      note_(Name(file.FileName()) + ": " + RecordLabel(file, pin.Data(), n) +
            ": its key is already in index " + session_.LastError().index +
            "; deleted (it is in the backup)");
      // Let go first, because MakeDeleted takes its own pin on the same record.
      pin.Release();
      MakeDeleted(file, n);
    }
  }
  uint32_t deleted = 0;
  // Runs after the live pass, so it also covers the records just deleted there. Without a primary
  // key deleted_slots is empty and only the count matters.
  for (uint32_t n = 1; n <= states_.size(); ++n) {
    if (states_[n - 1] != kDeleted) continue;
    ++deleted;
    TRecordCache::TPin pin = file.GetRecord(n);
    TTableRestructurer::InsertKeys(index, deleted_slots, pin.Data(), n, key.data());
  }
  const size_t rebuilt = slots.count() + deleted_slots.count();
  note_(Name(index.FileName()) + ": " + std::to_string(rebuilt) + (rebuilt == 1 ? " index" : " indexes") +
        " rebuilt from " + std::to_string(live) + " live and " + std::to_string(deleted) +
        " deleted records");
}

// Gathers the memos of all live records in one TBlobCheck, so blocks claimed by two records come
// to light, then nulls the fields whose chains are bad. Deleted records are skipped, which leaves
// their blocks to be freed.
void TTableRepair::DropBadChains(TDataFile& file) {
  TBlobFile* blob = file.BlobFile();
  if (blob == nullptr) return;
  TBlobCheck check(*blob, Name(blob->FileName()));
  for (uint32_t n = 1; n <= states_.size(); ++n) {
    if (states_[n - 1] != kLive) continue;
    TRecordCache::TPin pin = file.GetRecord(n);
    const std::string label = RecordLabel(file, pin.Data(), n);
    for (size_t f = 0; f < file.FieldDefs().size(); ++f) {
      const TFieldDef& def = file.FieldDefs()[f];
      if (!def.IsBlob() || IsNull(def, pin.Data())) continue;
      // The label, such as "record 1 (ID 2) Content", is also the key by which the finding for a
      // dropped memo is looked up below.
      check.AddChain({n, f, static_cast<uint32_t>(GetBlobOffset(def, pin.Data())), label + " " + def.name});
    }
  }
  check.Finish();
  for (const TMemoRef& memo : check.BadChains()) {
    std::string why;
    for (const TCheckFinding& finding : check.Findings()) {
      if (finding.where == memo.label) {
        why = finding.what;
        break;
      }
    }
    TRecordCache::TPin pin = file.GetRecord(memo.record);
    SetNull(file.FieldDefs()[memo.field], pin.Data());
    pin.MarkModified();
    note_(Name(blob->FileName()) + ": " + memo.label + ": memo dropped (" + why + ")");
  }
  // Blocks of the dropped memos are not in this set unless a sound chain holds them too, so they
  // become free.
  const std::set<uint32_t> sound = check.SoundChainBlocks();
  RebuildFreeBlocks(file, {sound.begin(), sound.end()});
}

// Frees every block below the end that is not in sound_blocks, without following the old free
// chain, which may loop or name used blocks. The steps meet the end exactly because FixBlobHeader
// only lets an end on a block boundary pass.
void TTableRepair::RebuildFreeBlocks(TDataFile& file, const std::vector<uint32_t>& sound_blocks) {
  TBlobFile& blob = *file.BlobFile();
  const std::set<uint32_t> sound(sound_blocks.begin(), sound_blocks.end());
  const uint32_t size = blob.BlockSize();
  const uint32_t end = blob.EndOfBlocks();
  std::vector<uint32_t> free;
  for (uint32_t offset = kBlobHeaderSize; offset < end; offset += size) {
    if (!sound.contains(offset)) free.push_back(offset);
  }
  // Lowest block first; a freed block keeps everything but its next link.
  std::vector<uint8_t> stored(size);
  TBlock block(blob.DataSize());
  for (size_t i = 0; i < free.size(); ++i) {
    // Cleared each time, so a read that came back short could not carry the previous block's bytes
    // into this one.
    std::fill(stored.begin(), stored.end(), 0);
    blob.ReadAt(free[i], stored.data(), stored.size(), true);
    block.Decode(stored.data(), blob.Encrypted());
    // Each free block names the next higher one and the last holds 0, which ends the chain.
    block.next_block = i + 1 < free.size() ? free[i + 1] : 0;
    block.Encode(stored.data(), blob.Encrypted());
    blob.WriteAt(free[i], stored.data(), stored.size());
  }
  if (blob.Size() > end) {
    blob.Seek(end, TSeekOrigin::Beginning);
    blob.Write(nullptr, 0);
  }
  uint8_t header[kBlobHeaderSize];
  blob.ReadAt(0, header, sizeof header);
  if (blob.Encrypted()) Scramble(header, sizeof header, kDataSeeds);
  base::PutLE32(header + kBlobCounterOffset, base::GetLE32(header + kBlobCounterOffset) + 1);
  base::PutLE32(header + kBlobFirstFreeOffset, free.empty() ? 0 : free.front());
  if (blob.Encrypted()) Scramble(header, sizeof header, kDataSeeds);
  blob.WriteAt(0, header, sizeof header);
  // The header and links were written directly to the file, so the blob object has to take them in
  // again before it is used further.
  blob.ReloadHeaderAndDropBlocks();
  note_(Name(blob.FileName()) + ": free block chain rebuilt with " + Plural(free.size(), "block"));
}

// Links the deleted records in ascending order, the last one holding 0. With 2, 5 and 9 deleted,
// the header names 2, record 2 names 5, record 5 names 9 and record 9 holds 0. It must follow
// RebuildIndexes, or records deleted there would be left out of the chain.
void TTableRepair::RebuildFreeChain(TDataFile& file) {
  std::vector<uint32_t> deleted;
  for (uint32_t n = 1; n <= states_.size(); ++n) {
    if (states_[n - 1] == kDeleted) deleted.push_back(n);
  }
  for (size_t i = 0; i < deleted.size(); ++i) {
    TRecordCache::TPin pin = file.GetRecord(deleted[i]);
    base::PutLE32(pin.Data() + kLinkOffset, i + 1 < deleted.size() ? deleted[i + 1] : 0);
    pin.MarkModified();
  }
  file.MutableHeader().SetFirstFreeRecord(deleted.empty() ? 0 : deleted.front());
  note_(Name(file.FileName()) + ": free record chain rebuilt with " + Plural(deleted.size(), "record"));
}

}  // namespace kestrel::engine
