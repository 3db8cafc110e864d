/*
 * Finds a pattern in two steps: NextStart jumps to the next unit that can begin a match, and Find
 * compares the rest from there. The constructor folds the pattern and builds the tables once;
 * searching only reads them. FindAll chooses the fold, which must agree with the one used on the
 * pattern.
 */
#include "search/text_matcher.h"

#include <algorithm>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search/text_fold.h"

namespace kestrel::search {

TTextMatcher::TTextMatcher(std::u16string_view pattern, TMatchOptions options)
    : pattern_(pattern), options_(options) {
  // Find moves on by the pattern's length after a match, so a length of zero could report one
  // offset for ever.
  if (pattern_.empty()) throw std::invalid_argument("There is no text to search for.");
  if (!options_.match_case) {
    for (char16_t& c : pattern_) c = FoldCase(c);
  }
  for (size_t c = 0; c < latin1_fold_.size(); ++c) latin1_fold_[c] = FoldCase(static_cast<char16_t>(c));
  // The units a match can begin with: the pattern's first, and without
  // letter case every unit that folds to it.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    // The counter is wider than a unit because a char16_t would wrap from 0xFFFF to 0 and never
    // leave the loop.
    const auto unit = static_cast<char16_t>(c);
    if ((options_.match_case ? unit : FoldCase(unit)) == pattern_[0]) first_units_.push_back(unit);
  }
}

size_t TTextMatcher::NextStart(std::u16string_view text, size_t from, size_t last_start) const {
#if defined(__SSE2__)
  // Eight units at a time; the pattern's first unit has one or two forms.
  if (first_units_.size() <= 2) {
    // With a single form, front and back are the same unit. The list is never empty, as the
    // pattern's own first unit is in it.
    const __m128i one = _mm_set1_epi16(static_cast<int16_t>(first_units_.front()));
    const __m128i other = _mm_set1_epi16(static_cast<int16_t>(first_units_.back()));
    for (; from + 8 <= last_start + 1; from += 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
      const __m128i hits = _mm_or_si128(_mm_cmpeq_epi16(units, one), _mm_cmpeq_epi16(units, other));
      const int mask = _mm_movemask_epi8(hits);
      // The mask has two bits for each unit: a first hit in unit 3 sets bits 6 and 7, and 6 / 2
      // gives 3.
      if (mask != 0) return from + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
  }
#endif
  for (; from <= last_start; ++from) {
    if (std::find(first_units_.begin(), first_units_.end(), text[from]) != first_units_.end()) return from;
  }
  return std::u16string_view::npos;
}

template <typename TFold>
void TTextMatcher::Find(std::u16string_view text, const std::function<bool(size_t offset)>& found,
                        TFold fold) const {
  const size_t length = pattern_.size();
  // Must come before the subtraction, which would wrap round for a shorter text.
  if (text.size() < length) return;
  const size_t last_start = text.size() - length;
  const auto at_word_bounds = [&](size_t offset) {
    const size_t end = offset + length;
    return (offset == 0 || !IsWordUnit(fold(text[offset - 1]))) &&
           (end == text.size() || !IsWordUnit(fold(text[end])));
  };
  size_t offset = 0;
  while ((offset = NextStart(text, offset, last_start)) != std::u16string_view::npos) {
    // NextStart has already checked the first unit.
    size_t matched = 1;
    while (matched < length && fold(text[offset + matched]) == pattern_[matched]) ++matched;
    if (matched < length || (options_.whole_words && !at_word_bounds(offset))) {
      // Only one unit is skipped, since a match may begin inside the rejected one.
      ++offset;
      continue;
    }
    if (!found(offset)) return;
    offset += length;
  }
}

void TTextMatcher::FindAll(std::u16string_view text, const std::function<bool(size_t offset)>& found) const {
  if (options_.match_case) {
    Find(text, found, [](char16_t c) { return c; });
  } else {
    Find(text, found, [this](char16_t c) { return c < 0x100 ? latin1_fold_[c] : FoldCase(c); });
  }
}

}  // namespace kestrel::search
