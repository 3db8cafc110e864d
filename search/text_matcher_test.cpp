/*
 * Runs TTextMatcher over a table of patterns and texts and compares the complete list of reported
 * offsets, so a missed, extra or misplaced match fails alike. Two further tests cover what a table
 * shows badly: a match at each offset of texts up to 40 units long, and the refusal of an empty
 * pattern together with the early stop. The table is written in bytes and goes through Utf16
 * first, while the later tests use UTF-16 literals.
 */
#include "search/text_matcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "search/page_text.h"

namespace kestrel::search {
namespace {

struct TMatchCase {
  const char* name;
  std::string pattern;
  TMatchOptions options;
  // Read as UTF-8, or as Windows-1252 when the bytes are not valid UTF-8. The row Windows1252Text
  // relies on this: its pattern is UTF-8 and its text is not, yet they match.
  std::string text;
  // Counted in UTF-16 units, not in bytes, and in ascending order: an accented letter is two bytes
  // in the table but one unit here, and a character beyond the BMP is two units.
  std::vector<size_t> offsets;
};

class TextMatcherTest : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(TextMatcherTest, FindsEveryMatchAndOnlyThose) {
  const TMatchCase& c = GetParam();
  TTextMatcher matcher(Utf16(c.pattern), c.options);
  std::vector<size_t> found;
  matcher.FindAll(Utf16(c.text), [&](size_t offset) {
    found.push_back(offset);
    // Returning true asks for the next match; false would end the search after the first.
    return true;
  });
  EXPECT_EQ(found, c.offsets);
}

constexpr TMatchOptions kAnyCase{};
constexpr TMatchOptions kCase{.match_case = true, .whole_words = false};
constexpr TMatchOptions kWords{.match_case = false, .whole_words = true};

// In the row WholeWords, "catalog" and "bobcat" fail on a neighbouring letter and "Cat_x" on the
// underscore, while the brackets around the cat at 26 are no word units. In MatchesDoNotOverlap,
// "aa" is found at 0 and 2, and the single unit left at 4 is too short.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextMatcherTest,
    ::testing::Values(
        TMatchCase{"IgnoresAsciiCase", "tree", kAnyCase, "Tree, TREE and tree", {0, 6, 15}},
        TMatchCase{"MatchCase", "tree", kCase, "Tree, TREE and tree", {15}},
        TMatchCase{"AccentedLatinAnyCase",
                   "\xc3\xa9t\xc3\xa9",
                   kAnyCase,
                   "\xc3\x89T\xc3\x89 \xc3\xa9t\xc3\xa9 ete",
                   {0, 4}},
        TMatchCase{"Windows1252Text",
                   "stra\xc3\x9f"
                   "e \xc5\x93uvre",
                   kAnyCase,
                   "STRA\xdf"
                   "E \x8cUVRE",
                   {0}},
        TMatchCase{"LatinExtendedAndCyrillic",
                   "\xc5\x82\xc3\xb3"
                   "d\xc5\xba \xd0\xbc\xd0\xb8\xd1\x80",
                   kAnyCase,
                   "\xc5\x81\xc3\x93"
                   "D\xc5\xb9 \xd0\x9c\xd0\x98\xd0\xa0",
                   {0}},
        TMatchCase{"AccentsAreNotIgnored", "ete", kAnyCase, "\xc3\xa9t\xc3\xa9", {}},
        TMatchCase{"WholeWords", "cat", kWords, "cat catalog Cat_x bobcat (cat) cat", {0, 26, 31}},
        TMatchCase{"WholeWordsAccentedNeighbours", "re", kWords, "\xc3\xa9re re\xc3\xa7u re.", {9}},
        TMatchCase{"WholeWordMissedThenFoundInside", "ab", kWords, "aab ab", {4}},
        TMatchCase{"MatchesDoNotOverlap", "aa", kAnyCase, "aaaaa", {0, 2}},
        TMatchCase{"NoText", "x", kAnyCase, "", {}},
        TMatchCase{"PatternLongerThanText", "trees", kAnyCase, "tree", {}},
        TMatchCase{"AtTheVeryEnd", "EEL", kAnyCase, "kestrel eel", {8}},
        TMatchCase{"AccentedFirstLetter",
                   "\xc3\xa9t\xc3\xa9",
                   kAnyCase,
                   "\xc3\x89t\xc3\xa9 x\xc3\xa9T\xc3\x89",
                   {0, 5}},
        TMatchCase{"GreekAnyCase", "\xce\xb1\xce\xb2", kAnyCase, "\xce\x91\xce\x92 \xce\xb1\xce\x92", {0, 3}},
        TMatchCase{"CapitalPatternAnyCase", "KES", kAnyCase, "kes Kes KES", {0, 4, 8}},
        TMatchCase{"LineEndsAreNotBlanks", "a b", kAnyCase, "a\nb a b", {4}},
        TMatchCase{"BeyondTheBmp", "\xf0\x9f\x98\x8ax", kAnyCase, "a\xf0\x9f\x98\x8aX", {1}},
        TMatchCase{"WholeWordsAtBothEnds", "ab", kWords, "ab", {0}},
        TMatchCase{"WholeWordsNextToDigits", "ab", kWords, "1ab ab2 ab", {8}}),
    [](const ::testing::TestParamInfo<TMatchCase>& info) { return info.param.name; });

// The text is scanned several units at a time for where a match can begin:
// a match is found at every offset of texts of every length around those
// steps, and so is a capital or accented first letter without letter case.
TEST(TextMatcherRulesTest, AMatchIsFoundAtEveryOffset) {
  // `written` is the form placed in the text; it has the pattern's length but may differ from it
  // in letter case.
  struct TForm {
    std::u16string pattern;
    std::u16string written;
    TMatchOptions options;
  };
  // Each of these patterns has one or two possible first units, which is what the eight-unit scan
  // in NextStart requires.
  const std::vector<TForm> forms = {{u"ke", u"KE", kAnyCase},
                                    {u"KE", u"KE", kCase},
                                    {u"\u00e9t", u"\u00c9T", kAnyCase},
                                    {u"\u00e9t\u00e9", u"\u00e9t\u00e9", kWords}};
  for (const TForm& form : forms) {
    TTextMatcher matcher(form.pattern, form.options);
    for (size_t length = form.written.size(); length <= 40; ++length) {
      for (size_t at = 0; at + form.written.size() <= length; ++at) {
        // Spaces match none of the patterns and are no word units, so the placed form is the only
        // match and also passes as a whole word.
        std::u16string text(length, u' ');
        // Replaces as many units as it puts in, so the text keeps its length.
        text.replace(at, form.written.size(), form.written);
        std::vector<size_t> found;
        matcher.FindAll(text, [&](size_t offset) {
          found.push_back(offset);
          return true;
        });
        ASSERT_EQ(found, std::vector<size_t>{at}) << Utf8(form.pattern) << " in " << Utf8(text);
      }
    }
  }
  // Without letter case this text would match at offset 30. With it, no unit can even begin a
  // match, so the callback must not run.
  TTextMatcher exact(u"KE", kCase);
  exact.FindAll(std::u16string(30, u'k') + u"ke", [](size_t offset) {
    ADD_FAILURE() << "a match at " << offset << " of another letter case";
    return true;
  });
}

TEST(TextMatcherRulesTest, AnEmptyPatternIsRefusedAndTheCallbackCanStop) {
  EXPECT_THROW(TTextMatcher(u"", kAnyCase), std::invalid_argument);
  TTextMatcher matcher(u"a", kAnyCase);
  int calls = 0;
  // The first call returns true as 1 < 2 and the second returns false, so the third "a", at offset
  // 4, is not reported.
  matcher.FindAll(u"a a a", [&](size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace kestrel::search
