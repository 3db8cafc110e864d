// TStream: a seekable byte stream, the unit in which memo values, rich texts
// and content containers move between the editor, the container and the
// engine. Implementations: TMemoryStream here; the engine's memo streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrel::base {

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to `count` bytes at the position and advances it; returns the
  // number read, less than `count` only at the end of the stream.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes `count` bytes at the position, growing the stream as needed, and
  // advances the position; returns the number written.
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // Moves the position; returns the new position. A position beyond the end
  // is allowed; the next write fills the gap with zeros.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  // Grows (zero-filled) or cuts the stream; the position is kept, but never
  // left beyond a cut end.
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() const { return const_cast<TStream*>(this)->Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

  // Copies `count` bytes (all from position 0 when count is 0) of `source`
  // into this stream at its position; returns the number copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

}  // namespace kestrel::base
