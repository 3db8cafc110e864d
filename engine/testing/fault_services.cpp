#include "engine/testing/fault_services.h"

#include <algorithm>
#include <cerrno>

namespace kestrel::testing {

void TFaultServices::FailWrite(int nth, int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  fail_write_at_ = writes_ + nth;
  fail_write_error_ = error;
}

void TFaultServices::ShortWrite(int nth, size_t keep) {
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

void TFaultServices::AllowLocks() {
  std::lock_guard<std::mutex> guard(mutex_);
  refused_locks_.reset();
}

void TFaultServices::RefuseOpen(int error) {
  std::lock_guard<std::mutex> guard(mutex_);
  open_error_ = error;
}

int TFaultServices::Writes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return writes_;
}

int TFaultServices::Open(const std::string& path, engine::TOsOpenMode mode, engine::TOsHandle* handle) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_error_ != 0) {
      *handle = engine::kNoOsHandle;
      return open_error_;
    }
  }
  return engine::TForwardingServices::Open(path, mode, handle);
}

int TFaultServices::Create(const std::string& path, bool write_through, engine::TOsHandle* handle) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (open_error_ != 0) {
      *handle = engine::kNoOsHandle;
      return open_error_;
    }
  }
  return engine::TForwardingServices::Create(path, write_through, handle);
}

int TFaultServices::Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) {
  size_t pass = count;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const int number = ++writes_;
    *done = 0;
    if (disk_full_) return ENOSPC;
    if (number == fail_write_at_) return fail_write_error_;
    if (number == short_write_at_) pass = std::min(count, short_write_keep_);
  }
  return engine::TForwardingServices::Write(handle, offset, buffer, pass, done);
}

int TFaultServices::Lock(engine::TOsHandle handle, int64_t offset, int64_t length) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (refused_locks_ && offset < refused_locks_->offset + refused_locks_->length &&
        refused_locks_->offset < offset + length) {
      return EAGAIN;
    }
  }
  return engine::TForwardingServices::Lock(handle, offset, length);
}

}  // namespace kestrel::testing
