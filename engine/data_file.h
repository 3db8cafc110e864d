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
// Close flushes in exclusive writable mode (each header only when changed),
// releases every lock, closes the blob, index and data files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access_protocol.h"
#include "engine/blob_file.h"
#include "engine/blob_file_host.h"
#include "engine/data_header.h"
#include "engine/field_def.h"
#include "engine/file_handler.h"
#include "engine/index_file.h"
#include "engine/table_locale.h"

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
  void SetPasswordRequest(TPasswordRequest request) { password_request_ = std::move(request); }
  // The cursor that keeps its position across a change check; may be null.
  void SetPositionListener(TPositionListener* listener) { protocol_.SetPositionListener(listener); }

  void Open();
  void Close();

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
  // After a change in shared mode: records, data header, index pages and
  // header, blob blocks and header, in that order.
  void FlushAll(bool force_headers, bool force_index_header);
  // Ends the read access an uncached read took for the cursor operation.
  void EndCursorOperation();

  // TBlobFileHost.
  bool PrepareUncachedRead() override;

 protected:
  std::string NameRule(const std::string& name) const override;

 private:
  // TProtocolFiles.
  TFileHandler& DataHandler() override { return *this; }
  TIndexFile& IndexHandler() override { return index_; }
  TFileHandler* BlobHandler() override;
  bool DataCounterChanged() override;
  void ReloadDataHeader() override;
  void DropCachedRecords() override;
  bool BlobCounterChanged() override;
  void ReloadBlobHeader() override;

  void RefuseWhenOpen() const;
  void RequirePassword();
  void ValidateLayout() const;
  void ValidateFileSize();
  void CloseFiles();

  // The blob-file connection points: the only places that touch the blob file.
  void OpenBlobFile();
  void CloseBlobFile();
  void WriteBackBlobFile(bool force_header);
  // The record-cache connection point.
  void WriteBackRecords();

  TDataHeader header_;
  std::vector<TFieldDef> file_defs_;
  std::vector<TFieldDef> working_defs_;
  TIndexFile index_;
  // The blob file while the table has blob fields.
  std::unique_ptr<TBlobFile> blob_;
  TTableLocale locale_;
  TAccessProtocol protocol_;
  TPasswordRequest password_request_;
  // Physical number of the cursor's current record, 0 = none; kept by the record operations.
  uint32_t current_record_ = 0;
  bool strict_change_detection_ = false;
  bool force_buffer_flush_ = false;
  int lock_retry_count_ = 15;
  uint32_t lock_wait_time_ = 100;
  bool restructure_mode_ = false;
  bool operation_read_access_ = false;
};

}  // namespace kestrel::engine
