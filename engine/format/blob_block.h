// TBlock: one block of the blob file as the block cache holds it.
//
// A block is B bytes at offset 512 + n * B (n >= 0): an 18-byte block header
// followed by D = B - 18 data bytes. All integers little-endian.
//
//   OFFSET  SIZE  MEANING
//   0       4     previous block: offset of the block before this one in its
//                 chain; 0 in a first block
//   4       4     next block: offset of the next block of the chain, or of the
//                 next free block while the block is free; 0 = last
//   8       2     bytes used: data bytes that belong to the value (D in every
//                 block of a chain but the last)
//   10      4     owner: physical record number of the record whose value the
//                 chain holds; a freed block keeps it
//   14      4     total length: the value's length in the first block of a
//                 chain, 0 in the others
//   18      D     data: the value's bytes; the tail after bytes used is zero
//                 only in a block that was cleared on allocation
//
// Encrypted tables scramble the block header and the data area as two separate
// runs, each starting from kDataSeeds. A block is named by its offset; 0 names
// no block.
//
// Everything decoded here comes from the file and is unchecked: the chain
// walks in TBlobFile check every pointer and length before trusting it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/access/pinned_cache.h"

namespace kestrel::engine {

inline constexpr size_t kBlockPreviousOffset = 0;
inline constexpr size_t kBlockNextOffset = 4;
inline constexpr size_t kBlockBytesUsedOffset = 8;
inline constexpr size_t kBlockOwnerOffset = 10;
inline constexpr size_t kBlockTotalLengthOffset = 14;
inline constexpr size_t kBlockHeaderSize = 18;

// The blob block size B of a table (data-file header): 0 is read as 512; the
// 2-byte bytes-used field limits a block to 65535 data bytes.
inline constexpr uint32_t kDefaultBlobBlockSize = 512;
inline constexpr uint32_t kMinBlobBlockSize = 64;
inline constexpr uint32_t kMaxBlobBlockSize = 65535 + kBlockHeaderSize;
static_assert(kBlockNextOffset == kBlockPreviousOffset + 4);
static_assert(kBlockBytesUsedOffset == kBlockNextOffset + 4);
static_assert(kBlockOwnerOffset == kBlockBytesUsedOffset + 2);
static_assert(kBlockTotalLengthOffset == kBlockOwnerOffset + 4);
static_assert(kBlockHeaderSize == kBlockTotalLengthOffset + 4);

class TBlock : public TCacheSlot<TBlock> {
 public:
  // `data_size` is D; the block starts cleared and holds no offset.
  explicit TBlock(size_t data_size);
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;

  uint32_t Offset() const { return offset_; }
  bool Vacant() const { return offset_ == 0; }

  // Header and data zero; the offset and the cache state stay.
  void Clear();
  // Decodes B bytes as stored in the file (scrambled when `encrypted`).
  void Decode(const uint8_t* stored, bool encrypted);
  // Encodes the block into B bytes as they are stored in the file.
  void Encode(uint8_t* stored, bool encrypted) const;

  size_t DataSize() const { return data_.size(); }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }

  // Whether the cached bytes differ from the file's; set by every change.
  bool Modified() const { return modified_; }
  void SetModified(bool on = true) {
    modified_ = on;
    if (on && !listed_ && dirty_ != nullptr) {
      listed_ = true;
      dirty_->push_back(this);
    }
  }
  // Read along with another block and not yet used since.
  bool ReadAhead() const { return read_ahead_; }
  void SetReadAhead(bool on) { read_ahead_ = on; }

  uint32_t previous_block = 0;
  uint32_t next_block = 0;
  uint16_t bytes_used = 0;
  uint32_t owner = 0;
  uint32_t total_length = 0;

 private:
  friend class TBlockCache;

  std::vector<uint8_t> data_;
  uint32_t offset_ = 0;  // 0 while the slot holds no block
  bool modified_ = false;
  // The cache's list of blocks that may be modified, and whether this one is on it.
  std::vector<TBlock*>* dirty_ = nullptr;
  bool listed_ = false;
  bool read_ahead_ = false;
};

}  // namespace kestrel::engine
