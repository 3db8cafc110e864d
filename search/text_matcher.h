// TTextMatcher: finds a search text in page texts (UTF-16), with or
// without letter case and as whole words only.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
  // returns false.
  void FindAll(std::u16string_view text, const std::function<bool(size_t offset)>& found);

 private:
  bool AtWordBounds(std::u16string_view text, size_t offset) const;

  std::u16string pattern_;
  TMatchOptions options_;
  std::u16string folded_;                  // the folded text of the last call, reused
  std::array<char16_t, 256> latin1_fold_;  // FoldCase of the units below U+0100, for speed
};

}  // namespace kestrel::search
