// TFaultServices: a seam that fails on demand, for tests of error paths.
//
// Each switch changes one call and leaves the rest to the target:
//   FailWrite(n, e)     the n-th write from now stores nothing and fails with e
//   ShortWrite(n, keep) the n-th write from now stores its first `keep` bytes
//                       (half of them when no `keep` is given) and reports no
//                       error (the caller sees a short count)
//   SetDiskFull(on)     every write stores nothing and fails with ENOSPC
//   RefuseLocks(o, l)   a lock overlapping [o, o + l) is refused with EAGAIN
//   RefuseLocksFrom(n)  the n-th lock from now and every later one is refused
//                       with EAGAIN, as when another process holds them all
//   AllowLocks()        no lock is refused
//   RefuseOpen(e)       Open and Create fail with e (0 lets them through)
//   Disarm()            every switch off
// Writes and locks are counted from the wrapper's making, truncations not,
// so a test can run an operation once to count its calls and then again
// with a fault at each of them in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "engine/os/forwarding_services.h"

namespace kestrel::testing {

class TFaultServices : public engine::TForwardingServices {
 public:
  explicit TFaultServices(engine::TOsServices& target) : TForwardingServices(target) {}

  void FailWrite(int nth, int error);
  void ShortWrite(int nth, std::optional<size_t> keep = std::nullopt);
  void SetDiskFull(bool on);
  void RefuseLocks(int64_t offset, int64_t length);
  void RefuseLocksFrom(int nth);
  void AllowLocks();
  void RefuseOpen(int error);
  void Disarm();
  int Writes() const;
  int Locks() const;

  int Open(const std::string& path, engine::TOsOpenMode mode, engine::TOsHandle* handle) override;
  int Create(const std::string& path, bool write_through, engine::TOsHandle* handle) override;
  int Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
            size_t* done) override;
  int Lock(engine::TOsHandle handle, int64_t offset, int64_t length) override;

 private:
  struct TRange {
    int64_t offset;
    int64_t length;
  };

  int OpenError() const;

  mutable std::mutex mutex_;
  int writes_ = 0;
  int locks_ = 0;
  int fail_write_at_ = 0;  // 0: none; else the number of the write that fails
  int fail_write_error_ = 0;
  int short_write_at_ = 0;
  std::optional<size_t> short_write_keep_;  // none: half of the write
  bool disk_full_ = false;
  std::optional<TRange> refused_locks_;
  int refuse_locks_from_ = 0;  // 0: none; else the number of the first lock refused
  int open_error_ = 0;
};

}  // namespace kestrel::testing
