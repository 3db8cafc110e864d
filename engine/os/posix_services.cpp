// Linux files behind the seam.
//
// Why open-file-description locks and not classic POSIX (fcntl F_SETLK)
// locks: classic locks belong to the process. Two handles of one process on
// the same file share them, so a second table object in the same process
// would be granted the locks the first one holds, and closing either
// descriptor silently drops every lock the process holds on that file. The
// engine needs a lock owner per handle, as two table objects in one process
// must exclude each other exactly as two processes do. OFD locks
// (F_OFD_SETLK) are owned by the open file description: each open(2) makes a
// new owner, and only closing that description releases its locks. flock(2)
// has a per-description owner too, but locks only whole files.
//
// Sharing modes: Linux has none, so an open takes a lock on the sharing byte
// beyond the lock map (engine/os/lock_map.h): a read lock for a shared open, a
// write lock for an exclusive open or a create. Readers coexist, a writer
// excludes everyone, and a refusal is reported as EBUSY (the sharing
// violation), apart from EACCES (no permission).
//
// Shared read-only mappings of a file's first bytes (the headers' update
// counters, looked at before every access) are made only on file systems of
// this machine, where the page cache every write goes through is the mapped
// one; the list below names them, and any other (NFS, SMB/CIFS, FUSE, a
// cluster file system, an overlay that may still show a lower layer's copy)
// keeps reading with pread. A read of a mapped page that the file no longer
// reaches (cut short under the mapping by someone outside the lock protocol)
// raises SIGBUS: ReadMapped catches it for the reading thread alone and
// reports EFAULT. The handler is installed once per process, at the first
// mapping, and hands every SIGBUS that no mapped read raised to the
// disposition it replaced.
//
// A write lock needs a descriptor open for writing, and every protocol lock is
// exclusive, so a read-only open still opens the file for reading and writing
// when the user may, and this class refuses its writes itself. Only when the
// user may not write the file at all is the descriptor read-only; its locks
// are then read locks, which still exclude every writer lock (and any writer
// of the file has write permission) but not one another.
#include "engine/os/posix_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/text.h"
#include "engine/os/lock_map.h"

namespace kestrel::engine {
namespace {

// fcntl reports a conflicting OFD lock as EAGAIN or EACCES; the seam as EAGAIN.
int SetLock(int fd, short type, int64_t offset, int64_t length) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  lock.l_pid = 0;  // required for OFD locks
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

bool ValidFd(TOsHandle handle) { return handle >= 0 && handle <= INT_MAX; }

// statfs(2) f_type of the file systems whose mappings show every write at once.
constexpr unsigned long kLocalFileSystems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0xF2F52010,  // f2fs
    0x2FC12FC1,  // zfs
    0xCA451A4E,  // bcachefs
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
    0x4D44,      // vfat
    0x2011BAB0,  // exfat
    0x482B,      // hfsplus
};

// The mapped read of this thread in progress, for the SIGBUS handler.
thread_local sigjmp_buf* t_mapped_read = nullptr;
struct sigaction g_previous_sigbus = {};
std::once_flag g_sigbus_installed;

void OnSigbus(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = t_mapped_read) siglongjmp(*jump, 1);
  // Not raised by a mapped read: as before this handler.
  const struct sigaction& previous = g_previous_sigbus;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler == SIG_IGN) {
    return;
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
  } else {
    // Default: restore it and let the signal end the process, as it would have.
    sigaction(SIGBUS, &previous, nullptr);
    raise(SIGBUS);
  }
}

void InstallSigbusHandler() {
  struct sigaction action = {};
  action.sa_sigaction = OnSigbus;
  // Not blocked while handled: the jump out of the handler then leaves the
  // signal mask as it was without saving it (which would cost a system call
  // per read).
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous_sigbus);
}

bool Overlaps(int64_t a_offset, int64_t a_length, int64_t b_offset, int64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

}  // namespace

TPosixServices::~TPosixServices() {
  for (const auto& [fd, state] : handles_) close(fd);
}

int TPosixServices::Register(int fd, bool read_only, bool writable, TOsHandle* handle) {
  std::lock_guard<std::mutex> guard(mutex_);
  try {
    handles_[fd] = THandleState{read_only, writable, {}};
  } catch (const std::bad_alloc&) {
    close(fd);
    return ENOMEM;
  }
  *handle = fd;
  return 0;
}

int TPosixServices::Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) {
  *handle = kNoOsHandle;
  const int flags = O_CLOEXEC | (mode.write_through ? O_DSYNC : 0);
  const bool read_only = mode.access == TOsAccess::ReadOnly;
  bool writable = true;
  int fd = open(path.c_str(), flags | O_RDWR);
  if (fd < 0 && read_only && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    writable = false;
    fd = open(path.c_str(), flags | O_RDONLY);
  }
  if (fd < 0) return errno;
  const short type = mode.sharing == TOsSharing::Exclusive && writable ? F_WRLCK : F_RDLCK;
  if (const int error = SetLock(fd, type, kSharingByteOffset, kLockByteLength); error != 0) {
    close(fd);
    return error == EAGAIN ? EBUSY : error;
  }
  return Register(fd, read_only, writable, handle);
}

// The file is emptied only after the exclusive sharing lock is held, so a
// create never empties a file that another handle has open.
int TPosixServices::Create(const std::string& path, bool write_through, TOsHandle* handle) {
  *handle = kNoOsHandle;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (write_through ? O_DSYNC : 0), 0666);
  if (fd < 0) return errno;
  if (const int error = SetLock(fd, F_WRLCK, kSharingByteOffset, kLockByteLength); error != 0) {
    close(fd);
    return error == EAGAIN ? EBUSY : error;
  }
  if (ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  return Register(fd, false, true, handle);
}

int TPosixServices::Close(TOsHandle handle) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ValidFd(handle) || handles_.erase(static_cast<int>(handle)) == 0) return EBADF;
  }
  return close(static_cast<int>(handle)) == 0 ? 0 : errno;
}

int TPosixServices::Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) {
  *done = 0;
  if (!ValidFd(handle)) return EBADF;
  if (offset < 0) return EINVAL;
  auto* bytes = static_cast<char*>(buffer);
  while (*done < count) {
    const ssize_t n = pread(static_cast<int>(handle), bytes + *done, count - *done, offset + *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;  // end of file
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int TPosixServices::Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) {
  *done = 0;
  if (!ValidFd(handle)) return EBADF;
  if (offset < 0) return EINVAL;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = handles_.find(static_cast<int>(handle));
    if (it == handles_.end()) return EBADF;
    if (it->second.read_only) return EACCES;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  while (*done < count) {
    const ssize_t n = pwrite(static_cast<int>(handle), bytes + *done, count - *done, offset + *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    *done += static_cast<size_t>(n);
  }
  return 0;
}

int TPosixServices::Truncate(TOsHandle handle, int64_t size) {
  if (!ValidFd(handle)) return EBADF;
  if (size < 0) return EINVAL;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = handles_.find(static_cast<int>(handle));
    if (it == handles_.end()) return EBADF;
    if (it->second.read_only) return EACCES;
  }
  return ftruncate(static_cast<int>(handle), size) == 0 ? 0 : errno;
}

int TPosixServices::Size(TOsHandle handle, int64_t* size) {
  *size = 0;
  if (!ValidFd(handle)) return EBADF;
  // Reads and writes name their offsets, so moving the handle's position
  // costs nothing; the seek is a cheaper call than fstat.
  const off_t end = lseek(static_cast<int>(handle), 0, SEEK_END);
  if (end < 0) return errno;
  *size = end;
  return 0;
}

int TPosixServices::IsLocalFileSystem(TOsHandle handle, bool* local) {
  *local = false;
  if (!ValidFd(handle)) return EBADF;
  struct statfs info = {};
  if (fstatfs(static_cast<int>(handle), &info) != 0) return errno;
  const auto type = static_cast<unsigned long>(info.f_type);
  *local = std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), type) !=
           std::end(kLocalFileSystems);
  return 0;
}

int TPosixServices::Map(TOsHandle handle, size_t length, TOsMapping* mapping) {
  *mapping = TOsMapping{};
  if (!ValidFd(handle)) return EBADF;
  if (length == 0) return EINVAL;
  std::call_once(g_sigbus_installed, InstallSigbusHandler);
  void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, static_cast<int>(handle), 0);
  if (address == MAP_FAILED) return errno;
  *mapping = TOsMapping{address, length};
  return 0;
}

int TPosixServices::Unmap(const TOsMapping& mapping) {
  if (mapping.address == nullptr) return EINVAL;
  return munmap(const_cast<void*>(mapping.address), mapping.length) == 0 ? 0 : errno;
}

int TPosixServices::ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count) {
  if (mapping.address == nullptr || offset > mapping.length || count > mapping.length - offset) return EINVAL;
  const volatile auto* from = static_cast<const volatile uint8_t*>(mapping.address) + offset;
  auto* to = static_cast<uint8_t*>(buffer);
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    t_mapped_read = nullptr;
    return EFAULT;
  }
  t_mapped_read = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_mapped_read = nullptr;
  return 0;
}

int TPosixServices::Flush(TOsHandle handle) {
  if (!ValidFd(handle)) return EBADF;
  return fdatasync(static_cast<int>(handle)) == 0 ? 0 : errno;
}

int TPosixServices::Lock(TOsHandle handle, int64_t offset, int64_t length) {
  if (!ValidFd(handle)) return EBADF;
  if (offset < 0 || length <= 0 || length > kSharingByteOffset - offset) return EINVAL;
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = handles_.find(static_cast<int>(handle));
  if (it == handles_.end()) return EBADF;
  THandleState& state = it->second;
  for (const TRange& held : state.locks) {
    if (Overlaps(held.offset, held.length, offset, length)) return EAGAIN;
  }
  try {
    state.locks.reserve(state.locks.size() + 1);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  if (const int error = SetLock(static_cast<int>(handle), state.writable ? F_WRLCK : F_RDLCK, offset, length);
      error != 0) {
    return error;
  }
  state.locks.push_back({offset, length});
  return 0;
}

int TPosixServices::Unlock(TOsHandle handle, int64_t offset, int64_t length) {
  if (!ValidFd(handle)) return EBADF;
  std::lock_guard<std::mutex> guard(mutex_);
  const auto it = handles_.find(static_cast<int>(handle));
  if (it == handles_.end()) return EBADF;
  auto& locks = it->second.locks;
  const auto held = std::find_if(locks.begin(), locks.end(), [&](const TRange& range) {
    return range.offset == offset && range.length == length;
  });
  if (held == locks.end()) return EINVAL;
  if (const int error = SetLock(static_cast<int>(handle), F_UNLCK, offset, length); error != 0) return error;
  locks.erase(held);
  return 0;
}

int TPosixServices::Delete(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

int TPosixServices::Rename(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: check, then rename.
  if (Exists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool TPosixServices::Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The owner's write bit is the attribute for the owner and for the
// super-user (for whom access(2) grants everything); for anyone else, whether
// they may write the file. A read-only file system makes every file
// read-only, and so does the immutable flag (EPERM), which binds the
// super-user too.
bool TPosixServices::IsReadOnly(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  const bool may_write = faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  if (!may_write && (errno == EROFS || errno == EPERM)) return true;
  if (info.st_uid == geteuid() || geteuid() == 0) return (info.st_mode & S_IWUSR) == 0;
  return !may_write;
}

std::string TPosixServices::FindIgnoringCase(const std::string& path) {
  if (Exists(path)) return path;
  const size_t slash = path.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = path.substr(prefix.size());
  if (base.empty()) return "";
  DIR* dir = opendir(prefix.empty() ? "." : prefix.c_str());
  if (dir == nullptr) return "";
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    // The smallest of several matches, so that the choice does not depend on
    // the directory's order.
    if (kestrel::base::EqualsIgnoringCase(entry->d_name, base) && (found.empty() || found > entry->d_name)) {
      found = entry->d_name;
    }
  }
  closedir(dir);
  return found.empty() ? "" : prefix + found;
}

uint32_t TPosixServices::TickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<uint32_t>(ms);
}

void TPosixServices::Sleep(uint32_t milliseconds) {
  timespec rest = {static_cast<time_t>(milliseconds / 1000),
                   static_cast<long>(milliseconds % 1000) * 1000000};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

uint32_t TPosixServices::ThreadId() { return static_cast<uint32_t>(gettid()); }

TOsLocalTime TPosixServices::LocalTime() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local = {};
  localtime_r(&now.tv_sec, &local);
  TOsLocalTime result;
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  result.second = std::min(local.tm_sec, 59);  // a leap second counts as the last second
  result.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return result;
}

}  // namespace kestrel::engine
