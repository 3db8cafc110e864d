// TOsServices: the one seam between the engine and the operating system.
//
// Every file, lock, mapping, clock and thread service the engine uses goes
// through this interface, and only TFileHandler (and the session, for the clock and the
// thread id) calls it. Implementations:
//   TPosixServices     files on disk; locks are open-file-description locks
//   TMemoryServices    the session's in-memory file list (the InMemory mode)
//   TForwardingServices forwards every call to another implementation, so a
//                      test overrides one call (a short write, a full disk, a
//                      refused lock, the Nth write failing) and keeps the rest
//
// Conventions: calls never throw; they return 0 on success or an errno value
// (ENOENT, EACCES, ENOSPC, ...) on failure, and leave nothing half-done that
// the caller has to undo. Calls never wait for a lock. A handle owns its
// locks: closing it releases them, and two handles of one process exclude
// each other exactly as two processes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel::engine {

using TOsHandle = int64_t;
inline constexpr TOsHandle kNoOsHandle = -1;

enum class TOsAccess { ReadOnly, ReadWrite };
enum class TOsSharing { Shared, Exclusive };

// A read-only view of the first bytes of an open file, shared with its
// writers (see TOsServices::Map).
struct TOsMapping {
  const void* address = nullptr;
  size_t length = 0;
};

struct TOsOpenMode {
  TOsAccess access = TOsAccess::ReadWrite;
  TOsSharing sharing = TOsSharing::Shared;
  bool write_through = false;
};

// Broken-down local time, as the header time stamps and DOS dates need it.
struct TOsLocalTime {
  int year = 1980, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class TOsServices {
 public:
  virtual ~TOsServices() = default;

  // Opens an existing file. A refused sharing mode (another handle holds the
  // file exclusively, or this open is exclusive and another handle has it
  // open) fails with EBUSY. A handle opened ReadOnly refuses writes and
  // truncation with EACCES.
  virtual int Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) = 0;
  // Creates the file or empties an existing one, read-write and exclusive.
  // A file another handle has open is left as it is: EBUSY.
  virtual int Create(const std::string& path, bool write_through, TOsHandle* handle) = 0;
  virtual int Close(TOsHandle handle) = 0;

  // Positional reads and writes; `*done` tells how many bytes moved (a read
  // past the end moves fewer without failing).
  virtual int Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) = 0;
  virtual int Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) = 0;
  virtual int Truncate(TOsHandle handle, int64_t size) = 0;
  virtual int Size(TOsHandle handle, int64_t* size) = 0;
  virtual int Flush(TOsHandle handle) = 0;

  // Byte-range locks without waiting: a range overlapping one held by any
  // handle, this one included, is refused with EAGAIN (ranges never merge or
  // split). A range must be non-empty and end at or before the sharing byte of
  // engine/os/lock_map.h (EINVAL otherwise). Unlock takes exactly the range that
  // was locked by this handle (EINVAL when there is none).
  virtual int Lock(TOsHandle handle, int64_t offset, int64_t length) = 0;
  virtual int Unlock(TOsHandle handle, int64_t offset, int64_t length) = 0;

  // Whether the file lies on a file system of this machine, where a shared
  // mapping shows every write to the file at once; false on network file
  // systems (NFS, SMB/CIFS, FUSE, ...), whose other clients' writes a mapping
  // need not show. The base answers false.
  virtual int IsLocalFileSystem(TOsHandle handle, bool* local);
  // Maps the first `length` bytes of an open file read-only and shared; the
  // view lives until Unmap, independent of the handle. ENOTSUP where files
  // cannot be mapped (the base, the in-memory file list).
  virtual int Map(TOsHandle handle, size_t length, TOsMapping* mapping);
  virtual int Unmap(const TOsMapping& mapping);
  // Copies `count` bytes at `offset` of a view. A file cut short under the
  // view fails with EFAULT instead of faulting; EINVAL beyond the view.
  virtual int ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count);

  virtual int Delete(const std::string& path) = 0;
  // Never replaces an existing file (EEXIST).
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Whether the user may not write the file (its read-only attribute).
  virtual bool IsReadOnly(const std::string& path) = 0;
  // The existing file whose name equals `path` without regard to letter case
  // in its last component, or an empty string. An exact match wins.
  virtual std::string FindIgnoringCase(const std::string& path) = 0;

  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual uint32_t ThreadId() = 0;
  virtual TOsLocalTime LocalTime() = 0;
};

}  // namespace kestrel::engine
