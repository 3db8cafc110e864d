#include "engine/access/access_protocol.h"

#include <exception>

#include "engine/access/file_session.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "engine/os/lock_map.h"

namespace kestrel::engine {

namespace {

TOsServices& Clock(TFileHandler& file) { return file.Session().Disk(); }

// Takes one reader byte of `file`: a random r, and a new one after each refusal.
int64_t TakeReaderByte(TFileHandler& file) {
  TFileSession& session = file.Session();
  for (int attempt = 0; attempt <= TAccessProtocol::kProtocolRetries; ++attempt) {
    const int64_t offset = ReaderByteOffset(session.RandomReaderByte());
    if (file.Lock(offset, kLockByteLength)) return offset;
    if (attempt < TAccessProtocol::kProtocolRetries) Clock(file).Sleep(TAccessProtocol::kProtocolRetryMs);
  }
  file.Fail(kErrLockFailure);
}

bool TakeWriterWindow(TFileHandler& file) {
  for (int attempt = 0; attempt <= TAccessProtocol::kProtocolRetries; ++attempt) {
    if (file.Lock(kWriterWindowOffset, kWriterWindowLength)) return true;
    if (attempt < TAccessProtocol::kProtocolRetries) Clock(file).Sleep(TAccessProtocol::kProtocolRetryMs);
  }
  return false;
}

}  // namespace

bool TAccessProtocol::Shared() const {
  TFileHandler& data = files_.DataHandler();
  return !data.Exclusive() && !data.ReadOnlyAttribute();
}

void TAccessProtocol::WaitTicks(uint32_t milliseconds) {
  TOsServices& clock = Clock(files_.DataHandler());
  const uint32_t start = clock.TickCount();
  while (static_cast<uint32_t>(clock.TickCount() - start) <= milliseconds) clock.Sleep(1);
}

void TAccessProtocol::TakeReaderBytes() {
  index_reader_byte_ = TakeReaderByte(files_.IndexHandler());
  if (TFileHandler* blob = files_.BlobHandler()) {
    try {
      blob_reader_byte_ = TakeReaderByte(*blob);
    } catch (...) {
      ReleaseReaderBytes();
      throw;
    }
  }
}

bool TAccessProtocol::ReleaseReaderBytes() {
  bool ok = true;
  if (blob_reader_byte_ >= 0) {
    ok = files_.BlobHandler()->Unlock(blob_reader_byte_, kLockByteLength) && ok;
    blob_reader_byte_ = -1;
  }
  if (index_reader_byte_ >= 0) {
    ok = files_.IndexHandler().Unlock(index_reader_byte_, kLockByteLength) && ok;
    index_reader_byte_ = -1;
  }
  return ok;
}

bool TAccessProtocol::BeginRead(bool* changed) {
  *changed = false;
  if (!Shared() || read_held_ || write_held_) return false;
  const bool covered = cover_ != nullptr && (cover_->read_held_ || cover_->write_held_);
  if (!covered) TakeReaderBytes();
  read_held_ = true;
  try {
    *changed = covered && SameCountersAsCover() ? false : ChangeCheck();
  } catch (...) {
    EndReadQuietly();
    throw;
  }
  return true;
}

bool TAccessProtocol::SameCountersAsCover() {
  if (!cover_->read_held_ || cover_->write_held_) return false;
  const std::optional<TProtocolFiles::TCounters> own = files_.CachedCounters();
  const std::optional<TProtocolFiles::TCounters> cover = cover_->files_.CachedCounters();
  return own && cover && *own == *cover;
}

void TAccessProtocol::EndRead() {
  if (!read_held_) return;
  read_held_ = false;
  if (!ReleaseReaderBytes()) files_.IndexHandler().Fail(kErrLockFailure);
}

void TAccessProtocol::EndReadQuietly() {
  read_held_ = false;
  ReleaseReaderBytes();
}

void TAccessProtocol::TakeWriterLocks() {
  TFileHandler& data = files_.DataHandler();
  for (int attempt = 0; attempt <= kProtocolRetries && !semaphore_held_; ++attempt) {
    semaphore_held_ = data.Lock(kDataWriterSemaphoreOffset, kLockByteLength);
    if (!semaphore_held_ && attempt < kProtocolRetries) WaitTicks(kProtocolRetryMs);
  }
  if (!semaphore_held_) data.Fail(kErrLockFailure);
  // The window covers this cursor's own reader bytes: they are given up while
  // it is held and taken again at EndWrite.
  ReleaseReaderBytes();
  TFileHandler* failed = nullptr;
  index_window_held_ = TakeWriterWindow(files_.IndexHandler());
  if (!index_window_held_) failed = &files_.IndexHandler();
  TFileHandler* blob = files_.BlobHandler();
  if (failed == nullptr && blob != nullptr) {
    blob_window_held_ = TakeWriterWindow(*blob);
    if (!blob_window_held_) failed = blob;
  }
  if (failed != nullptr) {
    // Nothing stays locked behind the error.
    EndWriteQuietly();
    failed->Fail(kErrLockFailure);
  }
}

bool TAccessProtocol::BeginWrite(bool* changed) {
  *changed = false;
  TFileHandler& data = files_.DataHandler();
  if (data.ReadOnly()) data.Fail(kErrAccessDenied);
  if (!Shared() || write_held_) return false;

  TakeWriterLocks();
  write_held_ = true;
  const std::optional<TOwnPost> previous = own_post_;
  own_post_.reset();
  post_began_at_.reset();
  // A post cut off after its first write to the files moved the data file's
  // counter, and the change check then looks at the journal; one cut off
  // before it left the files as they were, and this post's journal replaces
  // its journal.
  try {
    *changed = ChangeCheck();
    if (!*changed) post_began_at_ = files_.CachedCounters();
    TRollbackJournal* journal = files_.Journal();
    // The run of own posts goes on while the journal still has all of its writes.
    const bool continues = previous && post_began_at_ && *post_began_at_ == previous->after &&
                           journal != nullptr && journal->CommittedPost() != nullptr;
    if (continues) post_began_at_ = previous->before;
    if (journal != nullptr) journal->BeginPost(JournalFiles(), continues);
  } catch (...) {
    EndWriteQuietly();
    throw;
  }
  return true;
}

TJournalFiles TAccessProtocol::JournalFiles() {
  return TJournalFiles{{&files_.DataHandler(), &files_.IndexHandler(), files_.BlobHandler()}};
}

bool TAccessProtocol::ReleaseWriterLocks() {
  bool ok = true;
  if (blob_window_held_) {
    ok = files_.BlobHandler()->Unlock(kWriterWindowOffset, kWriterWindowLength) && ok;
    blob_window_held_ = false;
  }
  if (index_window_held_) {
    ok = files_.IndexHandler().Unlock(kWriterWindowOffset, kWriterWindowLength) && ok;
    index_window_held_ = false;
  }
  if (semaphore_held_) {
    ok = files_.DataHandler().Unlock(kDataWriterSemaphoreOffset, kLockByteLength) && ok;
    semaphore_held_ = false;
  }
  return ok;
}

void TAccessProtocol::EndWrite() {
  if (!write_held_) return;
  // The post's writes reach the files before anyone else may read them.
  std::exception_ptr failure;
  if (TRollbackJournal* journal = files_.Journal()) {
    try {
      journal->CommitPost(JournalFiles());
    } catch (...) {
      failure = std::current_exception();
    }
  }
  write_held_ = false;
  const bool ok = ReleaseWriterLocks();
  if (read_held_) {
    // The write is complete; reader bytes refused now cost only the read
    // access, which the next read takes again with its change check.
    try {
      TakeReaderBytes();
    } catch (const EEngineError&) {
      read_held_ = false;
    }
  }
  if (!failure && post_began_at_) {
    if (const std::optional<TProtocolFiles::TCounters> after = files_.CachedCounters())
      own_post_ = TOwnPost{*post_began_at_, *after};
  }
  post_began_at_.reset();
  if (failure) std::rethrow_exception(failure);
  if (!ok) files_.DataHandler().Fail(kErrLockFailure);
}

void TAccessProtocol::EndWriteQuietly() {
  // A post that failed before its commit never reached the files.
  if (TRollbackJournal* journal = files_.Journal()) journal->DiscardPost(JournalFiles());
  post_began_at_.reset();
  own_post_.reset();
  write_held_ = false;
  ReleaseWriterLocks();
  if (read_held_) {
    try {
      TakeReaderBytes();
    } catch (...) {
      // Reached only while unwinding or closing; the read access is lost.
      read_held_ = false;
    }
  }
}

void TAccessProtocol::RestartOwnPosts() {
  own_post_.reset();
  if (TRollbackJournal* journal = files_.Journal()) journal->ForgetCommittedPost();
}

bool TAccessProtocol::LockRecord(uint32_t n) {
  if (!Shared()) return false;
  TFileHandler& data = files_.DataHandler();
  bool changed = false;
  bool read_taken = false;
  if (!strict_) read_taken = BeginRead(&changed);
  struct TEndRead {
    TAccessProtocol* protocol;
    bool taken;
    ~TEndRead() {
      if (taken) protocol->EndReadQuietly();
    }
  } end_read{this, read_taken};

  if (HoldsRecord(n)) return changed;
  if (n == 0 || n > kMaxLockedRecord) data.Fail(kErrRecordLocked);
  const int64_t offset = RecordLockOffset(n);
  for (int attempt = 0; attempt <= lock_retry_count_; ++attempt) {
    if (attempt > 0) WaitTicks(lock_wait_time_);
    if (data.Lock(offset, kLockByteLength)) {
      records_.insert(n);
      return changed;
    }
  }
  data.Fail(kErrRecordLocked);
}

void TAccessProtocol::UnlockRecord(uint32_t n) {
  if (!HoldsRecord(n)) return;
  records_.erase(n);
  TFileHandler& data = files_.DataHandler();
  if (!data.Unlock(RecordLockOffset(n), kLockByteLength)) data.Fail(kErrUnlock);
}

void TAccessProtocol::ReleaseAll() {
  TFileHandler& data = files_.DataHandler();
  for (uint32_t n : records_) data.Unlock(RecordLockOffset(n), kLockByteLength);
  records_.clear();
  if (TRollbackJournal* journal = files_.Journal()) journal->DiscardPost(JournalFiles());
  look_for_journal_ = true;
  post_began_at_.reset();
  own_post_.reset();
  write_held_ = false;
  ReleaseWriterLocks();
  read_held_ = false;
  ReleaseReaderBytes();
}

bool TAccessProtocol::ChangeCheck() {
  // Another writer's post (or its roll-back) may have rewritten any byte the
  // handlers know; so may one whose check failed half-way.
  TRollbackJournal* journal = files_.Journal();
  bool changed = true;
  try {
    changed = FindChange();
  } catch (...) {
    if (journal != nullptr) journal->ForgetKnownBytes();
    throw;
  }
  if (changed) {
    ++changes_found_;
    if (journal != nullptr) journal->ForgetKnownBytes();
  }
  return changed;
}

bool TAccessProtocol::FindChange() {
  bool index_changed = false;
  bool data_changed = false;
  if (!stale_) {
    index_changed = files_.IndexCounterChanged();
    data_changed = !index_changed && files_.DataCounterChanged();
  }
  // A moved counter may be a post cut off half-way: it goes back before
  // anything is read, and everything cached is read again.
  if ((look_for_journal_ || stale_ || index_changed || data_changed) && RollBackInterruptedPost())
    stale_ = true;
  look_for_journal_ = false;
  if (stale_) {
    files_.ReloadIndexHeader();
    Resync(true);
    if (files_.BlobHandler() != nullptr) files_.ReloadBlobHeader();
    stale_ = false;
    return true;
  }
  if (index_changed) {
    files_.ReloadIndexHeader();
    Resync(true);
    return true;
  }
  if (data_changed) {
    files_.ReloadDataHeader();
    Resync(false);
    return true;
  }
  if (files_.BlobHandler() != nullptr && files_.BlobCounterChanged()) {
    files_.ReloadBlobHeader();
    return true;
  }
  return false;
}

bool TAccessProtocol::RollBackInterruptedPost() {
  TRollbackJournal* journal = files_.Journal();
  if (journal == nullptr || !journal->HoldsPost()) return false;
  if (write_held_) {
    journal->RollBack(JournalFiles());
    return true;
  }
  // Under reader bytes a journal with a post is a gone writer's: a live one
  // holds the window over them until its journal is empty. Without bytes of
  // its own (covered by a handle whose check has looked) or without the
  // right to write, a handle reads the files as they are.
  if (index_reader_byte_ < 0 || files_.DataHandler().ReadOnly()) return false;
  TakeWriterLocks();
  try {
    journal->RollBack(JournalFiles());
  } catch (...) {
    ReleaseWriterLocks();
    throw;
  }
  const bool ok = ReleaseWriterLocks();
  TakeReaderBytes();
  if (!ok) files_.DataHandler().Fail(kErrLockFailure);
  return true;
}

void TAccessProtocol::Resync(bool reload_data_header) {
  if (listener_ != nullptr) listener_->RememberPosition();
  files_.DropCachedPages();
  if (reload_data_header) files_.ReloadDataHeader();
  files_.DropCachedRecords();
  if (listener_ != nullptr) listener_->RestorePosition();
  if (files_.BlobHandler() != nullptr && files_.BlobCounterChanged()) files_.ReloadBlobHeader();
}

}  // namespace kestrel::engine
