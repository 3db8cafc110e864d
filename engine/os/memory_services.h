// TMemoryServices: the in-memory file list of the InMemory mode.
//
// Each file is a name (found without regard to letter case), a growable block
// of bytes and a list of locked regions. Handles carry no position: reads and
// writes are positional, the position is the file handler's. Sharing:
//   - a file open exclusively cannot be opened again (EBUSY);
//   - an open file cannot be opened exclusively or created anew (EBUSY);
//   - creating a listed file that nobody has open empties it;
//   - opening a name that is not listed fails with ENOENT.
// Locks: a region overlapping one listed by any handle (this one included) is
// refused with EAGAIN; an unlock removes the region of that handle with the
// same offset and length (EINVAL when there is none); closing a handle drops
// its regions. Every operation of every instance runs under one process-wide
// mutex. The clock, sleep, thread id and local time come from the target.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/os/forwarding_services.h"

namespace kestrel::engine {

class TMemoryServices : public TForwardingServices {
 public:
  // `clock` serves TickCount, Sleep, ThreadId and LocalTime; it must outlive this.
  explicit TMemoryServices(TOsServices& clock) : TForwardingServices(clock) {}

  int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) override;
  int Create(const std::string& path, bool write_through, TOsHandle* handle) override;
  int Close(TOsHandle handle) override;
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override;
  // A file grows up to kMaxFileSize (EFBIG beyond); a gap is zero-filled.
  int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) override;
  int Truncate(TOsHandle handle, int64_t size) override;
  int Size(TOsHandle handle, int64_t* size) override;
  int Flush(TOsHandle handle) override;
  int Lock(TOsHandle handle, int64_t offset, int64_t length) override;
  int Unlock(TOsHandle handle, int64_t offset, int64_t length) override;
  // Memory is no file system to map: reads go through Read.
  int IsLocalFileSystem(TOsHandle handle, bool* local) override;
  int Map(TOsHandle handle, size_t length, TOsMapping* mapping) override;
  int Unmap(const TOsMapping& mapping) override;
  int ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count) override;
  // EACCES while the file is open; ENOENT when it is not listed.
  int Delete(const std::string& path) override;
  // EACCES while open, ENOENT when not listed, EEXIST when `to` is listed.
  int Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  // The listed name, as it was created, or an empty string.
  std::string FindIgnoringCase(const std::string& path) override;

  // Files stay below the lock map, as files on disk do.
  static constexpr int64_t kMaxFileSize = 0x7FFF0000;

 private:
  struct TRegion {
    TOsHandle owner;
    int64_t offset;
    int64_t length;
  };
  struct TFile {
    std::string name;
    std::vector<uint8_t> data;
    int open_count = 0;
    bool open_exclusively = false;
    std::vector<TRegion> locks;
  };
  struct THandle {
    std::shared_ptr<TFile> file;
    bool read_only = false;
  };

  static std::mutex& Mutex();
  std::shared_ptr<TFile> Find(const std::string& name) const;
  THandle* FindHandle(TOsHandle handle);
  int AddHandle(const std::shared_ptr<TFile>& file, bool read_only, bool exclusive, TOsHandle* handle);

  std::vector<std::shared_ptr<TFile>> files_;
  std::unordered_map<TOsHandle, THandle> handles_;
  TOsHandle next_handle_ = 1;
};

}  // namespace kestrel::engine
