// TLocaleKeyComparator: the order of an index's keys in a table whose
// language id is not 0.
//
// Parts are compared one after another; the first that differs decides:
//   - a string part: its indicator byte, then its characters through the
//     table's collation (the byte values in locale order, built from the
//     platform's locale comparison), so that key building, fill bytes and
//     comparison agree on one order;
//   - every other part, and the record-id suffix: bytewise.
// Key building inverts nothing in these tables, so the direction is applied
// here: a part runs backwards when the index or its field is descending,
// the suffix when the index is. Non-string parts of a descending field run
// backwards too, so that a descending field keeps its meaning whatever its
// kind. "Sys Deleted" never uses this comparator: it is always bytewise.
//
// Compare allocates nothing and calls no function object.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/format/key_builder.h"
#include "engine/format/key_order.h"

namespace kestrel::engine {

class TLocaleKeyComparator : public TKeyPartsComparator {
 public:
  TLocaleKeyComparator() = default;
  TLocaleKeyComparator(const TKeyLayout& layout, const std::array<uint8_t, 256>& collation);

  int Compare(const uint8_t* a, const uint8_t* b, size_t length) const override;

 private:
  TKeyLayout layout_;
  std::array<uint8_t, 256> rank_{};  // rank_[byte] = the byte's place in the collation
};

}  // namespace kestrel::engine
