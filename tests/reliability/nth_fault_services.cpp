/*
 * Passes writes and locks on while counting them, and makes chosen ones fail. The counters run on
 * across arming, so k counts from the arming call: after 5 writes, FailWrite(2, ENOSPC) fails the
 * 7th.
 */
#include "tests/reliability/nth_fault_services.h"

#include <cerrno>

namespace kestrel::reliability {

void TNthFaultServices::FailWrite(int k, int error) {
  fail_write_at_ = writes_ + k;
  write_error_ = error;
}

// Error 0 marks a short write: Write then passes on half the bytes, 50 of 100.
void TNthFaultServices::ShortWrite(int k) { FailWrite(k, 0); }

void TNthFaultServices::RefuseLocks(int k) { refuse_locks_from_ = locks_ + k; }

void TNthFaultServices::Disarm() {
  fail_write_at_ = 0;
  refuse_locks_from_ = 0;
}

int TNthFaultServices::Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
                             size_t* done) {
  *done = 0;
  if (++writes_ == fail_write_at_) {
    if (write_error_ != 0) return write_error_;
    count /= 2;
  }
  return TForwardingServices::Write(handle, offset, buffer, count, done);
}

int TNthFaultServices::Lock(engine::TOsHandle handle, int64_t offset, int64_t length) {
  const int number = ++locks_;
  // Retries are refused too, until Disarm.
  if (refuse_locks_from_ != 0 && number >= refuse_locks_from_) return EAGAIN;
  return TForwardingServices::Lock(handle, offset, length);
}

uint32_t TNthFaultServices::TickCount() { return TForwardingServices::TickCount() + slept_ms_; }

// Only moves TickCount ahead, so waits cost no real time.
void TNthFaultServices::Sleep(uint32_t milliseconds) { slept_ms_ += milliseconds; }

}  // namespace kestrel::reliability
