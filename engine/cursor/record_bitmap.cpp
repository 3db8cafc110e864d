/*
 * Tracks a set of record numbers as bits and answers membership, neighbour and rank queries on it.
 * Single-bit changes go through Set, which adjusts the count as it flips; Intersect and Subtract
 * rewrite whole bytes and then recount. The scans and counts work on bytes, so they rely on bits
 * past the highest record staying clear.
 */
#include "engine/cursor/record_bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrel::engine {

void TRecordBitmap::Resize(uint32_t highest) {
  const size_t bytes = highest / 8 + 1;
  if (highest < highest_) {
    // Clearing must come before the cut: Set still needs the old highest_ and bytes to lower
    // count_, and bits left in the last kept byte would reappear on a later growth.
    for (uint32_t n = highest + 1; n <= highest_; ++n) Set(n, false);
  }
  bytes_.resize(bytes, 0);
  highest_ = highest;
}

bool TRecordBitmap::Test(uint32_t n) const {
  if (n == 0 || n > highest_) return false;
  return (bytes_[(n - 1) / 8] >> ((n - 1) % 8)) & 1u;
}

void TRecordBitmap::Set(uint32_t n, bool on) {
  if (n == 0) return;
  if (n > highest_) {
    if (!on) return;
    Resize(n);
  }
  uint8_t& byte = bytes_[(n - 1) / 8];
  const uint8_t mask = static_cast<uint8_t>(1u << ((n - 1) % 8));
  // An unchanged bit returns here, so the flip and the count step below always match a real
  // change.
  if (((byte & mask) != 0) == on) return;
  byte ^= mask;
  count_ += on ? 1 : -1;
}

void TRecordBitmap::SetAll() {
  const size_t full = highest_ / 8;
  std::fill(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(full), uint8_t{0xFF});
  // The spare byte makes this index valid even at multiples of 8: highest 16 writes 0 to byte 2,
  // highest 10 writes 0x03 to byte 1.
  bytes_[full] = static_cast<uint8_t>((1u << (highest_ % 8)) - 1);
  count_ = highest_;
}

uint32_t TRecordBitmap::NextSet(uint32_t n) const {
  if (n >= highest_) return 0;
  // Bit index of record n + 1 is n.
  size_t byte = n / 8;
  // Shifting down and back up clears the bits of records up to n in this byte.
  uint32_t bits = bytes_[byte] >> (n % 8) << (n % 8);
  for (;;) {
    if (bits != 0) {
      const uint32_t found = static_cast<uint32_t>(byte * 8 + std::countr_zero(bits)) + 1;
      return found <= highest_ ? found : 0;
    }
    if (++byte >= bytes_.size()) return 0;
    bits = bytes_[byte];
  }
}

uint32_t TRecordBitmap::PriorSet(uint32_t n) const {
  // With highest_ 0 the clamp below would make n 1, and n - 2 would wrap.
  if (n <= 1 || highest_ == 0) return 0;
  if (n > highest_ + 1) n = highest_ + 1;
  // Records below n are bit indexes 0..n - 2.
  const uint32_t last = n - 2;
  size_t byte = last / 8;
  // Keeps bits 0 to last % 8: n = 10 gives last 8, so byte 1 is masked with 1 and only record 9
  // remains.
  uint32_t bits = bytes_[byte] & ((2u << (last % 8)) - 1);
  for (;;) {
    if (bits != 0) return static_cast<uint32_t>(byte * 8 + 31 - std::countl_zero(bits)) + 1;
    if (byte == 0) return 0;
    bits = bytes_[--byte];
  }
}

namespace {

// Set bits of `size` bytes, eight bytes at a time.
uint32_t CountBits(const uint8_t* bytes, size_t size) {
  uint32_t count = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    // memcpy avoids an unaligned read; byte order does not affect a bit count.
    std::memcpy(&word, bytes + i, sizeof word);
    count += static_cast<uint32_t>(std::popcount(word));
  }
  for (; i < size; ++i) count += static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(bytes[i])));
  return count;
}

}  // namespace

uint32_t TRecordBitmap::CountUpTo(uint32_t n) const {
  if (n > highest_) n = highest_;
  const size_t whole = n / 8;
  uint32_t count = CountBits(bytes_.data(), whole);
  if (n % 8 != 0) count += std::popcount(bytes_[whole] & ((1u << (n % 8)) - 1));
  return count;
}

void TRecordBitmap::Intersect(const TRecordBitmap& other) {
  const std::vector<uint8_t>& theirs = other.bytes_;
  // Records past the end of the other bitmap count as clear there, so they are dropped here.
  for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] &= i < theirs.size() ? theirs[i] : 0;
  Recount();
}

void TRecordBitmap::Subtract(const TRecordBitmap& other) {
  const std::vector<uint8_t>& theirs = other.bytes_;
  for (size_t i = 0; i < bytes_.size() && i < theirs.size(); ++i)
    bytes_[i] &= static_cast<uint8_t>(~theirs[i]);
  Recount();
}

void TRecordBitmap::Recount() {
  // The bits above Highest() in the last byte are clear: Set and Resize keep them so.
  count_ = CountBits(bytes_.data(), bytes_.size());
}

}  // namespace kestrel::engine
