// TRecordBitmap: the records a cursor may stop on, one bit per physical
// record number.
//
// Record n is bit (n - 1) mod 8, least significant first, of byte
// (n - 1) div 8; the bytes cover the highest record number given to Resize.
// The number of set bits is kept as bits change, so a record count is never
// a scan. A filter fills the bitmap; a cursor in physical order keeps one of
// the live records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrel::engine {

class TRecordBitmap {
 public:
  TRecordBitmap() = default;
  // Room for records 1..highest, all clear.
  explicit TRecordBitmap(uint32_t highest) { Resize(highest); }

  // Keeps the bits of records up to `highest` and clears any above.
  void Resize(uint32_t highest);
  uint32_t Highest() const { return highest_; }

  // Records outside 1..Highest() read as clear; setting one grows the room.
  bool Test(uint32_t n) const;
  void Set(uint32_t n, bool on);
  // Sets every record 1..Highest().
  void SetAll();
  uint32_t Count() const { return count_; }

  // The first set record above `n` / the last one below `n`; 0 when none.
  // NextSet(0) is the first set record, PriorSet(Highest() + 1) the last.
  uint32_t NextSet(uint32_t n) const;
  uint32_t PriorSet(uint32_t n) const;
  // Set records among 1..n: the rank of a set record n.
  uint32_t CountUpTo(uint32_t n) const;
  // Keeps the records also set in `other` / clears those set in `other`, a
  // byte at a time; Highest() stays.
  void Intersect(const TRecordBitmap& other);
  void Subtract(const TRecordBitmap& other);

  // The bytes as laid out above ((highest div 8) + 1 of them).
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(1);
  uint32_t highest_ = 0;
  uint32_t count_ = 0;

  void Recount();
};

}  // namespace kestrel::engine
