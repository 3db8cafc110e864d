// TKeyOrder: how two keys of one index compare.
//
// Keys are built so that unsigned bytewise order is the index order; a
// descending index reverses it. Tables with a language id other than 0
// compare their string parts through the locale instead: such an index is
// given a TKeyPartsComparator that orders whole keys part by part.
#pragma once

#include <cstdint>
#include <cstring>

namespace kestrel::engine {

class TKeyPartsComparator {
 public:
  virtual ~TKeyPartsComparator() = default;
  // Compares the first `length` bytes of two keys of the index (length may be
  // a prefix: a part cut by it compares over its remaining bytes); < 0, 0 or
  // > 0, with every reversal of the index and its fields applied.
  virtual int Compare(const uint8_t* a, const uint8_t* b, size_t length) const = 0;
};

class TKeyOrder {
 public:
  TKeyOrder() = default;
  // `parts` (may be null: bytewise) must outlive the order.
  TKeyOrder(uint16_t key_length, bool descending, const TKeyPartsComparator* parts = nullptr)
      : key_length_(key_length), descending_(descending), parts_(parts) {}

  uint16_t KeyLength() const { return key_length_; }

  int Compare(const uint8_t* a, const uint8_t* b) const { return ComparePrefix(a, b, key_length_); }
  // Compares the first `length` bytes only (searches over a key prefix).
  int ComparePrefix(const uint8_t* a, const uint8_t* b, size_t length) const {
    // A damaged header can give a key length of 0, whose keys have no bytes at all.
    if (length == 0) return 0;
    if (parts_ != nullptr) return parts_->Compare(a, b, length);
    const int c = std::memcmp(a, b, length);
    return descending_ ? -c : c;
  }

 private:
  uint16_t key_length_ = 0;
  bool descending_ = false;
  const TKeyPartsComparator* parts_ = nullptr;
};

}  // namespace kestrel::engine
