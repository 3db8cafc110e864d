// TTextMatcher: finds a search text in page texts (UTF-16), with or
// without letter case and as whole words only.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::search {

struct TMatchOptions {
  bool match_case = false;
  bool whole_words = false;
};

class TTextMatcher {
 public:
  // `pattern` must not be empty.
  TTextMatcher(std::u16string_view pattern, TMatchOptions options);

  size_t PatternLength() const { return pattern_.size(); }
  // Calls `found(offset)` for every match in `text`, left to right, each
  // starting after the end of the one before; stops early when `found`
  // returns false. The text is folded as it is compared, not copied.
  void FindAll(std::u16string_view text, const std::function<bool(size_t offset)>& found) const;

 private:
  // The first offset from `from` up to `last_start` where a match can
  // begin, or npos.
  size_t NextStart(std::u16string_view text, size_t from, size_t last_start) const;
  template <typename TFold>
  void Find(std::u16string_view text, const std::function<bool(size_t offset)>& found, TFold fold) const;

  std::u16string pattern_;
  TMatchOptions options_;
  std::array<char16_t, 256> latin1_fold_;  // FoldCase of the units below U+0100, for speed
  std::vector<char16_t> first_units_;      // the units that fold to the pattern's first
};

}  // namespace kestrel::search
