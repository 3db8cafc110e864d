// The lock map: every byte-range lock the engine takes on a table's files.
//
// Processes that open one table coordinate only through these locks and the
// update counters in the file headers. All of them sit at offsets no file
// ever reaches (a file stays below 2 GiB), so a lock never stands on bytes
// that are read or written, and moving any of them changes the file format
// as other processes see it.
//
//   FILE          OFFSET                LENGTH  MEANING
//   data          0x7FFFFFFF            1       writer semaphore: writers exclude each other
//   data          0x7FFFFFFE - n        1       lock of physical record n (1 <= n <= 99,999,999)
//   index, blob   0x7FFF0000            65535   writer window: covers every reader byte, so a
//                                               writer waits until no reader is inside an
//                                               operation and readers wait while it is held
//   index, blob   0x7FFFFFFF - r        1       one reader's byte, r drawn from 1..65534
//   every file    0x80000000            1       sharing byte: a shared open holds a read lock,
//                                               an exclusive open or a create a write lock
//
// The sharing byte lies beyond the whole map so that no protocol lock can
// touch it; the seam refuses any lock or unlock that reaches it.
//
// On Linux every lock is an open-file-description lock (fcntl F_OFD_SETLK):
// - it belongs to one open file description, i.e. one handle, not to the
//   process, so two handles of one process exclude each other exactly as two
//   processes do;
// - it is released when that description is closed (or the process ends),
//   and closing one handle never drops another handle's locks;
// - it is advisory: it guards only against other users of this map.
// The seam makes all locks exclusive for their range (also between ranges of
// one handle: they never merge or split) and never waits.
#pragma once

#include <cstdint>

namespace kestrel::engine {

inline constexpr int64_t kLockByteLength = 1;

inline constexpr int64_t kDataWriterSemaphoreOffset = 0x7FFFFFFF;
inline constexpr int64_t kMaxLockedRecord = 99'999'999;
// The byte of physical record n, 1 <= n <= kMaxLockedRecord.
constexpr int64_t RecordLockOffset(int64_t n) { return 0x7FFFFFFE - n; }

inline constexpr int64_t kWriterWindowOffset = 0x7FFF0000;
inline constexpr int64_t kWriterWindowLength = 65535;
inline constexpr uint32_t kMinReaderByte = 1;
inline constexpr uint32_t kMaxReaderByte = 65534;
// The byte of reader r, kMinReaderByte <= r <= kMaxReaderByte.
constexpr int64_t ReaderByteOffset(uint32_t r) { return 0x7FFFFFFF - static_cast<int64_t>(r); }

inline constexpr int64_t kSharingByteOffset = 0x80000000;

static_assert(ReaderByteOffset(kMaxReaderByte) == kWriterWindowOffset + 1);
static_assert(ReaderByteOffset(kMinReaderByte) == kWriterWindowOffset + kWriterWindowLength - 1);
static_assert(RecordLockOffset(1) < kDataWriterSemaphoreOffset);
static_assert(RecordLockOffset(kMaxLockedRecord) > 0);
static_assert(kDataWriterSemaphoreOffset + kLockByteLength == kSharingByteOffset);

}  // namespace kestrel::engine
