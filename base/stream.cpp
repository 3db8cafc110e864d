/*
 * Copies between two streams using only their virtual methods, through a fixed 16384-byte buffer,
 * so memory use does not depend on the count.
 */
#include "base/stream.h"

#include <algorithm>
#include <array>

namespace kestrel::base {

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::array<uint8_t, 16384> piece;
  int64_t copied = 0;
  while (copied < count) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(count - copied, piece.size()));
    const size_t got = source.Read(piece.data(), want);
    // A source that ends early stops the copy, and the result is then below the count.
    if (got == 0) break;
    Write(piece.data(), got);
    copied += static_cast<int64_t>(got);
  }
  return copied;
}

}  // namespace kestrel::base
