// TAccessProtocol: how the cursors of several processes share one table.
//
// All coordination is byte-range locks at offsets beyond any file's end
// (engine/os/lock_map.h: the writer semaphore and record locks on the data file,
// writer windows and reader bytes on the index and blob files) plus the
// update counters in the three file headers. The locks are taken without
// waiting; the retries below do the waiting.
//
// States of one protocol object (one per cursor); all return to idle at close:
//
//   idle --BeginRead--> reading --EndRead--> idle
//   idle --BeginWrite--> writing --EndWrite--> idle
//   reading --BeginWrite--> writing (reader bytes given up, the window covers
//                                    them) --EndWrite--> reading (bytes again)
//
// A second handle of the same process (a cursor clone) may be covered by the
// first one's access: while the cover holds read or write access no other
// process can be writing, so the covered handle's read access takes no reader
// bytes and consists of its change check alone. When the cover holds read
// access its check has just confirmed its counters against the files: a
// covered handle caching the same counters is current without reading them.
//
// Invariants:
//   1. Nothing is locked when the data file is exclusive or has the read-only
//      attribute: the protocols are then no-ops (write access still refuses a
//      read-only file with 11013).
//   2. Every lock taken is released on every path: a failing Begin* releases
//      what it took before raising 10249; the guards end what they began.
//   3. The change check runs right after read or write access is taken, so the
//      caches are current while it is held.
//   4. Nothing is read from the files while the rollback journal holds the
//      post of a writer that is gone: the change check looks at the journal
//      whenever an update counter moved (every post moves the data file's
//      first), at the first check after open and after a failed post, and
//      rolls the post back under the writer's locks first. A write access
//      holds its post's writes back and commits them through the journal
//      before it gives up its locks (rollback_journal.h).
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "engine/access/file_handler.h"
#include "engine/access/rollback_journal.h"

namespace kestrel::engine {

// The files and caches the protocols work on; the data file provides them.
class TProtocolFiles {
 public:
  virtual ~TProtocolFiles() = default;
  virtual TFileHandler& DataHandler() = 0;
  // The index file as a file, for its reader bytes and writer window.
  virtual TFileHandler& IndexHandler() = 0;
  // Reads the index file's counter and compares it with the cached one.
  virtual bool IndexCounterChanged() = 0;
  virtual void ReloadIndexHeader() = 0;
  virtual void DropCachedPages() = 0;
  // Null when the table has no blob file.
  virtual TFileHandler* BlobHandler() = 0;
  // Reads the data file's counter and compares it with the cached one.
  virtual bool DataCounterChanged() = 0;
  virtual void ReloadDataHeader() = 0;
  virtual void DropCachedRecords() = 0;
  // Only called while the blob file is open.
  virtual bool BlobCounterChanged() = 0;
  // Reloads the blob header and drops the cached blocks.
  virtual void ReloadBlobHeader() = 0;
  // The update counters as cached (index, data, blob; blob 0 without a blob
  // file), when known.
  struct TCounters {
    uint32_t index = 0;
    uint32_t data = 0;
    uint32_t blob = 0;
    bool operator==(const TCounters&) const = default;
  };
  virtual std::optional<TCounters> CachedCounters() { return std::nullopt; }
  // The table's rollback journal; null when it keeps none.
  virtual TRollbackJournal* Journal() { return nullptr; }
};

// The cursor's part of the change check: its position survives the dropped caches.
class TPositionListener {
 public:
  virtual ~TPositionListener() = default;
  // Before the caches are dropped: keep the current key, or the record number in physical order.
  virtual void RememberPosition() = 0;
  // After: reset the index position and move back to the remembered one.
  virtual void RestorePosition() = 0;
};

class TAccessProtocol {
 public:
  static constexpr int kProtocolRetries = 8192;
  static constexpr uint32_t kProtocolRetryMs = 3;

  explicit TAccessProtocol(TProtocolFiles& files) : files_(files) {}

  void SetLockRetryCount(int count) { lock_retry_count_ = count; }
  void SetLockWaitTime(uint32_t milliseconds) { lock_wait_time_ = milliseconds; }
  void SetStrictChangeDetection(bool on) { strict_ = on; }
  void SetPositionListener(TPositionListener* listener) { listener_ = listener; }
  // The protocol of another handle on the same files whose access stands in
  // for this one's reader bytes; null for none.
  void SetCover(const TAccessProtocol* cover) { cover_ = cover; }

  // Whether the protocols lock at all (neither exclusive nor read-only attribute).
  bool Shared() const;
  bool ReadHeld() const { return read_held_; }
  bool WriteHeld() const { return write_held_; }

  // Takes read access and runs the change check; `*changed` tells its result.
  // Returns whether this call took it (false when not shared or already held).
  // 10249 when a reader byte cannot be had after 8192 retries.
  bool BeginRead(bool* changed);
  // 10249 when an unlock is refused (the state is idle afterwards anyway).
  void EndRead();

  // 11013 for a read-only data file, before any lock. Then as BeginRead, with
  // the writer semaphore and the writer windows.
  bool BeginWrite(bool* changed);
  void EndWrite();

  // Locks physical record n (1..99,999,999; else 10258). With strict change
  // detection off, read access is taken around it first. Retries up to
  // LockRetryCount times, each after the tick count advanced by more than
  // LockWaitTime; 10258 when all fail. Returns whether the change check found
  // the table changed.
  bool LockRecord(uint32_t n);
  // 10242 when the unlock is refused; nothing when n is not held.
  void UnlockRecord(uint32_t n);
  bool HoldsRecord(uint32_t n) const { return records_.count(n) != 0; }

  // At close: gives up every lock this object holds. Refused unlocks are not
  // reported: closing the handles right after releases them.
  void ReleaseAll();

  // The four-step change check; true when the table was found changed.
  bool ChangeCheck();
  // How many change checks found the table changed, since the object was made.
  uint32_t ChangesFound() const { return changes_found_; }
  // After an operation that failed half-way: the caches may hold changes the
  // files never received, so the next change check reloads every header and
  // drops every cached record, page and block, whatever the counters say.
  void MarkStale() { stale_ = true; }

  // This handle's last posts since RestartOwnPosts, each begun where the one
  // before ended (its write access found the table as this handle had cached
  // it) and each reaching the files whole: the cached counters before the
  // first and after the last. Their writes are the journal's CommittedPost.
  // Gone after a failed post and after one that found another's change.
  struct TOwnPost {
    TProtocolFiles::TCounters before;
    TProtocolFiles::TCounters after;
  };
  const std::optional<TOwnPost>& LastOwnPost() const { return own_post_; }
  // Own posts from here on are followed from the counters cached now (a
  // handle that follows them has just caught up with this one).
  void RestartOwnPosts();
  // Whether the next change check may be skipped for counters found equal:
  // not before the first one after open, nor after a failure.
  bool CountersAlone() const { return !stale_ && !look_for_journal_; }
  TPositionListener* PositionListener() const { return listener_; }

 private:
  friend class TReadAccess;
  friend class TWriteAccess;

  bool FindChange();
  void TakeReaderBytes();
  bool ReleaseReaderBytes();
  // The writer semaphore and windows; on failure nothing of them stays
  // locked and 10249 is raised.
  void TakeWriterLocks();
  // Rolls back the journal's post when it holds one; true when it did.
  bool RollBackInterruptedPost();
  TJournalFiles JournalFiles();
  bool ReleaseWriterLocks();
  void Resync(bool reload_data_header);
  // Whether the cover's read access vouches for this handle's caches.
  bool SameCountersAsCover();
  void WaitTicks(uint32_t milliseconds);
  void EndReadQuietly();
  void EndWriteQuietly();

  TProtocolFiles& files_;
  TPositionListener* listener_ = nullptr;
  const TAccessProtocol* cover_ = nullptr;
  int lock_retry_count_ = 15;
  uint32_t lock_wait_time_ = 100;
  bool strict_ = false;
  bool stale_ = false;
  bool look_for_journal_ = true;
  bool read_held_ = false;
  bool write_held_ = false;
  int64_t index_reader_byte_ = -1;
  int64_t blob_reader_byte_ = -1;
  bool semaphore_held_ = false;
  bool index_window_held_ = false;
  bool blob_window_held_ = false;
  std::set<uint32_t> records_;
  uint32_t changes_found_ = 0;
  // The counters the running post began from (its change check found no
  // other writer's change), and the last post's.
  std::optional<TProtocolFiles::TCounters> post_began_at_;
  std::optional<TOwnPost> own_post_;
};

// Read access for a scope. The destructor ends what the constructor took;
// End() ends it early and reports a refused unlock.
class TReadAccess {
 public:
  explicit TReadAccess(TAccessProtocol& protocol) : protocol_(protocol) {
    taken_ = protocol.BeginRead(&changed_);
  }
  ~TReadAccess() {
    if (taken_) protocol_.EndReadQuietly();
  }
  TReadAccess(const TReadAccess&) = delete;
  TReadAccess& operator=(const TReadAccess&) = delete;
  void End() {
    if (taken_) taken_ = false, protocol_.EndRead();
  }
  bool Changed() const { return changed_; }
  bool Taken() const { return taken_; }

 private:
  TAccessProtocol& protocol_;
  bool taken_ = false;
  bool changed_ = false;
};

// Covers `covered` by `cover` for a scope (see SetCover).
class TAccessCover {
 public:
  TAccessCover(TAccessProtocol& covered, const TAccessProtocol& cover) : covered_(covered) {
    covered_.SetCover(&cover);
  }
  ~TAccessCover() { covered_.SetCover(nullptr); }
  TAccessCover(const TAccessCover&) = delete;
  TAccessCover& operator=(const TAccessCover&) = delete;

 private:
  TAccessProtocol& covered_;
};

// Write access for a scope, as TReadAccess.
class TWriteAccess {
 public:
  explicit TWriteAccess(TAccessProtocol& protocol) : protocol_(protocol) {
    taken_ = protocol.BeginWrite(&changed_);
  }
  ~TWriteAccess() {
    if (taken_) protocol_.EndWriteQuietly();
  }
  TWriteAccess(const TWriteAccess&) = delete;
  TWriteAccess& operator=(const TWriteAccess&) = delete;
  void End() {
    if (taken_) taken_ = false, protocol_.EndWrite();
  }
  bool Changed() const { return changed_; }

 private:
  TAccessProtocol& protocol_;
  bool taken_ = false;
  bool changed_ = false;
};

}  // namespace kestrel::engine
