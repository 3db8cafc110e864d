/*
 * Orders two index keys part by part, with string characters ranked through a collation and all
 * other bytes compared as they are. The constructor turns the collation into a rank table once, so
 * that Compare needs only an array lookup for each character.
 */
#include "engine/format/locale_key_comparator.h"

#include <algorithm>
#include <cstring>

namespace kestrel::engine {

namespace {

int Sign(int c) { return (c > 0) - (c < 0); }

}  // namespace

TLocaleKeyComparator::TLocaleKeyComparator(const TKeyLayout& layout,
                                           const std::array<uint8_t, 256>& collation)
    : layout_(layout) {
  // Inverts the table: collation[97] = 'b' gives rank_['b'] = 97. Every byte must occur once in
  // the collation, or some ranks stay 0.
  for (int place = 0; place < 256; ++place) rank_[collation[place]] = static_cast<uint8_t>(place);
}

int TLocaleKeyComparator::Compare(const uint8_t* a, const uint8_t* b, size_t length) const {
  for (size_t i = 0; i < layout_.part_count; ++i) {
    const TKeyPart& part = layout_.parts[i];
    const size_t begin = part.key_offset;
    // `length` may cut the key short; parts beyond it do not count, so keys equal up to there
    // compare equal.
    if (begin >= length) return 0;
    const size_t end = std::min<size_t>(begin + 1u + part.value_length, length);
    int c = static_cast<int>(a[begin]) - static_cast<int>(b[begin]);
    if (c == 0 && part.kind == TKeyPartKind::kString) {
      for (size_t k = begin + 1; k < end && c == 0; ++k) c = rank_[a[k]] - rank_[b[k]];
    } else if (c == 0) {
      c = std::memcmp(a + begin + 1, b + begin + 1, end - begin - 1);
    }
    // Reducing to -1, 0 or 1 first makes negation safe, since memcmp may return any int.
    if (c != 0) return (layout_.descending || part.descending) ? -Sign(c) : Sign(c);
  }
  if (!layout_.record_id_suffix || layout_.part_count == 0) return 0;
  const size_t begin = layout_.key_length - kRecordIdSuffixLength;
  if (begin >= length) return 0;
  const int c = Sign(std::memcmp(a + begin, b + begin, std::min<size_t>(layout_.key_length, length) - begin));
  return layout_.descending ? -c : c;
}

}  // namespace kestrel::engine
