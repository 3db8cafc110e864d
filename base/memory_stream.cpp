/*
 * Keeps a byte vector and one position that reads, writes and seeks share. The position may lie
 * beyond the end after a seek; reads then return nothing, and a write extends the vector first.
 */
#include "base/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace kestrel::base {

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // Besides signalling the end, this keeps the subtraction below from wrapping when the position
  // is beyond the end.
  if (position_ >= bytes_.size()) return 0;
  const size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

size_t TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return 0;
  const size_t end = position_ + count;
  if (end > bytes_.size()) {
    // Doubling keeps a sequence of small appends linear.
    if (end > bytes_.capacity()) bytes_.reserve(std::max(end, bytes_.capacity() * 2));
    // New bytes are zeroed, which fills any gap: with size 2 and position 4, writing one byte
    // gives size 5 with bytes 2 and 3 zero.
    bytes_.resize(end);
  }
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::Beginning:
      base = 0;
      break;
    case TSeekOrigin::Current:
      base = static_cast<int64_t>(position_);
      break;
    case TSeekOrigin::End:
      base = static_cast<int64_t>(bytes_.size());
      break;
  }
  // A target before the start becomes 0, but there is no upper limit.
  position_ = static_cast<size_t>(std::max<int64_t>(0, base + offset));
  return static_cast<int64_t>(position_);
}

void TMemoryStream::SetSize(int64_t size) {
  bytes_.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  position_ = std::min(position_, bytes_.size());
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

}  // namespace kestrel::base
