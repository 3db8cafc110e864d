// TDataFile: the data file of a table (".DAT") and the object that owns the
// table's index and blob files while it is open.
//
// The data file (all integers little-endian):
//
//   OFFSET                      SIZE                          MEANING
//   0                           127                           header (TDataHeader)
//   127                         768 * field count             field definitions, field 1 first
//   127 + 768 * field count     record length * (next - 1)    records, physical record 1 first
//
// The file has no trailer: its size is exactly the end of the last record.
// Physical record n starts at 127 + 768 * field count + (n - 1) * record
// length. A record is a 9-byte header (state, own or next-free number, unique
// id) and the stored fields, each an indicator byte and its value bytes (see
// field_value.h); records are scrambled one by one when encrypted.
//
// Life: created closed; the settings (file name, exclusive, read-only,
// in-memory, strict change detection, force buffer flush, lock retry count,
// lock wait time) change only while closed (10031). Open validates in this
// order and closes again when any step fails:
//   1. open the file, read the header                              (8961 when short)
//   2. format version 3, else 12035; the locale of a non-zero language id, else 15878
//   3. encrypted: the password in the session's list, asking the password
//      request while it is missing; a refusal fails with 10498
//   4. read the definitions; walk them with a running offset from 9       (8961)
//   5. the locale's collation table; the record cache
//   6. open the index file and, when blob fields exist, the blob file
//   7. under read access: the file size holds whole records up to next record number (8961)
// Every post in shared mode goes through the table's rollback journal
// (rollback_journal.h), which step 7 and the protocols consult before the
// files are read. Close flushes in exclusive writable mode (each header only when changed),
// releases every lock, closes the blob, index and data files.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/access_protocol.h"
#include "engine/access/file_handler.h"
#include "engine/blob/blob_file.h"
#include "engine/blob/blob_file_host.h"
#include "engine/data/record_cache.h"
#include "engine/format/data_header.h"
#include "engine/format/field_def.h"
#include "engine/format/table_locale.h"
#include "engine/index/index_file.h"

namespace kestrel::engine {

class TDataFile : public TFileHandler, public TBlobFileHost, private TProtocolFiles {
 public:
  // Answers whether the user supplied a password (added to the session's list).
  using TPasswordRequest = std::function<bool()>;

  explicit TDataFile(TFileSession& session);
  ~TDataFile() override;

  void SetStrictChangeDetection(bool on);
  void SetForceBufferFlush(bool on);
  void SetLockRetryCount(int count);
  void SetLockWaitTime(uint32_t milliseconds);
  bool StrictChangeDetection() const override { return strict_change_detection_; }
  bool ForceBufferFlush() const { return force_buffer_flush_; }
  int LockRetryCount() const { return lock_retry_count_; }
  uint32_t LockWaitTime() const { return lock_wait_time_; }
  // During a restructure the field-number check of the open is skipped.
  void SetRestructureMode(bool on) { restructure_mode_ = on; }
  bool RestructureMode() const { return restructure_mode_; }
  // Asked before the session's OnPassword when set.
  void SetPasswordRequest(TPasswordRequest request) { password_request_ = std::move(request); }
  // The cursor that keeps its position across a change check; may be null.
  void SetPositionListener(TPositionListener* listener) { protocol_.SetPositionListener(listener); }

  void Open();
  void Close();
  // Removes every record (data_file_empty.cpp): 10253 unless exclusive,
  // 11013 when read-only; cuts the data file after the definitions, resets
  // the header's counters, drops the cached records, empties the index file
  // and the blob file. No cursor may stand on the table's pages.
  void Empty();

  const TDataHeader& Header() const { return header_; }
  TDataHeader& MutableHeader() { return header_; }
  // 127 bytes at 0; 8961 when short or not decodable. Clears the unsaved flag.
  void ReadHeader();
  // When changed or forced: counter + 1, the time, the bytes, flag cleared.
  void WriteHeader(bool force);
  // The definitions as in the file, and the working copy the records use.
  const std::vector<TFieldDef>& FileFieldDefs() const { return file_defs_; }
  const std::vector<TFieldDef>& FieldDefs() const { return working_defs_; }
  // New definitions (create, restructure): both copies.
  void SetFieldDefs(std::vector<TFieldDef> defs);
  // 768 * field count bytes at 127 (8961 when short or not decodable).
  void ReadFieldDefs();
  void WriteFieldDefs();
  // The create and restructure checks; raises 9492, 9498, 10038, 10000,
  // 10006 or 9477 with the field concerned and leaves `defs` unchanged, else
  // completes them (see CheckFieldDefs in field_def_check.h).
  void CheckFieldDefs(std::vector<TFieldDef>& defs, uint32_t blob_block_size) const;

  TIndexFile& IndexFile() { return index_; }
  // The blob file while open; null when the table has no blob fields.
  TBlobFile* BlobFile() { return BlobHandler() ? blob_.get() : nullptr; }
  const std::array<uint8_t, 256>& CollationTable() const { return locale_.CollationTable(); }
  const TLiteralFormat& LiteralFormats() const { return locale_.Formats(); }

  // The protocols (see access_protocol.h); guards: TReadAccess, TWriteAccess.
  TAccessProtocol& Protocol() { return protocol_; }
  // n = 0 locks the current record (10258 when there is none). Returns
  // whether the change check found the table changed.
  bool LockRecord(uint32_t n);
  void UnlockRecord(uint32_t n);
  bool ChangeCheck() { return protocol_.ChangeCheck(); }
  // Brings this handle's caches up to `own`'s last post, for a handle of
  // this process (the Locate clone) that was current when that post began
  // while `own` holds read access, no other writer having written since
  // (its counters are the post's). Takes the three headers from the bytes
  // the post wrote and forgets the cached records, pages and blocks it wrote,
  // keeping the rest; the next read access then finds the counters equal.
  // False, with nothing to undo, when the conditions do not hold; when taking
  // the writes in fails half-way, the next change check reloads everything.
  bool FollowOwnPost(TDataFile& own);
  // The update counter as the data file holds it now: one 4-byte read, no
  // lock (8961 when it cannot be read). Every change a process writes back
  // raises it, so a changed value tells a view that someone posted.
  uint32_t UpdateCounterOnDisk();
  // After a change in shared mode: blob blocks and header, records, index
  // pages, data header, index header, in that order (see data_file.cpp).
  void FlushAll(bool force_headers, bool force_index_header);
  // Ends the read access an uncached read took for the cursor operation.
  void EndCursorOperation();

  // TBlobFileHost.
  bool PrepareUncachedRead() override;
  bool PostedSinceReadAhead() override { return PostedSincePrefetch(); }

  // ---- Records (data_file_records.cpp) ----------------------------------
  //
  // Record operations, each under write access with its record lock:
  //   InsertRecord  read-only 11013; write access; slot (free chain with a
  //                 primary key, else append: 9479 at the limits) and its
  //                 lock; validity checks 9732/9730/9731; unique id into
  //                 bytes 5..8; every key checked (9729), then inserted;
  //                 slot taken, "Sys Deleted" entry; slot filled, live count
  //                 + 1; open blobs written; current record; flush-all.
  //   UpdateRecord  read-only 11013; write access; validity checks; the
  //                 current record's unique id kept; every key that differs
  //                 checked, then replaced; open blobs written; the record
  //                 replaced; flush-all; the lock released when asked.
  //   DeleteRecord  read-only 11013; write access; record lock; every key
  //                 deleted, "Sys Deleted" entry to state 1, live count - 1;
  //                 every blob chain freed; the slot put on the free chain;
  //                 flush-all.
  // Flush-all runs only in shared mode, with forced header writes. Nothing
  // has changed when 11013, 9479, 9729, 9730, 9731 or 9732 are raised; any
  // failure leaves write access and gives up the record lock the operation
  // took, and in shared mode gives an insert or update its buffer and open
  // blobs back as they were, so that the same buffer can be posted again. Repositioning
  // the cursor afterwards is the caller's job.
  // In shared mode a failed operation leaves nothing of itself to be written
  // later: the next change check reloads every header and drops every
  // cached record, page and block. The files stay as before: the writes
  // were held back for the rollback journal, or its commit put the old bytes
  // back. Only without a journal (one the user may not create beside the
  // table) may a flush-all that failed leave part of the change in the
  // files; every further operation then fails with 8961 until the table is
  // closed.

  // Record length + computed area length.
  size_t RecordBufferLength() const { return records_.BufferLength(); }
  // The record with physical number n, pinned. Empty when n is 0, or when the
  // change check run before reading an uncached record found the table
  // changed (the caller starts its operation over). n == next record number
  // appends a new zeroed buffer (9479 at the limits); n above it fails with
  // 8710. An uncached record is read with up to `read_ahead` neighbours in
  // `direction` in one read.
  TRecordCache::TPin GetRecord(uint32_t n, TReadDirection direction = TReadDirection::Forward,
                               uint32_t read_ahead = 1);
  // Whether record n is cached.
  bool RecordCached(uint32_t n) const { return records_.Find(n) != nullptr; }
  // Reads the uncached ones of `numbers` (sorted and made unique here) into
  // free buffers, each run of consecutive numbers with one read; stops when
  // no buffer is free without a write-back. Only under the read access of
  // the read that just missed, so the records read belong to the state that
  // its change check confirmed. The first use of such a record looks at the
  // data file's update counter first (see GetRecord).
  void PrefetchRecords(std::vector<uint32_t>& numbers);
  // Caches `record` (a buffer as another handle of this process read it) as
  // record n, when this handle holds read access (so both saw the state its
  // change check confirmed), n is not cached and a buffer is free without a
  // write-back. Saves reading the record a second time.
  void AdoptRecord(uint32_t n, const uint8_t* record);
  // Reads the memo chains of `record` (as stored) ahead while this handle
  // holds read access (see TBlobFile::ReadAheadChains): reading them right
  // after, outside it, then costs a look at the update counter instead of a
  // read access of its own.
  void ReadAheadBlobs(const uint8_t* record);
  static bool IsLive(const uint8_t* record) { return record[0] == 0; }
  // Zero-fills `buffer` (RecordBufferLength bytes) and applies the defaults.
  // A default that is no literal of its field's type fails with 10006; a
  // boolean one other than TRUE or FALSE with EConvertError.
  void InitRecordBuffer(uint8_t* buffer) const;
  // Get field: false when null; otherwise copies the stored value bytes into
  // `value` (stored length bytes). A blob holding the marker of an open blob
  // is present when that blob holds more than 0 bytes.
  bool GetField(const TFieldDef& field, const uint8_t* record, uint8_t* value) const;
  // Set field: `value` null = no value (nulls the field; an auto-increment
  // field is left alone). Strings are cut to size without trailing blanks
  // and null when empty; booleans of 2 and more are stored as 1; an
  // auto-increment value goes to offset 5; a blob is present when its offset
  // is not 0 or its open blob holds more than 0 bytes.
  void SetField(const TFieldDef& field, uint8_t* record, const uint8_t* value) const;
  // The cursor's current record (physical number, 0 = none).
  uint32_t CurrentRecord() const { return current_record_; }
  void SetCurrentRecord(uint32_t n) { current_record_ = n; }
  // `buffer` receives the record as stored (unique id, blob offsets). The
  // new record becomes current.
  void InsertRecord(uint8_t* buffer);
  // Replaces the current record (8710 when there is none or it was deleted);
  // `buffer` receives the record as stored.
  void UpdateRecord(uint8_t* buffer, bool release_lock);
  // Deletes the current record (8710 when there is none or it was deleted);
  // afterwards there is no current record. Open blobs are released first.
  // `keyless` names indexes that hold no key of the record (a restructure
  // deleting a record that could not enter a rebuilt index).
  void DeleteRecord(const std::bitset<kIndexSlotCount>& keyless = {});
  // Last unique id + 1, wrapping after 2147483647 to 1.
  uint32_t NextUniqueId();
  // Whether the table has a primary key: only then are deleted slots reused
  // and the "Sys Deleted" index kept.
  bool HasPrimaryKey() const;
  // The validity checks alone (9732, 9730, 9731 in field-number order).
  void CheckValidity(const uint8_t* record) const;
  // Writes back the modified cached records, each run of consecutive numbers
  // with one write; the pinned ones too when `include_pinned`.
  void WriteBackRecords(bool include_pinned);

 protected:
  std::string NameRule(const std::string& name) const override;

 private:
  // TProtocolFiles.
  TFileHandler& DataHandler() override { return *this; }
  TFileHandler& IndexHandler() override { return index_; }
  bool IndexCounterChanged() override { return index_.ReadUpdateCounter() != index_.UpdateCounter(); }
  void ReloadIndexHeader() override { index_.ReloadHeader(); }
  void DropCachedPages() override { index_.DropCachedPages(); }
  TFileHandler* BlobHandler() override;
  bool DataCounterChanged() override;
  void ReloadDataHeader() override;
  void DropCachedRecords() override;
  bool BlobCounterChanged() override;
  void ReloadBlobHeader() override;
  std::optional<TCounters> CachedCounters() override;
  TRollbackJournal* Journal() override { return &journal_; }

  void RefuseWhenOpen() const;
  void RequirePassword();
  void ValidateLayout() const;
  void ValidateFileSize();
  // An exclusive open rolls back a post left in the journal itself: the
  // protocols, which otherwise do, are off.
  void RollBackWhenExclusive();
  void CloseFiles();

  // The blob-file connection points: the only places that touch the blob file.
  void OpenBlobFile();
  void CloseBlobFile();
  void WriteBackBlobFile(bool force_header);
  // Records.
  void ConfigureRecords();
  // Whether any field has a default, and any a required flag or bound.
  void NoteFieldChecks();
  TRecordCache::TPin ReadRecords(uint32_t n, TReadDirection direction, uint32_t read_ahead);
  // Fills `into` (a buffer) from stored record n.
  void LoadRecord(const uint8_t* stored, uint32_t n, uint8_t* into) const;
  // A prefetched record's first use: whether another user posted since.
  bool PostedSincePrefetch();
  TRecordCache::TPin TakeRecordSlot();
  void CheckAppendLimits(uint32_t n) const;
  TRecordCache::TPin FreeSlot(uint32_t n);
  TRecordCache::TPin CurrentForChange();
  void RequireSysDeleted(bool primary) const;
  // The key buffers of the indexes a record is kept in.
  uint8_t* OldKey(int slot) { return old_keys_.data() + size_t{kMaxKeyLength} * slot; }
  uint8_t* NewKey(int slot) { return new_keys_.data() + size_t{kMaxKeyLength} * slot; }
  void BuildKeys(const uint8_t* record, bool primary, bool old);
  // Whether a new key of index `slot` needs its uniqueness checked.
  bool MayCollide(int slot) const;
  // Adds the new keys of record n to every index (the primary one when
  // `primary`); a duplicate leaves every index as it was.
  void InsertKeys(bool primary, uint32_t n);
  void WriteBlobs(uint8_t* record, uint32_t n);
  void FreeBlobs(uint8_t* record, uint32_t n);
  [[noreturn]] void FailField(int code, const TFieldDef& field) const;

  TDataHeader header_;
  std::vector<TFieldDef> file_defs_;
  std::vector<TFieldDef> working_defs_;
  TIndexFile index_;
  // The blob file while the table has blob fields.
  std::unique_ptr<TBlobFile> blob_;
  TTableLocale locale_;
  TRollbackJournal journal_;
  TAccessProtocol protocol_;
  TPasswordRequest password_request_;
  TRecordCache records_{*this};
  // Physical number of the cursor's current record, 0 = none.
  uint32_t current_record_ = 0;
  bool has_defaults_ = false;
  bool has_validity_checks_ = false;
  // Position of every byte value in the locale's collation.
  std::array<uint8_t, 256> collation_rank_{};
  // Reused buffers: runs read and written, key pairs of every slot, a record
  // copy and the bound of a validity check.
  std::vector<uint8_t> run_;
  std::vector<TRecordCache::TEntry*> modified_;
  std::vector<TRecordCache::TPin> run_slots_;
  std::vector<uint8_t> old_keys_;
  std::vector<uint8_t> new_keys_;
  std::vector<uint8_t> copy_;
  // The caller's buffer and open blobs before an insert or update (see
  // TRetryablePost in data_file_records.cpp).
  std::vector<uint8_t> unposted_;
  std::array<TBlobFile::TOpenBlobState, kMaxOpenBlobs> unposted_blobs_{};
  mutable std::vector<uint8_t> bound_;
  bool strict_change_detection_ = false;
  bool force_buffer_flush_ = false;
  int lock_retry_count_ = 15;
  uint32_t lock_wait_time_ = 100;
  bool restructure_mode_ = false;
  bool operation_read_access_ = false;
  // A flush-all in shared mode failed after it may have written part of a
  // change: the files may disagree with each other until checked, so no
  // further change is built on them before the table is closed.
  bool writes_cut_short_ = false;
};

}  // namespace kestrel::engine
