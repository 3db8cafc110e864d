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

template <typename TFold>
void TTextMatcher::Find(std::u16string_view text, const std::function<bool(size_t offset)>& found,
                        TFold fold) const {
  const size_t length = pattern_.size();
  if (text.size() < length) return;
  const char16_t first = pattern_[0];
  const size_t last_start = text.size() - length;
  const auto at_word_bounds = [&](size_t offset) {
    const size_t end = offset + length;
    return (offset == 0 || !IsWordUnit(fold(text[offset - 1]))) &&
           (end == text.size() || !IsWordUnit(fold(text[end])));
  };
  size_t offset = 0;
  while (offset <= last_start) {
    if (fold(text[offset]) != first) {
      ++offset;
      continue;
    }
    size_t matched = 1;
    while (matched < length && fold(text[offset + matched]) == pattern_[matched]) ++matched;
    if (matched < length || (options_.whole_words && !at_word_bounds(offset))) {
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
