#include "engine/data/data_file.h"

#include <algorithm>
#include <exception>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "engine/errors/error_codes.h"
#include "engine/format/field_def_check.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

namespace {

constexpr size_t kCounterSize = 4;

}  // namespace

TDataFile::TDataFile(TFileSession& session)
    : TFileHandler(session), index_(session), journal_(session), protocol_(*this) {
  protocol_.SetLockRetryCount(lock_retry_count_);
  protocol_.SetLockWaitTime(lock_wait_time_);
}

TDataFile::~TDataFile() {
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report; Close() called by the owner does.
  }
}

std::string TDataFile::NameRule(const std::string& name) const { return TableFileName(name, kDataExtension); }

void TDataFile::RefuseWhenOpen() const {
  if (IsOpen()) Fail(kErrInUse);
}

void TDataFile::SetStrictChangeDetection(bool on) {
  RefuseWhenOpen();
  strict_change_detection_ = on;
  protocol_.SetStrictChangeDetection(on);
}

void TDataFile::SetForceBufferFlush(bool on) {
  RefuseWhenOpen();
  force_buffer_flush_ = on;
}

void TDataFile::SetLockRetryCount(int count) {
  RefuseWhenOpen();
  lock_retry_count_ = count;
  protocol_.SetLockRetryCount(count);
}

void TDataFile::SetLockWaitTime(uint32_t milliseconds) {
  RefuseWhenOpen();
  lock_wait_time_ = milliseconds;
  protocol_.SetLockWaitTime(milliseconds);
}

void TDataFile::Open() {
  RefuseWhenOpen();
  SetWriteThrough(force_buffer_flush_);
  TFileHandler::Open();
  try {
    ReadHeader();
    if (header_.FormatVersion() != kDataFormatVersion) Fail(kErrVersion);
    if (!locale_.Load(header_.LanguageId(), header_.SortId())) Fail(kErrLanguageDriver);
    if (header_.EncryptedByte() > 1) Fail(kErrHeaderCorrupt);
    if (header_.Encrypted()) RequirePassword();
    ReadFieldDefs();
    ValidateLayout();
    ConfigureRecords();
    index_.SetFileName(FileName());
    index_.SetInMemory(InMemory());
    index_.SetExclusive(Exclusive());
    index_.SetReadOnly(ReadOnly());
    index_.SetWriteThrough(force_buffer_flush_);
    index_.SetEncrypted(header_.Encrypted());
    index_.SetTable(&working_defs_, header_.LanguageId(), &locale_.CollationTable());
    // Pages read under this cursor's own write access need no check: nobody
    // else can have changed them.
    index_.SetChangeCheck([this] { return !protocol_.WriteHeld() && PrepareUncachedRead(); });
    index_.OpenFile();
    OpenBlobFile();
    journal_.Open(FileName(), InMemory(), ReadOnly(), force_buffer_flush_);
    if (protocol_.Shared() && !ReadOnly()) journal_.Watch(TJournalFiles{{this, &index_, BlobHandler()}});
    RollBackWhenExclusive();
    ValidateFileSize();
  } catch (...) {
    CloseFiles();
    throw;
  }
}

void TDataFile::RequirePassword() {
  while (!Session().Passwords().Contains(header_.Password())) {
    bool go_on = false;
    if (password_request_) {
      go_on = password_request_();
    } else if (Session().OnPassword) {
      Session().OnPassword(go_on);
    }
    if (!go_on) Fail(kErrPasswordRequired);
  }
}

void TDataFile::ValidateLayout() const {
  const size_t count = file_defs_.size();
  uint32_t running = kRecordHeaderSize;
  uint16_t blob_fields = 0;
  for (size_t i = 0; i < count; ++i) {
    const TFieldDef& def = file_defs_[i];
    // A stored length that does not fit the type would let a value reach past its room.
    if (StoredLengthFor(def.type, def.size) != def.stored_length) Fail(kErrHeaderCorrupt);
    if (!restructure_mode_ && def.number != i + 1) Fail(kErrHeaderCorrupt);
    if (def.computed) {
      if (def.offset != 0) Fail(kErrHeaderCorrupt);
    } else if (def.IsAutoIncrement()) {
      if (def.offset != kAutoIncrementOffset) Fail(kErrHeaderCorrupt);
    } else {
      if (def.offset != running) Fail(kErrHeaderCorrupt);
      running += def.stored_length + 1u;
    }
    if (def.IsBlob()) ++blob_fields;
  }
  if (running != header_.RecordLength() || blob_fields != header_.BlobFieldCount()) Fail(kErrHeaderCorrupt);
  if (blob_fields > 0 &&
      (header_.BlobBlockSize() < kMinBlobBlockSize || header_.BlobBlockSize() > kMaxBlobBlockSize)) {
    Fail(kErrHeaderCorrupt);
  }
}

void TDataFile::ValidateFileSize() {
  TReadAccess read(protocol_);
  const uint64_t size = static_cast<uint64_t>(Size());
  const uint64_t start = kDataHeaderSize + uint64_t{kFieldDefSize} * header_.FieldCount();
  const uint64_t record_length = header_.RecordLength();
  // An empty table is exactly the header and the definitions, with next record number 1.
  if (size < start || (size - start) % record_length != 0 ||
      (size - start) / record_length + 1 != header_.NextRecordNumber()) {
    Fail(kErrHeaderCorrupt);
  }
  read.End();
}

void TDataFile::RollBackWhenExclusive() {
  if (protocol_.Shared() || ReadOnly() || !journal_.HoldsPost()) return;
  journal_.RollBack(TJournalFiles{{this, &index_, BlobHandler()}});
  ReadHeader();
  index_.ReloadHeader();
  if (BlobHandler() != nullptr) blob_->ReloadHeaderAndDropBlocks();
}

void TDataFile::Close() {
  if (!IsOpen()) return;
  std::exception_ptr error;
  if (Exclusive() && !ReadOnly()) {
    try {
      FlushAll(false, false);
    } catch (...) {
      error = std::current_exception();
    }
  }
  CloseFiles();
  if (error) std::rethrow_exception(error);
}

void TDataFile::CloseFiles() {
  protocol_.ReleaseAll();
  operation_read_access_ = false;
  writes_cut_short_ = false;
  journal_.Close();
  CloseBlobFile();
  index_.CloseFile();
  DropCachedRecords();
  current_record_ = 0;
  if (IsOpen()) TFileHandler::Close();
}

void TDataFile::ReadHeader() {
  uint8_t bytes[kDataHeaderSize];
  if (ReadAt(0, bytes, sizeof bytes, true) != sizeof bytes) Fail(kErrHeaderCorrupt);
  if (!header_.Decode(bytes)) Fail(kErrHeaderCorrupt);
}

void TDataFile::WriteHeader(bool force) {
  if (!header_.Changed() && !force) return;
  // The stamped copy replaces the header only once the bytes are written.
  TDataHeader written = header_;
  written.StampWrite(HeaderWriteTime(Session().Disk().LocalTime()));
  uint8_t bytes[kDataHeaderSize];
  written.Encode(bytes);
  WriteAt(0, bytes, sizeof bytes);
  written.ClearChanged();
  header_ = written;
}

void TDataFile::SetFieldDefs(std::vector<TFieldDef> defs) {
  file_defs_ = std::move(defs);
  working_defs_ = file_defs_;
  NoteFieldChecks();
}

void TDataFile::ReadFieldDefs() {
  const size_t count = header_.FieldCount();
  if (count == 0 || count > kMaxFieldCount) Fail(kErrHeaderCorrupt);
  std::vector<uint8_t> block(count * kFieldDefSize);
  if (ReadAt(kDataHeaderSize, block.data(), block.size(), true) != block.size()) Fail(kErrHeaderCorrupt);
  std::vector<TFieldDef> defs;
  if (!DecodeFieldDefs(block.data(), count, header_.Encrypted(), &defs)) Fail(kErrHeaderCorrupt);
  SetFieldDefs(std::move(defs));
}

void TDataFile::WriteFieldDefs() {
  const std::vector<uint8_t> block = EncodeFieldDefs(file_defs_, header_.Encrypted());
  WriteAt(kDataHeaderSize, block.data(), block.size());
}

void TDataFile::CheckFieldDefs(std::vector<TFieldDef>& defs, uint32_t blob_block_size) const {
  const TFieldCheckResult result = engine::CheckFieldDefs(defs, blob_block_size, locale_.Formats());
  if (result.code == 0) return;
  TErrorContext context;
  context.file = FileName();
  context.field = result.field;
  Session().Raise(result.code, context);
}

bool TDataFile::LockRecord(uint32_t n) {
  if (!protocol_.Shared()) return false;
  if (n == 0) n = current_record_;
  if (n == 0) Fail(kErrRecordLocked);
  return protocol_.LockRecord(n);
}

void TDataFile::UnlockRecord(uint32_t n) { protocol_.UnlockRecord(n == 0 ? current_record_ : n); }

// The writes of one flush, in this order, so that a process killed between
// two of them leaves the least to repair:
//
// | step | writes                      | why here                                          |
// |------|-----------------------------|---------------------------------------------------|
// | 1    | blob blocks, blob header    | a new memo is whole before any record names it     |
// | 2    | records                     | the values the keys and counters are built from    |
// | 3    | index pages                 | keys of records already written                    |
// | 4    | data header                 | next record number, free chain: after the records  |
// | 5    | index header                | roots and live count last: the old tree stays whole |
//
// A kill before step 2 leaves at most blocks no record names; before step 4
// a record past the recorded end or keys to check. The update counters in
// the headers change last, so another user notices the post once it is
// complete.
void TDataFile::FlushAll(bool force_headers, bool force_index_header) {
  try {
    WriteBackBlobFile(force_headers);
    // Each operation completes its buffers before flushing, so the pinned
    // current record is written too rather than waiting for its unpinning.
    WriteBackRecords(true);
    index_.WriteBackPages();
    WriteHeader(force_headers);
    index_.WriteHeader(force_index_header);
  } catch (...) {
    // Writes held back for the journal never reach the files.
    writes_cut_short_ = protocol_.Shared() && !HasPendingWrites();
    throw;
  }
}

bool TDataFile::FollowOwnPost(TDataFile& own) {
  const std::optional<TAccessProtocol::TOwnPost>& post = own.protocol_.LastOwnPost();
  const TRollbackJournal& journal = own.journal_;
  const std::array<TCommittedWrites, 3>* writes = journal.CommittedPost();
  if (!post || writes == nullptr || !own.protocol_.ReadHeld() || !protocol_.Shared() ||
      protocol_.ReadHeld() || protocol_.WriteHeld() || !protocol_.CountersAlone() ||
      (BlobHandler() == nullptr) != (own.BlobHandler() == nullptr)) {
    return false;
  }
  if (CachedCounters() != post->before || own.CachedCounters() != post->after) return false;
  const TCommittedWrites& data = (*writes)[0];
  if (data.head.size() < kDataHeaderSize) return false;
  TDataHeader header;
  if (!header.Decode(data.head.data()) || header.FieldCount() != header_.FieldCount() ||
      header.RecordLength() != header_.RecordLength()) {
    return false;
  }

  TPositionListener* listener = protocol_.PositionListener();
  bool all = true;
  try {
    if (listener != nullptr) listener->RememberPosition();
    header_ = header;
    all = index_.FollowWrites((*writes)[1]);
    if (BlobHandler() != nullptr) all = blob_->FollowWrites((*writes)[2]) && all;
    const int64_t start = int64_t{kDataHeaderSize} + int64_t{kFieldDefSize} * header_.FieldCount();
    const int64_t length = header_.RecordLength();
    for (const auto& [offset, written] : data.ranges) {
      const int64_t end = offset + written;
      if (end <= start) continue;
      const int64_t first = (std::max(offset, start) - start) / length + 1;
      const int64_t last = (end - 1 - start) / length + 1;
      for (int64_t n = first; n <= last; ++n) all = records_.Forget(static_cast<uint32_t>(n)) && all;
    }
    journal_.ForgetKnownBytes();
    if (listener != nullptr) listener->RestorePosition();
  } catch (...) {
    protocol_.MarkStale();
    throw;
  }
  if (!all) protocol_.MarkStale();
  return all;
}

bool TDataFile::PrepareUncachedRead() {
  if (!protocol_.Shared()) return false;
  if (strict_change_detection_) return protocol_.ChangeCheck();
  bool changed = false;
  if (protocol_.BeginRead(&changed)) operation_read_access_ = true;
  return changed;
}

void TDataFile::EndCursorOperation() {
  if (!operation_read_access_) return;
  operation_read_access_ = false;
  protocol_.EndRead();
}

uint32_t TDataFile::UpdateCounterOnDisk() {
  uint8_t bytes[kCounterSize];
  if (ReadHead(kHeaderUpdateCounter, bytes, sizeof bytes) != sizeof bytes) Fail(kErrHeaderAccess);
  return base::GetLE32(bytes);
}

bool TDataFile::DataCounterChanged() { return UpdateCounterOnDisk() != header_.UpdateCounter(); }

void TDataFile::ReloadDataHeader() {
  const uint16_t field_count = header_.FieldCount();
  const uint16_t record_length = header_.RecordLength();
  ReadHeader();
  // Another user may change counters and the free chain, never the structure
  // of a table that is open shared.
  if (header_.FieldCount() != field_count || header_.RecordLength() != record_length) Fail(kErrHeaderCorrupt);
}

void TDataFile::DropCachedRecords() { records_.DropAll(); }

// ---- Blob-file connection points ------------------------------------------

TFileHandler* TDataFile::BlobHandler() { return blob_ && blob_->IsOpen() ? blob_.get() : nullptr; }

void TDataFile::OpenBlobFile() {
  if (header_.BlobFieldCount() == 0) return;
  blob_ = std::make_unique<TBlobFile>(Session(), *this);
  blob_->SetFileName(TableFileName(FileName(), kBlobExtension));
  blob_->SetInMemory(InMemory());
  blob_->SetExclusive(Exclusive());
  blob_->SetReadOnly(ReadOnly());
  blob_->SetWriteThrough(force_buffer_flush_);
  blob_->Configure(header_.BlobBlockSize(), header_.Encrypted());
  blob_->OpenBlobFile();
}

void TDataFile::CloseBlobFile() {
  if (blob_ && blob_->IsOpen()) blob_->CloseBlobFile();
  blob_.reset();
}

bool TDataFile::BlobCounterChanged() { return blob_->ReadUpdateCounter() != blob_->CachedUpdateCounter(); }

void TDataFile::ReloadBlobHeader() { blob_->ReloadHeaderAndDropBlocks(); }

std::optional<TProtocolFiles::TCounters> TDataFile::CachedCounters() {
  TCounters counters;
  counters.index = index_.UpdateCounter();
  counters.data = header_.UpdateCounter();
  if (BlobHandler() != nullptr) counters.blob = blob_->CachedUpdateCounter();
  return counters;
}

void TDataFile::WriteBackBlobFile(bool force_header) {
  if (BlobHandler()) blob_->FlushAll(force_header);
}

}  // namespace kestrel::engine
