/*
 * Converts a cached blob block between its fields in memory and its B bytes in the file; Decode
 * and Encode mirror each other, sharing the offset constants and scrambling header and data
 * separately.
 */
#include "engine/format/blob_block.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

using base::GetLE16;
using base::GetLE32;
using base::PutLE16;
using base::PutLE32;

// The size fixed here is what Decode and Encode copy later: with B = 512 it is 494, and both
// expect 18 + 494 bytes at `stored`.
TBlock::TBlock(size_t data_size) : data_(data_size, 0) {}

void TBlock::Clear() {
  previous_block = 0;
  next_block = 0;
  bytes_used = 0;
  owner = 0;
  total_length = 0;
  std::fill(data_.begin(), data_.end(), 0);
}

void TBlock::Decode(const uint8_t* stored, bool encrypted) {
  // The header goes into a local copy because `stored` is const and Scramble works in place.
  uint8_t header[kBlockHeaderSize];
  std::memcpy(header, stored, kBlockHeaderSize);
  std::memcpy(data_.data(), stored + kBlockHeaderSize, data_.size());
  if (encrypted) {
    Scramble(header, kBlockHeaderSize, kDataSeeds);
    Scramble(data_.data(), data_.size(), kDataSeeds);
  }
  previous_block = GetLE32(header + kBlockPreviousOffset);
  next_block = GetLE32(header + kBlockNextOffset);
  bytes_used = GetLE16(header + kBlockBytesUsedOffset);
  owner = GetLE32(header + kBlockOwnerOffset);
  total_length = GetLE32(header + kBlockTotalLengthOffset);
}

void TBlock::Encode(uint8_t* stored, bool encrypted) const {
  PutLE32(stored + kBlockPreviousOffset, previous_block);
  PutLE32(stored + kBlockNextOffset, next_block);
  PutLE16(stored + kBlockBytesUsedOffset, bytes_used);
  PutLE32(stored + kBlockOwnerOffset, owner);
  PutLE32(stored + kBlockTotalLengthOffset, total_length);
  std::memcpy(stored + kBlockHeaderSize, data_.data(), data_.size());
  if (encrypted) {
    Scramble(stored, kBlockHeaderSize, kDataSeeds);
    Scramble(stored + kBlockHeaderSize, data_.size(), kDataSeeds);
  }
}

}  // namespace kestrel::engine
