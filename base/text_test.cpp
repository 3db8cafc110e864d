#include "base/text.h"

#include <gtest/gtest.h>

namespace kestrel::base {
namespace {

TEST(EqualsIgnoringCase, FoldsOnlyTheAsciiLetters) {
  struct TCase {
    std::string_view a, b;
    bool equal;
  };
  const TCase cases[] = {
      {"Topic", "TOPIC", true},
      {"", "", true},
      {"Topic", "Topics", false},
      {"Topic", "Topik", false},
      // '@' and '`' sit next to the letters: no fold takes them in.
      {"@", "`", false},
      {"[", "{", false},
      // Windows-1252 and UTF-8 letters stay as they are.
      {"\xE4", "\xC4", false},
      {"\xC3\xA4", "\xC3\x84", false},
      {"\xE4x", "\xE4X", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(TrimBlanks, CutsBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t") << "only blanks, no other white space";
}

}  // namespace
}  // namespace kestrel::base
