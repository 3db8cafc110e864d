// TFileHandler: one open file of a table (data, index or blob file).
//
// It names, opens, creates, reads, writes and locks the file through the
// session's TOsServices (the disk, or the in-memory file list when InMemory is
// set) and is the one place where an operating-system failure becomes an
// engine error: every failure raises EEngineError with the code of the errno
// mapping and this file's full name in the error context. The first page of
// a file open shared on a local file system is also mapped, for the update
// counters the protocols look at before every access (ReadHead).
//
// States: closed -> Open/Create -> open -> Close -> closed. The settings name,
// in-memory, exclusive and read-only change only while closed (10031 when
// open); write-through set while open is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/os/os_services.h"

namespace kestrel::engine {

class TFileSession;
class TPendingWrites;
class TKnownBytes;

enum class TSeekOrigin { Beginning = 0, Current = 1, End = 2 };

class TFileHandler {
 public:
  explicit TFileHandler(TFileSession& session);
  virtual ~TFileHandler();  // closes the file when open
  TFileHandler(const TFileHandler&) = delete;
  TFileHandler& operator=(const TFileHandler&) = delete;

  // The name as given passes through NameRule() (the data, index and blob
  // files replace the extension); FileName() is the result.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return file_name_; }

  void SetInMemory(bool on);
  void SetExclusive(bool on);
  void SetReadOnly(bool on);
  void SetWriteThrough(bool on);
  bool InMemory() const { return in_memory_; }
  bool Exclusive() const { return exclusive_; }
  // True when opened read-only, by setting or because of the file's attribute.
  bool ReadOnly() const { return read_only_ || read_only_attribute_; }
  bool ReadOnlyAttribute() const { return read_only_attribute_; }
  bool WriteThrough() const { return write_through_; }
  bool IsOpen() const { return handle_ != kNoOsHandle; }

  // 11010 when the file does not exist (a name that differs only in letter
  // case is used when the exact one does not exist); sharing refused -> 11013;
  // 10031 when already open.
  void Open();
  // Creates or replaces the file, read-write, not shared. 10031 when open,
  // 10253 when not exclusive.
  void Create();
  void Close();
  // 10031 when open; a failure of the system -> 9220.
  void Delete();
  // 10031 when open; the new name passes through NameRule(); failure -> 11047.
  void Rename(const std::string& new_name);
  // Whole-file copies of this open file to another path (created or
  // replaced; removed again when the copy fails), and from one (this file
  // then holds exactly the other's bytes). Both go through this file's seam
  // and leave the position alone; 11014 when this file is not open.
  void CopyTo(const std::string& path);
  void CopyFrom(const std::string& path);
  // Whether the file exists, by the same name rule as Open.
  bool Exists() const;

  int64_t Seek(int64_t offset, TSeekOrigin origin);
  // A short read fails with 9217 unless allowed; returns the bytes read.
  size_t Read(void* buffer, size_t count, bool short_read_allowed = false);
  // Count 0 truncates the file at the position; a short write fails with 9218.
  void Write(const void* buffer, size_t count);
  // Reads and writes at an offset (Seek and Read/Write in one call).
  size_t ReadAt(int64_t offset, void* buffer, size_t count, bool short_read_allowed = false);
  void WriteAt(int64_t offset, const void* buffer, size_t count);
  // ReadAt with a short read allowed, for the first kHeadBytes of the file
  // (the header's update counter, looked at before every access): through a
  // shared read-only mapping of the file's first page when the file is open
  // shared on a local file system (TOsServices::IsLocalFileSystem), else, and
  // while writes are pending, with a read. Both read the same bytes of a file
  // that reaches them; of a file cut short under the mapping, the bytes past
  // its end in its last page read as zeros, and a file left without its first
  // page reads as the read would (never a fault). The mapping is made at the
  // first call and ends at Close.
  size_t ReadHead(int64_t offset, void* buffer, size_t count);
  static constexpr size_t kHeadBytes = 4096;
  int64_t Size();
  void Flush();

  // Byte-range lock of this handle; never waits. Returns false when refused
  // (a range another handle, or this one, holds or overlaps; a range reaching
  // the sharing byte of engine/os/lock_map.h). 11014 when the file is not open.
  bool Lock(int64_t offset, int64_t length);
  bool Unlock(int64_t offset, int64_t length);

  // While set, writes are held in `pending` instead of reaching the file, and
  // reads and Size see them (a post under its rollback journal); null writes
  // to the file again. A truncation while set fails with 9218: posts never
  // truncate.
  void SetPendingWrites(TPendingWrites* pending) { pending_ = pending; }
  bool HasPendingWrites() const { return pending_ != nullptr; }
  // While set, `known` learns the bytes of every read from the file and the
  // file's length while writes are pending (under a post's locks, so no other
  // process is writing), and the bytes of every write that reaches the file;
  // it forgets all on a truncation or a write that failed (known_bytes.h).
  // Null stops it.
  void SetKnownBytes(TKnownBytes* known) { known_ = known; }

  TFileSession& Session() const { return session_; }

  // Raises EEngineError `code` with this file's name in the error context.
  [[noreturn]] void Fail(int code) const;

 protected:
  // Turns a given name into the file's full name; the base keeps it.
  virtual std::string NameRule(const std::string& name) const { return name; }

 private:
  TOsServices& Os() const;
  // The existing name Open, Delete and Rename use: the exact one or one that
  // differs only in letter case; empty when there is none.
  std::string ExistingName() const;
  [[noreturn]] void FailOs(int os_error) const;
  [[noreturn]] void Raise(int code, int os_error) const;
  void RefuseWhenOpen() const;

  TFileSession& session_;
  std::string file_name_;
  TOsHandle handle_ = kNoOsHandle;
  // The mapping of ReadHead; looked for once per open.
  TOsMapping head_;
  bool head_looked_for_ = false;
  TOsServices* open_os_ = nullptr;  // the seam the handle belongs to, while open
  TPendingWrites* pending_ = nullptr;
  TKnownBytes* known_ = nullptr;
  int64_t position_ = 0;
  bool in_memory_ = false;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool read_only_attribute_ = false;
  bool write_through_ = false;
};

}  // namespace kestrel::engine
