/*
 * Checks PlainText on whole streams, from the RTF reader through to the joined lines, and on
 * streams that are not RTF and only need decoding. The cases run through one parameterised test
 * that compares the exact text, and a separate test covers the stream that must throw.
 */
#include "content/rtf/plain_text.h"

#include <gtest/gtest.h>

#include "content/rtf/rtf_error.h"

namespace kestrel::content::rtf {
namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
struct TPlainCase {
  const char* name;
  std::string stream;
  std::string text;
};

class PlainTextTest : public ::testing::TestWithParam<TPlainCase> {};

TEST_P(PlainTextTest, Extracts) { EXPECT_EQ(PlainText(GetParam().stream), GetParam().text); }

// The expected accents are written as literals, so the compiler must encode narrow strings as
// UTF-8. The cases ending in \par also show that the last paragraph end adds no empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextTest,
    ::testing::Values(
        TPlainCase{"GroupsJoinWords", "{\\rtf1 bo{\\b ld}}", "bold"},
        TPlainCase{"ControlWordsAreNotText", "{\\rtf1\\ansi\\deff0\\pard\\f0\\fs20\\b x\\b0 y}", "xy"},
        TPlainCase{
            "TablesAndHiddenDestinations",
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red1\\green2\\blue3;}{\\stylesheet{Normal;}}"
            "{\\info{\\title Title}}{\\*\\generator G;}{\\pict 0a0b}{\\*\\x{y}z}text}",
            "text"},
        TPlainCase{"ParagraphsLinesAndTabs", "{\\rtf1 a\\par b\\line c\\tab d\\par}", "a\nb\nc\td"},
        TPlainCase{"BulletsLoseTheirMarks",
                   "{\\rtf1{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}one\\par{\\pntext\\'b7\\tab}"
                   "two\\par}",
                   "one\ntwo"},
        TPlainCase{"AccentsAndUnicode", "{\\rtf1 caf\\'e9 \\u26085?}", "café 日"},
        TPlainCase{"PlainUtf8StaysAsItIs", "caf\xC3\xA9 {\\b}", "caf\xC3\xA9 {\\b}"},
        TPlainCase{"PlainCp1252IsDecoded", "caf\xE9 \x80", "café €"},
        TPlainCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFtext", "text"}, TPlainCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<TPlainCase>& info) { return info.param.name; });

// A search would take empty text for a page without a match, so 500 nested open groups must throw
// instead.
TEST(PlainTextErrorsTest, BrokenRtfIsAnErrorNotEmptyText) {
  EXPECT_THROW(PlainText("{\\rtf1 " + std::string(500, '{')), ERtfError);
}

}  // namespace
}  // namespace kestrel::content::rtf
