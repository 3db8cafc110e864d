/*
 * Keeps two views of each file: the target's own, which sees every successful change, and a copy
 * by path of what would survive a cut. Open and Create start the copy, write-through writes patch
 * it, and Flush replaces it. Closing drops only the handle, so the copy lasts until PowerCut
 * writes it back.
 */
#include "engine/testing/power_cut_services.h"

#include <cerrno>
#include <fstream>

namespace kestrel::testing {

bool TPowerCutServices::Running() {
  ++calls_;
  // After 2 calls, StopAfter(1) sets 3: the next call counts as 3 and is refused, as are those
  // after it. Create counts here too.
  return stop_at_ == 0 || calls_ < stop_at_;
}

std::string TPowerCutServices::ReadWhole(engine::TOsHandle handle) {
  int64_t size = 0;
  Target().Size(handle, &size);
  std::string bytes(static_cast<size_t>(size), '\0');
  size_t done = 0;
  Target().Read(handle, 0, bytes.data(), bytes.size(), &done);
  bytes.resize(done);
  return bytes;
}

int TPowerCutServices::Open(const std::string& path, engine::TOsOpenMode mode, engine::TOsHandle* handle) {
  const int error = Target().Open(path, mode, handle);
  if (error != 0) return error;
  handles_[*handle] = {path, mode.write_through};
  // Only the first open takes a copy; doing so again on a reopen would make writes that were never
  // flushed count as durable.
  if (!durable_.contains(path)) durable_[path] = ReadWhole(*handle);
  return 0;
}

int TPowerCutServices::Create(const std::string& path, bool write_through, engine::TOsHandle* handle) {
  if (!Running()) return EIO;
  const int error = Target().Create(path, write_through, handle);
  if (error != 0) return error;
  handles_[*handle] = {path, write_through};
  durable_[path].clear();
  return 0;
}

int TPowerCutServices::Close(engine::TOsHandle handle) {
  handles_.erase(handle);
  return Target().Close(handle);
}

int TPowerCutServices::Write(engine::TOsHandle handle, int64_t offset, const void* buffer, size_t count,
                             size_t* done) {
  *done = 0;
  if (!Running()) return EIO;
  const int error = Target().Write(handle, offset, buffer, count, done);
  const auto it = handles_.find(handle);
  if (error == 0 && it != handles_.end() && it->second.write_through) {
    std::string& bytes = durable_[it->second.path];
    const size_t end = static_cast<size_t>(offset) + *done;
    // The copy may be shorter than the file, as plain writes do not reach it: with 4 durable
    // bytes, a write of 2 at 10 grows it to 12, with zeros from 4 to 9.
    if (bytes.size() < end) bytes.resize(end, '\0');
    bytes.replace(static_cast<size_t>(offset), *done, static_cast<const char*>(buffer), *done);
  }
  return error;
}

int TPowerCutServices::Truncate(engine::TOsHandle handle, int64_t size) {
  if (!Running()) return EIO;
  return Target().Truncate(handle, size);
}

int TPowerCutServices::Flush(engine::TOsHandle handle) {
  if (!Running()) return EIO;
  const int error = Target().Flush(handle);
  const auto it = handles_.find(handle);
  if (error == 0 && it != handles_.end()) durable_[it->second.path] = ReadWhole(handle);
  return error;
}

void TPowerCutServices::PowerCut() {
  for (const auto& [path, bytes] : durable_) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The machine is on again, so the files can be reopened and changed through this same object.
  stop_at_ = 0;
}

}  // namespace kestrel::testing
