// TPosixServices: the operating-system seam on Linux files.
//
// Files are opened with open(2) and read and written positionally; all locks,
// the sharing modes included, are open-file-description locks on the bytes of
// the lock map (engine/os/lock_map.h). Safe to use from several threads.
#pragma once

#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/os/os_services.h"

namespace kestrel::engine {

class TPosixServices : public TOsServices {
 public:
  TPosixServices() = default;
  ~TPosixServices() override;  // closes every handle still open
  TPosixServices(const TPosixServices&) = delete;
  TPosixServices& operator=(const TPosixServices&) = delete;

  int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) override;
  int Create(const std::string& path, bool write_through, TOsHandle* handle) override;
  int Close(TOsHandle handle) override;
  int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) override;
  int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) override;
  int Truncate(TOsHandle handle, int64_t size) override;
  int Size(TOsHandle handle, int64_t* size) override;
  int Flush(TOsHandle handle) override;
  // Ranges must be non-empty and end at or before the sharing byte (EINVAL
  // otherwise). A range overlapping one this handle holds is refused too:
  // ranges of one handle never merge or split.
  int Lock(TOsHandle handle, int64_t offset, int64_t length) override;
  // EINVAL when this handle holds no lock of exactly that range.
  int Unlock(TOsHandle handle, int64_t offset, int64_t length) override;
  // ext2/3/4, xfs, btrfs, tmpfs and the other disk and memory file systems
  // of this machine; anything else (network, FUSE, overlay) is not local.
  int IsLocalFileSystem(TOsHandle handle, bool* local) override;
  int Map(TOsHandle handle, size_t length, TOsMapping* mapping) override;
  int Unmap(const TOsMapping& mapping) override;
  // EFAULT when the file no longer reaches the bytes (SIGBUS caught).
  int ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count) override;
  int Delete(const std::string& path) override;
  // Never replaces an existing file: EEXIST.
  int Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;
  bool IsReadOnly(const std::string& path) override;
  std::string FindIgnoringCase(const std::string& path) override;
  uint32_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
  uint32_t ThreadId() override;
  TOsLocalTime LocalTime() override;

 private:
  struct TRange {
    int64_t offset;
    int64_t length;
  };
  // What the kernel does not remember for a descriptor.
  struct THandleState {
    bool read_only = false;  // opened for reading: writes are refused with EACCES
    bool writable = true;    // the descriptor itself is open for writing
    std::vector<TRange> locks;
  };

  int Register(int fd, bool read_only, bool writable, TOsHandle* handle);

  std::mutex mutex_;
  std::unordered_map<int, THandleState> handles_;
};

}  // namespace kestrel::engine
