// TNthFaultServices: a seam that counts the writes and locks passing through
// it and fails one chosen call, for running a post with a fault at each of
// its writes (or locks) in turn.
//
//   FailWrite(k, e)   the k-th write from now stores nothing and fails with e
//   ShortWrite(k)     the k-th write from now stores the first half of its
//                     bytes and reports no error (the caller sees the count)
//   RefuseLocks(k)    the k-th lock from now and every later one is refused
//                     with EAGAIN, as when another process holds them all
//   Disarm()          no more faults
// Its clock never sleeps: Sleep moves TickCount on at once, so the engine's
// lock waits (up to half a minute for the writer semaphore) pass instantly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/os/forwarding_services.h"

namespace kestrel::reliability {

class TNthFaultServices : public engine::TForwardingServices {
 public:
  explicit TNthFaultServices(engine::TOsServices& target) : TForwardingServices(target) {}

  void FailWrite(int k, int error);
  void ShortWrite(int k);
  void RefuseLocks(int k);
  void Disarm();
  int Writes() const { return writes_; }
  int Locks() const { return locks_; }

  int Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
            size_t* done) override;
  int Lock(engine::TOsHandle handle, int64_t offset, int64_t length) override;
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;

 private:
  int writes_ = 0;
  int locks_ = 0;
  int fail_write_at_ = 0;  // 0: none, else the number of the write that fails
  int write_error_ = 0;    // 0: the failing write is short
  int refuse_locks_from_ = 0;
  uint32_t slept_ms_ = 0;
};

}  // namespace kestrel::reliability
