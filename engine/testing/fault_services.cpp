/*
 * Each switch only records state under the mutex; the overridden calls read that state, then
 * either return an error themselves or go on to the target. Writes and locks take a number as they
 * arrive, and the armed faults are compared with that number. The mutex is released before the
 * target is called, so a slow call there holds up no other thread's switches or counts.
 */
#include "engine/testing/fault_services.h"

#include <algorithm>
#include <cerrno>

namespace kestrel::testing {

using engine::TOsHandle;

void TFaultServices::FailWrite(int nth, int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  // Counts on from the calls already made: after 3 writes an nth of 1 gives 4, the number the next
  // Write takes.
  fail_write_at_ = writes_ + nth;
  fail_write_error_ = error;
}

void TFaultServices::ShortWrite(int nth, std::optional<size_t> keep) {
  std::lock_guard<std::mutex> guard(mutex_);
  short_write_at_ = writes_ + nth;
  short_write_keep_ = keep;
}

void TFaultServices::SetDiskFull(bool on) {
  std::lock_guard<std::mutex> guard(mutex_);
  disk_full_ = on;
}

void TFaultServices::RefuseLocks(int64_t offset, int64_t length) {
  std::lock_guard<std::mutex> guard(mutex_);
  refused_locks_ = TRange{offset, length};
}

void TFaultServices::RefuseLocksFrom(int nth) {
  std::lock_guard<std::mutex> guard(mutex_);
  refuse_locks_from_ = locks_ + nth;
}

void TFaultServices::AllowLocks() {
  std::lock_guard<std::mutex> guard(mutex_);
  refused_locks_.reset();
  refuse_locks_from_ = 0;
}

void TFaultServices::RefuseOpen(int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  open_error_ = error;
}

// The write and lock counts stay, so a fault armed later still counts from the calls made so far.
void TFaultServices::Disarm() {
  std::lock_guard<std::mutex> guard(mutex_);
  fail_write_at_ = 0;
  short_write_at_ = 0;
  disk_full_ = false;
  refused_locks_.reset();
  refuse_locks_from_ = 0;
  open_error_ = 0;
}

int TFaultServices::Writes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return writes_;
}

int TFaultServices::Locks() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return locks_;
}

int TFaultServices::OpenError() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return open_error_;
}

int TFaultServices::Open(const std::string& path, engine::TOsOpenMode mode, TOsHandle* handle) {
  if (const int error = OpenError(); error != 0) {
    *handle = engine::kNoOsHandle;
    return error;
  }
  return TForwardingServices::Open(path, mode, handle);
}

int TFaultServices::Create(const std::string& path, bool write_through, TOsHandle* handle) {
  if (const int error = OpenError(); error != 0) {
    *handle = engine::kNoOsHandle;
    return error;
  }
  return TForwardingServices::Create(path, write_through, handle);
}

int TFaultServices::Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) {
  size_t pass = count;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const int number = ++writes_;
    *done = 0;
    // The write is numbered before these tests, so a refused one uses up its number too. A full
    // disk wins over a failing write, and that over a short one.
    if (disk_full_) return ENOSPC;
    if (number == fail_write_at_) return fail_write_error_;
    // Without a keep, 5 bytes become 2; a keep larger than the write stores it whole.
    if (number == short_write_at_) pass = short_write_keep_ ? std::min(count, *short_write_keep_) : count / 2;
  }
  return TForwardingServices::Write(handle, offset, buffer, pass, done);
}

int TFaultServices::Lock(TOsHandle handle, int64_t offset, int64_t length) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const int number = ++locks_;
    if (refuse_locks_from_ != 0 && number >= refuse_locks_from_) return EAGAIN;
    // Both ranges are half-open: with [100, 110) refused, a lock of 5 bytes at 95 ends at 100 and
    // passes, while one of 6 bytes is refused.
    if (refused_locks_ && offset < refused_locks_->offset + refused_locks_->length &&
        refused_locks_->offset < offset + length) {
      return EAGAIN;
    }
  }
  return TForwardingServices::Lock(handle, offset, length);
}

}  // namespace kestrel::testing
