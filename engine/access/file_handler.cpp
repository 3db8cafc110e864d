/*
 * Carries out a table file's operations on a handle from the session's operating-system seam,
 * keeping the file position itself and passing an explicit offset with each transfer. The seam
 * that opened the file is remembered and used until it is closed. Two optional helpers can be
 * attached: one holds back writes and is laid over reads, the other is told which bytes the file
 * is known to contain. Failures end in Raise, which adds the file name and hands the error to the
 * session.
 */
#include "engine/access/file_handler.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/access/file_session.h"
#include "engine/access/known_bytes.h"
#include "engine/access/pending_writes.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

// Copies every byte of `from` to `to` from offset 0; `to` ends exactly as long.
// Returns an errno value, or -kErrRead / -kErrWrite for a short transfer.
int CopyBytes(TOsServices& os, TOsHandle from, TOsHandle to) {
  int64_t size = 0;
  if (const int error = os.Size(from, &size)) return error;
  std::vector<char> chunk;
  try {
    chunk.resize(kCopyChunk);
  } catch (const std::bad_alloc&) {
    // Returned rather than thrown, so that CopyTo still gets to delete its unfinished target.
    return ENOMEM;
  }
  for (int64_t offset = 0; offset < size;) {
    // The last chunk takes what is left: 150000 bytes are copied as 65536, 65536 and 18928.
    const size_t want = static_cast<size_t>(std::min<int64_t>(kCopyChunk, size - offset));
    size_t done = 0;
    if (const int error = os.Read(from, offset, chunk.data(), want, &done)) return error;
    if (done < want) return -kErrRead;
    if (const int error = os.Write(to, offset, chunk.data(), want, &done)) return error;
    if (done < want) return -kErrWrite;
    offset += static_cast<int64_t>(want);
  }
  // Cuts off what a longer target held before: 100 bytes copied over a 300-byte file leave 100.
  return os.Truncate(to, size);
}

// Closes a seam handle when the scope ends, so that an error never leaves one open.
class TScopedHandle {
 public:
  explicit TScopedHandle(TOsServices& os) : os_(os) {}
  ~TScopedHandle() {
    // The handle stays kNoOsHandle when the open or create failed, and then there is nothing to
    // close.
    if (handle_ != kNoOsHandle) os_.Close(handle_);
  }
  TScopedHandle(const TScopedHandle&) = delete;
  TScopedHandle& operator=(const TScopedHandle&) = delete;
  TOsHandle* Out() { return &handle_; }
  TOsHandle Get() const { return handle_; }

 private:
  TOsServices& os_;
  TOsHandle handle_ = kNoOsHandle;
};

}  // namespace

TFileHandler::TFileHandler(TFileSession& session) : session_(session) {}

TFileHandler::~TFileHandler() {
  if (!IsOpen()) return;
  if (head_.address != nullptr) open_os_->Unmap(head_);
  open_os_->Close(handle_);
}

TOsServices& TFileHandler::Os() const {
  // An open file stays with the seam that issued its handle, even if the session's disk is
  // replaced meanwhile; only a closed file asks the session.
  return open_os_ != nullptr ? *open_os_ : session_.ServicesFor(in_memory_);
}

void TFileHandler::RefuseWhenOpen() const {
  if (IsOpen()) Fail(kErrInUse);
}

void TFileHandler::SetFileName(const std::string& name) {
  RefuseWhenOpen();
  file_name_ = NameRule(name);
}

void TFileHandler::SetInMemory(bool on) {
  RefuseWhenOpen();
  in_memory_ = on;
}

void TFileHandler::SetExclusive(bool on) {
  RefuseWhenOpen();
  exclusive_ = on;
}

void TFileHandler::SetReadOnly(bool on) {
  RefuseWhenOpen();
  read_only_ = on;
}

void TFileHandler::SetWriteThrough(bool on) {
  if (!IsOpen()) write_through_ = on;
}

std::string TFileHandler::ExistingName() const {
  // Without a name there is nothing to look up, and the empty result makes Open fail as for a
  // missing file.
  return file_name_.empty() ? std::string() : Os().FindIgnoringCase(file_name_);
}

void TFileHandler::Open() {
  RefuseWhenOpen();
  TOsServices& os = Os();
  const std::string path = ExistingName();
  if (path.empty()) FailOs(ENOENT);
  // Must be read before the mode is chosen, since ReadOnly() includes it. The value outlasts
  // Close, until the next Open or Create sets it again.
  read_only_attribute_ = os.IsReadOnly(path);
  TOsOpenMode mode;
  mode.access = ReadOnly() ? TOsAccess::ReadOnly : TOsAccess::ReadWrite;
  mode.sharing = exclusive_ ? TOsSharing::Exclusive : TOsSharing::Shared;
  mode.write_through = write_through_;
  TOsHandle handle = kNoOsHandle;
  if (const int error = os.Open(path, mode, &handle)) FailOs(error);
  // Set only after the seam has succeeded, so a failed open leaves the object closed and ready for
  // another try.
  handle_ = handle;
  open_os_ = &os;
  position_ = 0;
}

void TFileHandler::Create() {
  RefuseWhenOpen();
  if (!exclusive_) Fail(kErrNeedsExclusive);
  TOsServices& os = Os();
  TOsHandle handle = kNoOsHandle;
  // Uses the name exactly as it stands, without looking for an existing file whose name differs in
  // letter case.
  if (const int error = os.Create(file_name_, write_through_, &handle)) FailOs(error);
  handle_ = handle;
  open_os_ = &os;
  position_ = 0;
  read_only_attribute_ = false;
}

void TFileHandler::Close() {
  if (!IsOpen()) return;
  if (head_.address != nullptr) open_os_->Unmap(head_);
  head_ = TOsMapping{};
  // Lets the next open try for a mapping again, as the file or its sharing may be different by
  // then.
  head_looked_for_ = false;
  open_os_->Close(handle_);
  handle_ = kNoOsHandle;
  open_os_ = nullptr;
  position_ = 0;
}

void TFileHandler::Delete() {
  RefuseWhenOpen();
  const std::string path = ExistingName();
  // When no such file is found the plain name is still passed on, so the system's own error number
  // reaches the error context.
  if (const int error = Os().Delete(path.empty() ? file_name_ : path)) Raise(kErrDelete, error);
}

void TFileHandler::Rename(const std::string& new_name) {
  RefuseWhenOpen();
  const std::string target = NameRule(new_name);
  const std::string path = ExistingName();
  if (const int error = Os().Rename(path.empty() ? file_name_ : path, target)) Raise(kErrUnknownOs, error);
  // Changed only after the rename has succeeded, so a failure leaves the object naming the old
  // file.
  file_name_ = target;
}

void TFileHandler::CopyTo(const std::string& path) {
  if (!IsOpen()) FailOs(EBADF);
  TOsServices& os = Os();
  int error = 0;
  {
    // The inner block closes the target before the delete below. A failed Create raises from
    // inside it, so a target that was never opened is not deleted.
    TScopedHandle target(os);
    if ((error = os.Create(path, false, target.Out())) != 0) FailOs(error);
    // Works on the bare handles, so position_ does not move and writes still held in pending_ are
    // not part of the copy.
    error = CopyBytes(os, handle_, target.Get());
  }
  if (error == 0) return;
  os.Delete(path);  // no half-written copy stays behind
  // CopyBytes marks engine codes by a negative sign, so -kErrRead turns back into kErrRead here,
  // while positive values are errno numbers for FailOs.
  if (error < 0) Fail(-error);
  FailOs(error);
}

void TFileHandler::CopyFrom(const std::string& path) {
  if (!IsOpen()) FailOs(EBADF);
  TOsServices& os = Os();
  TScopedHandle source(os);
  const std::string existing = os.FindIgnoringCase(path);
  if (existing.empty()) FailOs(ENOENT);
  const TOsOpenMode mode{TOsAccess::ReadOnly, TOsSharing::Shared, false};
  if (const int error = os.Open(existing, mode, source.Out())) FailOs(error);
  // The copy overwrites this file in place from offset 0, so a failure midway leaves the chunks
  // already copied.
  if (const int error = CopyBytes(os, source.Get(), handle_)) {
    if (error < 0) Fail(-error);
    FailOs(error);
  }
}

bool TFileHandler::Exists() const { return !ExistingName().empty(); }

int64_t TFileHandler::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::Beginning:
      break;
    case TSeekOrigin::Current:
      base = position_;
      break;
    case TSeekOrigin::End:
      base = Size();
      break;
  }
  // Compares without adding, so a large negative offset is caught before the sum is formed. With
  // base 100, -100 gives position 0 and -101 fails; a position past the end is allowed.
  if (offset < -base) FailOs(EINVAL);
  position_ = base + offset;
  return position_;
}

size_t TFileHandler::Read(void* buffer, size_t count, bool short_read_allowed) {
  size_t done = 0;
  const int error = Os().Read(handle_, position_, buffer, count, &done);
  if (error == 0 && pending_ != nullptr) {
    // Only a post's own reads are kept: the post is about to overwrite much
    // of what it reads, while a lookup's pages would churn the known bytes.
    if (known_ != nullptr) known_->NoteRead(position_, buffer, done);
    // Runs after NoteRead, which must learn the file's own bytes and not the pending ones. The
    // count it returns replaces the raw one, so the short-read check below judges the combined
    // result.
    done = pending_->Overlay(position_, buffer, count, done);
  }
  position_ += static_cast<int64_t>(done);
  if (error != 0) FailOs(error);
  if (done < count && !short_read_allowed) Fail(kErrRead);
  return done;
}

void TFileHandler::Write(const void* buffer, size_t count) {
  TOsServices& os = Os();
  if (pending_ != nullptr) {
    // A count of 0 means truncation, which cannot be held back with the pending writes.
    if (count == 0) Fail(kErrWrite);
    try {
      pending_->Add(position_, buffer, count);
    } catch (const std::bad_alloc&) {
      FailOs(ENOMEM);
    }
    position_ += static_cast<int64_t>(count);
    return;
  }
  if (count == 0) {
    // Forgotten before the attempt, so nothing stale remains whether or not the truncation
    // succeeds.
    if (known_ != nullptr) known_->Forget();
    if (const int error = os.Truncate(handle_, position_)) FailOs(error);
    return;
  }
  size_t done = 0;
  const int error = os.Write(handle_, position_, buffer, count, &done);
  if (known_ != nullptr) {
    if (error == 0 && done == count) {
      // Needs the position before it advances below. After a failed or short write it is unclear
      // what the file holds, hence the Forget in the other branch.
      known_->NoteWrite(position_, buffer, count);
    } else {
      known_->Forget();
    }
  }
  position_ += static_cast<int64_t>(done);
  if (error != 0) FailOs(error);
  if (done < count) Fail(kErrWrite);
}

size_t TFileHandler::ReadAt(int64_t offset, void* buffer, size_t count, bool short_read_allowed) {
  Seek(offset, TSeekOrigin::Beginning);
  return Read(buffer, count, short_read_allowed);
}

void TFileHandler::WriteAt(int64_t offset, const void* buffer, size_t count) {
  Seek(offset, TSeekOrigin::Beginning);
  Write(buffer, count);
}

size_t TFileHandler::ReadHead(int64_t offset, void* buffer, size_t count) {
  if (!head_looked_for_ && IsOpen()) {
    // Set before the attempt, so a file that cannot be mapped is not tried again at each access.
    head_looked_for_ = true;
    bool local = false;
    // Exclusive handles see no other writer; they read what they cache anyway.
    if (!exclusive_ && open_os_->IsLocalFileSystem(handle_, &local) == 0 && local &&
        open_os_->Map(handle_, kHeadBytes, &head_) != 0) {
      head_ = TOsMapping{};
    }
  }
  // The mapping shows only the file, so pending writes force a real read. The offset is checked
  // for its sign before the cast to unsigned. Four bytes at 4092 end at 4096 and fit; at 4093 they
  // would end at 4097 and go through ReadAt.
  const bool mapped = head_.address != nullptr && pending_ == nullptr && offset >= 0 &&
                      static_cast<uint64_t>(offset) + count <= kHeadBytes;
  if (mapped && open_os_->ReadMapped(head_, static_cast<size_t>(offset), buffer, count) == 0) return count;
  // Also the way out when ReadMapped fails. Unlike the mapped path it moves position_, so callers
  // cannot count on the position after ReadHead.
  return ReadAt(offset, buffer, count, true);
}

int64_t TFileHandler::Size() {
  int64_t size = 0;
  if (const int error = Os().Size(handle_, &size)) FailOs(error);
  if (pending_ == nullptr) return size;
  // Under a post's locks the length is the file's before the post.
  if (known_ != nullptr) known_->NoteLength(size);
  // Pending writes can only lengthen the file: with 1000 bytes on disk, an end of 1200 gives 1200
  // and an end of 800 gives 1000.
  return std::max(size, pending_->End());
}

void TFileHandler::Flush() {
  if (const int error = Os().Flush(handle_)) FailOs(error);
}

bool TFileHandler::Lock(int64_t offset, int64_t length) {
  if (!IsOpen()) FailOs(EBADF);
  // Any error from the seam comes back as false, so the caller decides whether to retry or to
  // raise.
  return Os().Lock(handle_, offset, length) == 0;
}

bool TFileHandler::Unlock(int64_t offset, int64_t length) {
  if (!IsOpen()) FailOs(EBADF);
  return Os().Unlock(handle_, offset, length) == 0;
}

void TFileHandler::Fail(int code) const { Raise(code, 0); }

void TFileHandler::FailOs(int os_error) const { Raise(EngineCodeForOsError(os_error), os_error); }

// Callers carry on as if this never returns, for example by using a handle right after the check
// that calls it, so the session's Raise has to throw.
void TFileHandler::Raise(int code, int os_error) const {
  TErrorContext context;
  context.file = file_name_;
  context.os_error = os_error;
  session_.Raise(code, context);
}

}  // namespace kestrel::engine
