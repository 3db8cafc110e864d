/*
 * Keeps files as byte vectors in memory and serves handles on them. Names lead through files_ and
 * handles through handles_ to the same shared TFile, which carries the contents, the open state
 * and the locked regions for all its handles. A typical operation takes the mutex, resolves its
 * name or handle, checks its arguments and only then changes anything. Find, FindHandle and
 * AddHandle take no mutex themselves: their callers already hold it, and it is not recursive.
 */
#include "engine/os/memory_services.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/text.h"
#include "engine/os/lock_map.h"

namespace kestrel::engine {
namespace {}  // namespace

// A function-local static is constructed once, on first use, even when several threads arrive
// together.
std::mutex& TMemoryServices::Mutex() {
  static std::mutex mutex;
  return mutex;
}

// Linear search for the first match. At most one can exist, since Create reuses a listed name that
// differs only in case and Rename refuses one.
std::shared_ptr<TMemoryServices::TFile> TMemoryServices::Find(const std::string& name) const {
  for (const auto& file : files_) {
    if (base::EqualsIgnoringCase(file->name, name)) return file;
  }
  return nullptr;
}

// The pointer leads into the map's own element: it survives later insertions but not the erasure
// of that handle.
TMemoryServices::THandle* TMemoryServices::FindHandle(TOsHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

int TMemoryServices::AddHandle(const std::shared_ptr<TFile>& file, bool read_only, bool exclusive,
                               TOsHandle* handle) {
  try {
    // The insertion comes first because it can throw: on ENOMEM the open count, the sharing flag
    // and the next number are still untouched. Numbers count up from 1 and are not reused, so a
    // closed handle yields EBADF instead of reaching another file.
    handles_.emplace(next_handle_, THandle{file, read_only});
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  *handle = next_handle_++;
  ++file->open_count;
  // Plain assignment is enough, because callers admit an exclusive open only at count 0 and a
  // shared one only while the flag is false.
  file->open_exclusively = exclusive;
  return 0;
}

int TMemoryServices::Open(const std::string& path, TOsOpenMode mode, TOsHandle* handle) {
  *handle = kNoOsHandle;
  std::lock_guard<std::mutex> guard(Mutex());
  const auto file = Find(path);
  if (file == nullptr) return ENOENT;
  const bool exclusive = mode.sharing == TOsSharing::Exclusive;
  if (file->open_exclusively || (exclusive && file->open_count > 0)) return EBUSY;
  return AddHandle(file, mode.access == TOsAccess::ReadOnly, exclusive, handle);
}

int TMemoryServices::Create(const std::string& path, bool, TOsHandle* handle) {
  *handle = kNoOsHandle;
  std::lock_guard<std::mutex> guard(Mutex());
  auto file = Find(path);
  if (file != nullptr) {
    if (file->open_count > 0) return EBUSY;
    // No region can be left in the list here: with a count of 0, each former handle has dropped
    // its own in Close.
    file->data.clear();
    // clear() keeps the capacity; this asks for the memory back.
    file->data.shrink_to_fit();
  } else {
    try {
      file = std::make_shared<TFile>();
      file->name = path;
      files_.push_back(file);
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
  }
  return AddHandle(file, false, true, handle);
}

int TMemoryServices::Close(TOsHandle handle) {
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  TFile& file = *open->file;
  std::erase_if(file.locks, [&](const TRegion& region) { return region.owner == handle; });
  --file.open_count;
  // Correct for both kinds of handle: an exclusive one was the only one, and with shared ones the
  // flag was already false.
  file.open_exclusively = false;
  // Last, because it destroys the THandle that `open` points to.
  handles_.erase(handle);
  return 0;
}

int TMemoryServices::Read(TOsHandle handle, int64_t offset, void* buffer, size_t count, size_t* done) {
  *done = 0;
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  if (offset < 0) return EINVAL;
  const auto& data = open->file->data;
  // Also keeps the subtraction below from wrapping. In a file of 10 bytes, a read of 5 at offset 8
  // moves 2, and one at offset 10 moves 0 and still succeeds.
  if (static_cast<uint64_t>(offset) >= data.size()) return 0;
  *done = std::min(count, data.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, data.data() + offset, *done);
  return 0;
}

int TMemoryServices::Write(TOsHandle handle, int64_t offset, const void* buffer, size_t count, size_t* done) {
  *done = 0;
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  if (open->read_only) return EACCES;
  if (offset < 0) return EINVAL;
  // Comparing with the room left avoids overflow in offset + count. At kMaxFileSize - 4, 4 bytes
  // fit and 5 are refused whole, with nothing written.
  if (offset > kMaxFileSize || count > static_cast<uint64_t>(kMaxFileSize - offset)) return EFBIG;
  auto& data = open->file->data;
  const size_t end = static_cast<size_t>(offset) + count;
  try {
    // Growing before the copy means a failed allocation leaves the contents as they were. Writing
    // 2 bytes at offset 10 of a 4-byte file gives size 12, with bytes 4 to 9 zero.
    if (end > data.size()) data.resize(end);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  if (count > 0) std::memcpy(data.data() + offset, buffer, count);
  *done = count;
  return 0;
}

int TMemoryServices::Truncate(TOsHandle handle, int64_t size) {
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  if (open->read_only) return EACCES;
  if (size < 0) return EINVAL;
  if (size > kMaxFileSize) return EFBIG;
  try {
    // Cuts the tail or extends with zeros, as the size requires.
    open->file->data.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

// This and the mapping calls name TOsServices explicitly to bypass the forwarding parent, which
// would pass this list's handle numbers to the clock's object, where they mean something else.
int TMemoryServices::IsLocalFileSystem(TOsHandle handle, bool* local) {
  return TOsServices::IsLocalFileSystem(handle, local);
}
int TMemoryServices::Map(TOsHandle handle, size_t length, TOsMapping* mapping) {
  return TOsServices::Map(handle, length, mapping);
}
int TMemoryServices::Unmap(const TOsMapping& mapping) { return TOsServices::Unmap(mapping); }
int TMemoryServices::ReadMapped(const TOsMapping& mapping, size_t offset, void* buffer, size_t count) {
  return TOsServices::ReadMapped(mapping, offset, buffer, count);
}

int TMemoryServices::Size(TOsHandle handle, int64_t* size) {
  *size = 0;
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  *size = static_cast<int64_t>(open->file->data.size());
  return 0;
}

// There is nothing to write out, so only the handle is checked.
int TMemoryServices::Flush(TOsHandle handle) {
  std::lock_guard<std::mutex> guard(Mutex());
  return FindHandle(handle) == nullptr ? EBADF : 0;
}

int TMemoryServices::Lock(TOsHandle handle, int64_t offset, int64_t length) {
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  // Written as a subtraction so that a huge length cannot overflow. At offset 0x7FFFFFFF the
  // difference is 1, so length 1 passes and 2 is refused; an offset at or past the sharing byte
  // leaves no room at all.
  if (offset < 0 || length <= 0 || length > kSharingByteOffset - offset) return EINVAL;
  auto& locks = open->file->locks;
  for (const TRegion& region : locks) {
    // Ranges are half-open, so neighbours do not collide: records 1 and 2 lock 0x7FFFFFFD and
    // 0x7FFFFFFC side by side. Reader byte 1 at 0x7FFFFFFE does collide with the writer window,
    // which ends just before 0x7FFFFFFF.
    if (offset < region.offset + region.length && region.offset < offset + length) return EAGAIN;
  }
  try {
    locks.push_back({handle, offset, length});
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

int TMemoryServices::Unlock(TOsHandle handle, int64_t offset, int64_t length) {
  std::lock_guard<std::mutex> guard(Mutex());
  THandle* open = FindHandle(handle);
  if (open == nullptr) return EBADF;
  auto& locks = open->file->locks;
  const auto region = std::find_if(locks.begin(), locks.end(), [&](const TRegion& r) {
    // Matching the owner keeps one handle from releasing another's region.
    return r.owner == handle && r.offset == offset && r.length == length;
  });
  if (region == locks.end()) return EINVAL;
  locks.erase(region);
  return 0;
}

int TMemoryServices::Delete(const std::string& path) {
  std::lock_guard<std::mutex> guard(Mutex());
  const auto file = Find(path);
  if (file == nullptr) return ENOENT;
  // Refusing open files keeps each file that a handle refers to in files_.
  if (file->open_count > 0) return EACCES;
  std::erase(files_, file);
  return 0;
}

int TMemoryServices::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(Mutex());
  const auto file = Find(from);
  if (file == nullptr) return ENOENT;
  if (file->open_count > 0) return EACCES;
  // Finding the file itself is allowed, so a rename may change only letter case, as from "a.dat"
  // to "A.dat".
  if (const auto other = Find(to); other != nullptr && other != file) return EEXIST;
  try {
    file->name = to;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  return 0;
}

bool TMemoryServices::Exists(const std::string& path) {
  std::lock_guard<std::mutex> guard(Mutex());
  return Find(path) != nullptr;
}

// Files here have no such attribute, so the answer needs neither a lookup nor the mutex.
bool TMemoryServices::IsReadOnly(const std::string&) { return false; }

std::string TMemoryServices::FindIgnoringCase(const std::string& path) {
  std::lock_guard<std::mutex> guard(Mutex());
  const auto file = Find(path);
  // The name is copied while the mutex is still held, so a later rename cannot alter the result.
  return file == nullptr ? "" : file->name;
}

}  // namespace kestrel::engine
