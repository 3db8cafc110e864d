#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrel::base {
namespace {

TEST(Utf8SequenceAt, DecodesWellFormedSequencesAndRefusesTheRest) {
  struct TCase {
    std::string_view text;
    size_t length;  // 0: refused
    char32_t code;
  };
  const TCase cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE2\x82\xAC", 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
      {"\x80", 0, 0},                  // a continuation byte on its own
      {"\xC3", 0, 0},                  // cut by the end
      {"\xC3\x41", 0, 0},              // no continuation
      {"\xC0\xAF", 0, 0},              // overlong "/"
      {"\xE0\x80\xAF", 0, 0},          // overlong again
      {"\xED\xA0\x80", 0, 0},          // a surrogate half
      {"\xF4\x90\x80\x80", 0, 0},      // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},  // five bytes
  };
  for (const TCase& c : cases) {
    char32_t code = 0;
    EXPECT_EQ(Utf8SequenceAt(c.text, 0, &code), c.length) << ::testing::PrintToString(c.text);
    if (c.length != 0) {
      EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(IsValidUtf8(c.text), c.length == c.text.size());
  }
}

}  // namespace
}  // namespace kestrel::base
