// The record operations of TDataFile: the record cache, slots and the free
// chain, unique ids, insert, update and delete with their keys and blobs,
// field access, defaults and validity checks.
//
// The free chain (only reused when the table has a primary key):
//   header first free record -> the last deleted record -> ... -> 0
// A deleted record has state 1 and the next deleted record's number in bytes
// 1..4; a live record has state 0 and its own number there. Slots are taken
// from the head, last deleted first; the file never shrinks.
#include <algorithm>
#include <cstring>
#include <exception>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/access/write_runs.h"
#include "engine/data/data_file.h"
#include "engine/data/record_defaults.h"
#include "engine/errors/convert_error.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/format/field_value.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

namespace {

// The largest physical record number is 99,999,999.
constexpr uint32_t kMaxRecordNumberBound = 100'000'000;
constexpr uint64_t kMaxRecordBytes = 2'000'000'000;
// One read of consecutive records carries at most this many bytes.
constexpr uint32_t kMaxRecordRunBytes = 32767;
constexpr uint32_t kMaxUniqueId = 2147483647;
constexpr uint8_t kStateLive = 0;
constexpr uint8_t kStateDeleted = 1;
constexpr size_t kRecordNumberOffset = 1;

uint32_t SuccessorUniqueId(uint32_t last) { return last >= kMaxUniqueId ? 1 : last + 1; }

// The record lock an operation takes, given up when the operation fails.
class TOperationLock {
 public:
  TOperationLock(TDataFile& file, uint32_t n) : file_(file), n_(n) {
    const bool held = file.Protocol().HoldsRecord(n);
    file.LockRecord(n);
    taken_ = !held && file.Protocol().HoldsRecord(n);
  }
  ~TOperationLock() {
    if (!taken_) return;
    try {
      file_.UnlockRecord(n_);
    } catch (const EEngineError&) {
      // The operation's own error is the one reported; closing releases the lock.
    }
  }
  TOperationLock(const TOperationLock&) = delete;
  TOperationLock& operator=(const TOperationLock&) = delete;
  void Unlock() {
    taken_ = false;
    file_.UnlockRecord(n_);
  }

 private:
  TDataFile& file_;
  uint32_t n_;
  bool taken_ = false;
};

// Marks the caches stale when the operation it guards ends by an exception,
// after the operation's own guards have given up its locks.
class TFailedChangeGuard {
 public:
  explicit TFailedChangeGuard(TAccessProtocol& protocol)
      : protocol_(protocol), exceptions_(std::uncaught_exceptions()) {}
  ~TFailedChangeGuard() {
    if (std::uncaught_exceptions() > exceptions_ && protocol_.Shared()) protocol_.MarkStale();
  }
  TFailedChangeGuard(const TFailedChangeGuard&) = delete;
  TFailedChangeGuard& operator=(const TFailedChangeGuard&) = delete;

 private:
  TAccessProtocol& protocol_;
  int exceptions_;
};

// Keeps the caller's record buffer and the open blobs as they were before an
// insert or update in shared mode and puts them back when it fails: its
// writes never reached the files (rollback_journal.h) and the caches are
// read again, so the same buffer can be posted again as it stands. Declared after TFailedChangeGuard and
// before the write access, so it restores once everything else is undone.
class TRetryablePost {
 public:
  TRetryablePost(bool shared, TBlobFile* blobs, uint8_t* buffer, std::vector<uint8_t>& saved_record,
                 std::array<TBlobFile::TOpenBlobState, kMaxOpenBlobs>& saved_blobs)
      : shared_(shared),
        blobs_(blobs),
        buffer_(buffer),
        saved_record_(saved_record),
        saved_blobs_(saved_blobs),
        exceptions_(std::uncaught_exceptions()) {
    if (!shared_) return;
    std::memcpy(saved_record_.data(), buffer_, saved_record_.size());
    if (blobs_ != nullptr) blobs_->SaveOpenBlobs(saved_blobs_);
  }
  ~TRetryablePost() {
    if (!shared_ || std::uncaught_exceptions() <= exceptions_) return;
    std::memcpy(buffer_, saved_record_.data(), saved_record_.size());
    if (blobs_ != nullptr) blobs_->RestoreOpenBlobs(saved_blobs_);
  }
  TRetryablePost(const TRetryablePost&) = delete;
  TRetryablePost& operator=(const TRetryablePost&) = delete;

 private:
  bool shared_;
  TBlobFile* blobs_;
  uint8_t* buffer_;
  std::vector<uint8_t>& saved_record_;
  std::array<TBlobFile::TOpenBlobState, kMaxOpenBlobs>& saved_blobs_;
  int exceptions_;
};

// The 9-byte record header of a record with `state` and unique id `id`.
void PutRecordHeader(uint8_t* record, uint8_t state, uint32_t number, uint32_t id) {
  record[kRecordStateOffset] = state;
  base::PutLE32(record + kRecordNumberOffset, number);
  base::PutLE32(record + kRecordUniqueIdOffset, id);
}

}  // namespace

// ---- The record cache ------------------------------------------------------

void TDataFile::ConfigureRecords() {
  records_.Configure(size_t{header_.RecordLength()} + header_.ComputedAreaLength());
  run_.assign(std::max<size_t>(kMaxRecordRunBytes, header_.RecordLength()), 0);
  run_slots_.reserve(kMaxRecordRunBytes / header_.RecordLength() + 1);
  old_keys_.assign(size_t{kMaxKeyLength} * kIndexSlotCount, 0);
  new_keys_.assign(size_t{kMaxKeyLength} * kIndexSlotCount, 0);
  copy_.assign(RecordBufferLength(), 0);
  unposted_.assign(RecordBufferLength(), 0);
  bound_.assign(RecordBufferLength(), 0);
  const std::array<uint8_t, 256>& collation = locale_.CollationTable();
  for (size_t i = 0; i < collation.size(); ++i) collation_rank_[collation[i]] = static_cast<uint8_t>(i);
  NoteFieldChecks();
}

void TDataFile::NoteFieldChecks() {
  has_defaults_ = false;
  has_validity_checks_ = false;
  for (const TFieldDef& def : working_defs_) {
    has_defaults_ = has_defaults_ || !def.default_value.empty();
    has_validity_checks_ =
        has_validity_checks_ || def.required || !def.minimum.empty() || !def.maximum.empty();
  }
}

void TDataFile::CheckAppendLimits(uint32_t n) const {
  if (uint64_t{n} + 1 > kMaxRecordNumberBound || uint64_t{n} * header_.RecordLength() > kMaxRecordBytes) {
    Fail(kErrFileFull);
  }
}

TRecordCache::TPin TDataFile::TakeRecordSlot() {
  TRecordCache::TPin slot = records_.TakeSlot();
  if (!slot) {
    WriteBackRecords(false);
    slot = records_.TakeSlot();
  }
  if (!slot) Fail(kErrRecordBuffers);
  return slot;
}

TRecordCache::TPin TDataFile::GetRecord(uint32_t n, TReadDirection direction, uint32_t read_ahead) {
  // An empty pin means "changed by another user, start over": record 0,
  // which a damaged key can name, must not look like that or the caller
  // would search again for ever.
  if (n == 0) Fail(kErrRecordNotFound);
  if (!IsOpen()) Fail(kErrFileHandle);
  const uint32_t next = header_.NextRecordNumber();
  if (n == next) {
    CheckAppendLimits(n);
    TRecordCache::TPin pin = TakeRecordSlot();
    std::memset(pin.Data(), 0, RecordBufferLength());
    records_.Place(pin, n);
    // The file grows with the header: the new buffer must reach it.
    pin.MarkModified();
    header_.SetNextRecordNumber(next + 1);
    return pin;
  }
  if (n > next) Fail(kErrRecordNotFound);
  if (TRecordCache::TEntry* cached = records_.Find(n)) {
    if (!cached->prefetched) return records_.Pin(*cached);
    cached->prefetched = false;
    if (!PostedSincePrefetch()) return records_.Pin(*cached);
    // The change check drops what was read ahead; the caller starts over.
    if (PrepareUncachedRead()) return {};
    if (TRecordCache::TEntry* again = records_.Find(n)) return records_.Pin(*again);
  }
  if (!strict_change_detection_ && PrepareUncachedRead()) return {};
  return ReadRecords(n, direction, read_ahead);
}

// Reads n and up to read_ahead - 1 neighbours with one read. The neighbours
// are cached only where a buffer is free without a write-back; a cached one
// is refreshed only when neither pinned nor modified.
TRecordCache::TPin TDataFile::ReadRecords(uint32_t n, TReadDirection direction, uint32_t read_ahead) {
  const uint32_t length = header_.RecordLength();
  const bool forward = direction == TReadDirection::Forward;
  const uint32_t room = forward ? header_.NextRecordNumber() - n : n;
  const uint32_t count =
      std::min({std::max(kMaxRecordRunBytes / length, 1u), room, std::max(read_ahead, 1u)});
  const uint32_t first = forward ? n : n - count + 1;

  TRecordCache::TPin wanted = TakeRecordSlot();
  run_slots_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = first + i;
    if (number == n || records_.Find(number) != nullptr) {
      run_slots_.emplace_back();
      continue;
    }
    TRecordCache::TPin slot = records_.TakeSlot();
    if (!slot) break;
    run_slots_.push_back(std::move(slot));
  }
  // A run cut short for want of buffers still has to reach n.
  const size_t records = forward ? run_slots_.size() : count;
  const uint32_t start = forward ? n : first;
  const int64_t offset =
      int64_t{kDataHeaderSize} + int64_t{kFieldDefSize} * header_.FieldCount() + int64_t{start - 1} * length;
  const size_t bytes = records * length;
  const size_t got = ReadAt(offset, run_.data(), bytes, true) / length;
  if (got <= n - start) Fail(kErrRead);

  for (size_t i = 0; i < got; ++i) {
    const uint32_t number = start + static_cast<uint32_t>(i);
    uint8_t* stored = run_.data() + i * length;
    TRecordCache::TPin* target = number == n ? &wanted : (i < run_slots_.size() ? &run_slots_[i] : nullptr);
    uint8_t* into = nullptr;
    if (target != nullptr && *target) {
      into = target->Data();
      records_.Place(*target, number);
    } else if (TRecordCache::TEntry* cached = records_.Find(number);
               cached != nullptr && cached->PinCount() == 0 && !cached->modified) {
      into = cached->bytes.data();
      cached->computed = false;
    }
    if (into == nullptr) continue;
    LoadRecord(stored, number, into);
  }
  run_slots_.clear();
  return wanted;
}

void TDataFile::LoadRecord(const uint8_t* stored, uint32_t n, uint8_t* into) const {
  const uint32_t length = header_.RecordLength();
  std::memcpy(into, stored, length);
  if (header_.Encrypted()) Scramble(into, length, kDataSeeds);
  std::memset(into + length, 0, RecordBufferLength() - length);
  if (IsLive(into)) base::PutLE32(into + kRecordNumberOffset, n);
}

bool TDataFile::PostedSincePrefetch() {
  // Every post in shared mode writes the data header with a new counter, so
  // one look at it tells whether the read-ahead records are still current.
  // Under read or write access the change check has already answered.
  if (!protocol_.Shared() || protocol_.ReadHeld() || protocol_.WriteHeld()) return false;
  return DataCounterChanged();
}

void TDataFile::AdoptRecord(uint32_t n, const uint8_t* record) {
  if (!protocol_.ReadHeld() || n == 0 || n >= header_.NextRecordNumber()) return;
  if (records_.Find(n) != nullptr) return;
  TRecordCache::TPin slot = records_.TakeSlot();
  if (!slot) return;
  records_.Place(slot, n);
  std::memcpy(slot.Data(), record, header_.RecordLength());
  std::memset(slot.Data() + header_.RecordLength(), 0, RecordBufferLength() - header_.RecordLength());
}

void TDataFile::ReadAheadBlobs(const uint8_t* record) {
  if (!protocol_.ReadHeld() || BlobHandler() == nullptr) return;
  std::vector<uint32_t> first_blocks;
  for (const TFieldDef& def : working_defs_) {
    if (def.IsBlob()) first_blocks.push_back(static_cast<uint32_t>(GetBlobOffset(def, record)));
  }
  blob_->ReadAheadChains(first_blocks);
}

void TDataFile::PrefetchRecords(std::vector<uint32_t>& numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  const uint32_t length = header_.RecordLength();
  const uint32_t next = header_.NextRecordNumber();
  const uint32_t max_run = std::max(kMaxRecordRunBytes / length, 1u);
  const int64_t start = int64_t{kDataHeaderSize} + int64_t{kFieldDefSize} * header_.FieldCount();
  size_t i = 0;
  while (i < numbers.size()) {
    const uint32_t first = numbers[i];
    if (first == 0 || first >= next || records_.Find(first) != nullptr) {
      ++i;
      continue;
    }
    run_slots_.clear();
    uint32_t count = 0;
    while (i < numbers.size() && numbers[i] == first + count && count < max_run &&
           records_.Find(numbers[i]) == nullptr && numbers[i] < next) {
      TRecordCache::TPin slot = records_.TakeSlot();
      if (!slot) break;
      run_slots_.push_back(std::move(slot));
      ++count;
      ++i;
    }
    if (count == 0) break;  // no free buffer
    const int64_t offset = start + int64_t{first - 1} * length;
    const size_t got = ReadAt(offset, run_.data(), size_t{count} * length, true) / length;
    for (size_t k = 0; k < got; ++k) {
      TRecordCache::TPin& slot = run_slots_[k];
      records_.Place(slot, first + static_cast<uint32_t>(k));
      LoadRecord(run_.data() + k * length, first + static_cast<uint32_t>(k), slot.Data());
      records_.Find(first + static_cast<uint32_t>(k))->prefetched = true;
    }
    run_slots_.clear();
    if (got < count) break;
  }
}

void TDataFile::WriteBackRecords(bool include_pinned) {
  records_.CollectModified(include_pinned, &modified_);
  if (modified_.empty()) return;
  const uint32_t length = header_.RecordLength();
  const int64_t start = int64_t{kDataHeaderSize} + int64_t{kFieldDefSize} * header_.FieldCount();
  using TEntry = TRecordCache::TEntry;
  WriteInRuns(
      modified_, 1, length, run_, [](const TEntry& record) { return int64_t{record.number}; },
      [&](const TEntry& record, uint8_t* out) {
        std::memcpy(out, record.bytes.data(), length);
        if (header_.Encrypted()) Scramble(out, length, kDataSeeds);
      },
      [&](int64_t number, const uint8_t* bytes, size_t count) {
        WriteAt(start + (number - 1) * length, bytes, count * length);
      },
      [](TEntry& record) { record.modified = false; });
}

// ---- Slots, unique ids, keys -----------------------------------------------

bool TDataFile::HasPrimaryKey() const {
  return !index_.NoPrimary() && index_.Slot(kPrimarySlot).key_length > 0;
}

// A table with a primary key keeps every slot in "Sys Deleted"; an index
// file without that index is damaged.
void TDataFile::RequireSysDeleted(bool primary) const {
  if (primary && index_.Slot(kSysDeletedSlot).key_length != kSysDeletedKeyLength) Fail(kErrHeaderCorrupt);
}

uint32_t TDataFile::NextUniqueId() {
  const uint32_t id = SuccessorUniqueId(header_.LastUniqueId());
  header_.SetLastUniqueId(id);
  return id;
}

// The head of the free chain, checked before anything changes: a deleted
// record inside the file whose link stays inside the file.
TRecordCache::TPin TDataFile::FreeSlot(uint32_t n) {
  const uint32_t next = header_.NextRecordNumber();
  if (n >= next) Fail(kErrHeaderCorrupt);
  TRecordCache::TPin pin = GetRecord(n);
  if (!pin) Fail(kErrRecordBuffers);
  const uint32_t link = base::GetLE32(pin.Data() + kRecordNumberOffset);
  if (pin.Data()[kRecordStateOffset] != kStateDeleted || link >= next || link == n) Fail(kErrHeaderCorrupt);
  return pin;
}

TRecordCache::TPin TDataFile::CurrentForChange() {
  TRecordCache::TPin pin = current_record_ == 0 ? TRecordCache::TPin() : GetRecord(current_record_);
  if (!pin || !IsLive(pin.Data())) Fail(kErrRecordNotFound);
  return pin;
}

void TDataFile::InsertKeys(bool primary, uint32_t n) {
  const int first = primary ? kPrimarySlot : 1;
  int slot = first;
  try {
    for (; slot <= index_.SecondaryCount(); ++slot) index_.Tree(slot).InsertKey(NewKey(slot), n);
  } catch (const EEngineError& error) {
    // Only a unique id met again after the ids wrapped gets here with 9729:
    // the keys already added go again, so that nothing has changed.
    if (error.Code() != kErrDuplicateKey) throw;
    for (int added = first; added < slot; ++added) index_.Tree(added).DeleteKey(NewKey(added));
    throw;
  }
}

bool TDataFile::MayCollide(int slot) const {
  // A key ending in the record's unique id cannot equal another record's
  // key while the ids are drawn here; a restructure brings ids from outside.
  return restructure_mode_ || !HasRecordIdSuffix(slot, index_.Slot(slot));
}

void TDataFile::BuildKeys(const uint8_t* record, bool primary, bool old) {
  if (primary) index_.BuildKey(kPrimarySlot, record, old ? OldKey(kPrimarySlot) : NewKey(kPrimarySlot));
  for (int slot = 1; slot <= index_.SecondaryCount(); ++slot) {
    index_.BuildKey(slot, record, old ? OldKey(slot) : NewKey(slot));
  }
}

void TDataFile::FailField(int code, const TFieldDef& field) const {
  TErrorContext context;
  context.file = FileName();
  context.field = field.name;
  Session().Raise(code, context);
}

// ---- Blobs -----------------------------------------------------------------

void TDataFile::WriteBlobs(uint8_t* record, uint32_t n) {
  if (TBlobFile* blobs = BlobFile()) blobs->WriteOpenBlobs(record, n);
}

// Opens, empties and writes every blob field of the deleted record `record`,
// so that every chain goes to the free blocks.
void TDataFile::FreeBlobs(uint8_t* record, uint32_t n) {
  TBlobFile* blobs = BlobFile();
  if (blobs == nullptr) return;
  blobs->ReleaseAllBlobs();
  for (const TFieldDef& def : working_defs_) {
    if (def.IsBlob() && !def.computed) blobs->OpenBlob(record, def, n, TBlobMode::Replace).Truncate(0);
  }
  blobs->WriteOpenBlobs(record, n);
  blobs->ReleaseAllBlobs();
}

// ---- Operations --------------------------------------------------------------

void TDataFile::InsertRecord(uint8_t* b) {
  if (!IsOpen()) Fail(kErrFileHandle);
  if (ReadOnly()) Fail(kErrAccessDenied);
  if (writes_cut_short_) Fail(kErrHeaderCorrupt);
  TFailedChangeGuard guard(protocol_);
  TRetryablePost retryable(protocol_.Shared(), BlobFile(), b, unposted_, unposted_blobs_);
  TWriteAccess write(protocol_);
  const bool primary = HasPrimaryKey();
  RequireSysDeleted(primary);
  const size_t length = RecordBufferLength();

  // The slot: the head of the free chain, else a new record; both are
  // checked here, before anything changes.
  TRecordCache::TPin reused;
  uint32_t slot;
  if (primary && header_.FirstFreeRecord() != 0) {
    slot = header_.FirstFreeRecord();
    reused = FreeSlot(slot);
  } else {
    slot = header_.NextRecordNumber();
    CheckAppendLimits(slot);
  }
  TOperationLock lock(*this, slot);
  CheckValidity(b);
  // The id the record will get, so that the record-id suffixes are right.
  if (!restructure_mode_) base::PutLE32(b + kRecordUniqueIdOffset, SuccessorUniqueId(header_.LastUniqueId()));
  const uint32_t id = base::GetLE32(b + kRecordUniqueIdOffset);

  BuildKeys(b, primary, false);
  if (primary) index_.Tree(kPrimarySlot).CheckUnique(NewKey(kPrimarySlot));
  for (int i = 1; i <= index_.SecondaryCount(); ++i) {
    if (MayCollide(i)) index_.Tree(i).CheckUnique(NewKey(i));
  }
  InsertKeys(primary, slot);

  uint8_t live[kRecordHeaderSize];
  PutRecordHeader(live, kStateLive, slot, id);
  TRecordCache::TPin record;
  if (reused) {
    header_.SetFirstFreeRecord(base::GetLE32(reused.Data() + kRecordNumberOffset));
    record = std::move(reused);
  } else {
    record = GetRecord(slot);
  }
  if (primary) {
    uint8_t* sys_new = NewKey(kSysDeletedSlot);
    TKeyBuilder::BuildSysDeletedKey(live, sys_new);
    if (record.Data()[kRecordStateOffset] == kStateDeleted) {
      uint8_t* sys_old = OldKey(kSysDeletedSlot);
      TKeyBuilder::BuildSysDeletedKey(record.Data(), sys_old);
      index_.Tree(kSysDeletedSlot).ReplaceKey(sys_old, sys_new, slot);
    } else {
      index_.Tree(kSysDeletedSlot).InsertKey(sys_new, slot);
    }
  }

  if (!restructure_mode_) NextUniqueId();
  std::memcpy(b, live, kRecordHeaderSize);
  index_.IncrementRecordCount();
  // The blobs are written before the record is filled, so that the markers
  // of open blobs never reach a cached buffer.
  WriteBlobs(b, slot);
  std::memcpy(record.Data(), b, length);
  record.MarkModified();

  current_record_ = slot;
  record.Release();
  if (protocol_.Shared()) FlushAll(true, true);
  lock.Unlock();
  write.End();
}

void TDataFile::UpdateRecord(uint8_t* b, bool release_lock) {
  if (!IsOpen()) Fail(kErrFileHandle);
  if (ReadOnly()) Fail(kErrAccessDenied);
  if (writes_cut_short_) Fail(kErrHeaderCorrupt);
  TFailedChangeGuard guard(protocol_);
  TRetryablePost retryable(protocol_.Shared(), BlobFile(), b, unposted_, unposted_blobs_);
  TWriteAccess write(protocol_);
  TRecordCache::TPin current = CurrentForChange();
  const uint32_t n = current.Number();
  const bool primary = HasPrimaryKey();
  CheckValidity(b);
  std::memcpy(b, current.Data(), kRecordHeaderSize);

  BuildKeys(current.Data(), primary, true);
  BuildKeys(b, primary, false);
  bool changed[kIndexSlotCount] = {};
  bool any_changed = false;
  for (int i = primary ? kPrimarySlot : 1; i <= index_.SecondaryCount(); ++i) {
    changed[i] = std::memcmp(OldKey(i), NewKey(i), index_.Slot(i).key_length) != 0;
    if (changed[i] && MayCollide(i)) index_.Tree(i).CheckUnique(NewKey(i));
    any_changed = any_changed || changed[i];
  }
  const int first = primary ? kPrimarySlot : 1;
  int slot = first;
  try {
    for (; slot <= index_.SecondaryCount(); ++slot) {
      if (changed[slot]) index_.Tree(slot).ReplaceKey(OldKey(slot), NewKey(slot), n);
    }
  } catch (const EEngineError& error) {
    // As in InsertKeys: the keys already replaced go back.
    if (error.Code() != kErrDuplicateKey) throw;
    for (int done = first; done < slot; ++done) {
      if (changed[done]) index_.Tree(done).ReplaceKey(NewKey(done), OldKey(done), n);
    }
    throw;
  }

  WriteBlobs(b, n);
  std::memcpy(current.Data(), b, RecordBufferLength());
  current.MarkModified();
  current.Release();
  if (protocol_.Shared()) FlushAll(true, any_changed);
  // The record stays locked until the post is in the files: one that fails
  // there may be posted again.
  write.End();
  if (release_lock) UnlockRecord(n);
}

void TDataFile::DeleteRecord(const std::bitset<kIndexSlotCount>& keyless) {
  if (!IsOpen()) Fail(kErrFileHandle);
  if (ReadOnly()) Fail(kErrAccessDenied);
  if (writes_cut_short_) Fail(kErrHeaderCorrupt);
  TFailedChangeGuard guard(protocol_);
  TWriteAccess write(protocol_);
  if (current_record_ == 0) Fail(kErrRecordNotFound);
  const uint32_t n = current_record_;
  TOperationLock lock(*this, n);
  TRecordCache::TPin record = CurrentForChange();
  const bool primary = HasPrimaryKey();
  RequireSysDeleted(primary);
  std::memcpy(copy_.data(), record.Data(), RecordBufferLength());

  BuildKeys(copy_.data(), primary, true);
  if (primary && !keyless.test(kPrimarySlot)) index_.Tree(kPrimarySlot).DeleteKey(OldKey(kPrimarySlot));
  for (int i = 1; i <= index_.SecondaryCount(); ++i) {
    if (!keyless.test(i)) index_.Tree(i).DeleteKey(OldKey(i));
  }
  if (primary) {
    uint8_t deleted[kRecordHeaderSize];
    PutRecordHeader(deleted, kStateDeleted, 0, base::GetLE32(copy_.data() + kRecordUniqueIdOffset));
    TKeyBuilder::BuildSysDeletedKey(copy_.data(), OldKey(kSysDeletedSlot));
    TKeyBuilder::BuildSysDeletedKey(deleted, NewKey(kSysDeletedSlot));
    index_.Tree(kSysDeletedSlot).ReplaceKey(OldKey(kSysDeletedSlot), NewKey(kSysDeletedSlot), n);
  }
  index_.DecrementRecordCount();
  FreeBlobs(copy_.data(), n);

  // The deleted record keeps its values, but no offset of a freed chain.
  std::memcpy(record.Data(), copy_.data(), RecordBufferLength());
  record.Data()[kRecordStateOffset] = kStateDeleted;
  base::PutLE32(record.Data() + kRecordNumberOffset, header_.FirstFreeRecord());
  header_.SetFirstFreeRecord(n);
  record.MarkModified();
  record.Release();
  current_record_ = 0;
  if (protocol_.Shared()) FlushAll(true, true);
  lock.Unlock();
  write.End();
}

// ---- Field access, defaults, validity ----------------------------------------

bool TDataFile::GetField(const TFieldDef& field, const uint8_t* record, uint8_t* value) const {
  if (field.computed) return false;
  if (field.IsAutoIncrement()) {
    std::memcpy(value, record + kAutoIncrementOffset, 4);
    return true;
  }
  const uint8_t* bytes = record + field.offset + 1;
  bool present = record[field.offset] != 0;
  if (field.IsBlob() && static_cast<int32_t>(base::GetLE32(bytes)) < 0 && blob_) {
    const TBlobBuffer* open = blob_->FindOpenBlob(record, field);
    present = open != nullptr && open->Size() > 0;
  }
  if (!present) return false;
  std::memcpy(value, bytes, field.stored_length);
  return true;
}

void TDataFile::SetField(const TFieldDef& field, uint8_t* record, const uint8_t* value) const {
  if (field.computed) return;
  if (value == nullptr) {
    SetNull(field, record);
    return;
  }
  uint8_t* bytes = record + field.offset + 1;
  switch (field.type) {
    case kTypeString: {
      const auto* text = reinterpret_cast<const char*>(value);
      PutStringValue(field, record, std::string_view(text, strnlen(text, field.stored_length)));
      return;
    }
    case kTypeBlob: {
      const auto offset = static_cast<int32_t>(base::GetLE32(value));
      std::memcpy(bytes, value, 4);
      bool present = offset > 0;
      if (offset < 0 && blob_) {
        const TBlobBuffer* open = blob_->FindOpenBlob(record, field);
        present = open != nullptr && open->Size() > 0;
      }
      record[field.offset] = present ? 1 : 0;
      return;
    }
    case kTypeBoolean:
      PutBoolean(field, record, base::GetLE16(value) != 0);
      return;
    default:
      if (field.IsAutoIncrement()) {
        std::memcpy(record + kAutoIncrementOffset, value, 4);
        return;
      }
      record[field.offset] = 1;
      std::memcpy(bytes, value, field.stored_length);
      return;
  }
}

void TDataFile::InitRecordBuffer(uint8_t* buffer) const {
  std::memset(buffer, 0, RecordBufferLength());
  if (!has_defaults_) return;
  const TLiteralClock clock = TLiteralClock::At(Session().Disk().LocalTime());
  for (const TFieldDef& def : working_defs_) {
    if (def.default_value.empty() || !def.IsStored()) continue;
    switch (PutLiteral(def, def.default_value, locale_.Formats(), &clock, buffer)) {
      case TLiteralStatus::kStored:
        break;
      case TLiteralStatus::kInvalid:
        FailField(kErrValidityCheck, def);
      case TLiteralStatus::kNotBoolean:
        throw EConvertError(def.default_value + " is not a valid boolean value");
    }
  }
}

void TDataFile::CheckValidity(const uint8_t* record) const {
  if (!has_validity_checks_) return;
  static constexpr uint8_t kZeros[256] = {};
  for (const TFieldDef& def : working_defs_) {
    if (def.computed) continue;
    const bool null = !def.IsAutoIncrement() && record[def.offset] == 0;
    if (def.required && null) FailField(kErrValueRequired, def);
    if (!IsComparedType(def) || (def.minimum.empty() && def.maximum.empty())) continue;
    const uint16_t at = def.IsAutoIncrement() ? kAutoIncrementOffset : def.offset + 1;
    // A null value compares as the zero bytes it is stored as.
    const uint8_t* value = null ? kZeros : record + at;
    for (const bool is_minimum : {true, false}) {
      const std::string& text = is_minimum ? def.minimum : def.maximum;
      if (text.empty()) continue;
      if (PutLiteral(def, text, locale_.Formats(), nullptr, bound_.data()) != TLiteralStatus::kStored) {
        FailField(kErrValidityCheck, def);
      }
      const int order = CompareValues(def, value, bound_.data() + at, collation_rank_);
      if (is_minimum && order < 0) FailField(kErrBelowMinimum, def);
      if (!is_minimum && order > 0) FailField(kErrAboveMaximum, def);
    }
  }
}

}  // namespace kestrel::engine
