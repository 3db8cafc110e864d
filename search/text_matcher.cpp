/*
 * Finds a pattern by plain substring search over a text that is first folded to small letters
 * unless case matters. The constructor folds the pattern once, and FindAll folds each text into a
 * reused buffer. Folding keeps the length, so offsets also fit the original text.
 */
#include "search/text_matcher.h"

#include <stdexcept>

#include "search/text_fold.h"

namespace kestrel::search {

TTextMatcher::TTextMatcher(std::u16string_view pattern, TMatchOptions options)
    : pattern_(pattern), options_(options) {
  if (pattern_.empty()) throw std::invalid_argument("There is no text to search for.");
  if (!options_.match_case) {
    for (char16_t& c : pattern_) c = FoldCase(c);
  }
  for (size_t c = 0; c < latin1_fold_.size(); ++c) latin1_fold_[c] = FoldCase(static_cast<char16_t>(c));
}

bool TTextMatcher::AtWordBounds(std::u16string_view text, size_t offset) const {
  const size_t end = offset + pattern_.size();
  return (offset == 0 || !IsWordUnit(text[offset - 1])) && (end == text.size() || !IsWordUnit(text[end]));
}

void TTextMatcher::FindAll(std::u16string_view text, const std::function<bool(size_t offset)>& found) {
  std::u16string_view haystack = text;
  if (!options_.match_case) {
    folded_.resize(text.size());
    char16_t* folded = folded_.data();
    for (const char16_t c : text) *folded++ = c < 0x100 ? latin1_fold_[c] : FoldCase(c);
    haystack = folded_;
  }
  size_t from = 0;
  while (true) {
    const size_t offset = haystack.find(pattern_, from);
    if (offset == std::u16string_view::npos) return;
    if (options_.whole_words && !AtWordBounds(haystack, offset)) {
      // Moves on by one unit only, because a valid match can overlap a rejected one: in "xa a a"
      // the pattern "a a" fails at 1 but fits at 3.
      from = offset + 1;
      continue;
    }
    if (!found(offset)) return;
    from = offset + pattern_.size();
  }
}

}  // namespace kestrel::search
