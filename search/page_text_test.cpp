#include "search/page_text.h"

#include <gtest/gtest.h>

#include <string>

#include "content/rtf/plain_text.h"
#include "content/rtf/rtf_error.h"

namespace kestrel::search {

namespace rtf = content::rtf;

namespace {

struct TPageCase {
  const char* name;
  std::string stream;
  std::u16string text;
};

// The search reads pages without the document model: it must still see
// exactly the text the editor shows, which rtf::PlainText gives.
class PageTextTest : public ::testing::TestWithParam<TPageCase> {};

TEST_P(PageTextTest, GivesTheEditorsPlainText) {
  const TPageCase& page = GetParam();
  std::u16string text = u"left over from the page before";
  PageText(page.stream, text);
  EXPECT_EQ(Utf8(text), Utf8(page.text));
  EXPECT_EQ(Utf8(text), rtf::PlainText(page.stream));
}

const std::string kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1 Courier New;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}";

INSTANTIATE_TEST_SUITE_P(
    Pages, PageTextTest,
    ::testing::Values(
        TPageCase{"FormattingSplitsAWord", kHeader + "\\pard bo{\\b ld}\\b0  t\\i ex\\i0 t\\par}",
                  u"bold text"},
        TPageCase{"ParagraphsAndBreaks", kHeader + "one\\par two\\line three\\tab four\\par\\par}",
                  u"one\ntwo\nthree\tfour\n"},
        TPageCase{"TablesAndFontNamesAreNoText", kHeader + "\\pard Arial\\par}", u"Arial"},
        TPageCase{"HiddenDestinations",
                  kHeader + "{\\*\\generator Writer 5;}{\\info{\\author secret}}{\\*\\unknown hidden}"
                            "{\\stylesheet{Normal;}}seen\\par}",
                  u"seen"},
        TPageCase{"EscapesAndUnicode",
                  kHeader + "caf\\'e9 \\u8364?uro \\{x\\} \\\\ \\uc2\\u21487xx\\'41 {\\uc0\\u1078}~\\~\\par}",
                  u"caf\u00e9 \u20acuro {x} \\ \u53efA \u0436~\u00a0"},
        TPageCase{"Surrogates", kHeader + "a\\u-10179?\\u-8694?b\\par}", u"a\U0001F60Ab"},
        TPageCase{"EachLoneHalfIsOneReplacement", kHeader + "\\u-10179?\\u-10179?x\\u-8704?\\par}",
                  u"\ufffd\ufffdx\ufffd"},
        TPageCase{"BulletTextOnlyOnNumberedParagraphs",
                  kHeader + "{\\pntext\\f0 \\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}item\\par"
                            "\\pard{\\pntext 1.\\tab}numbered\\par}",
                  u"item\n1.\tnumbered"},
        TPageCase{"ControlWordsNeverText", kHeader + "\\pard\\qc\\fi-360\\li720\\fs24\\cf1 word\\cf0\\par}",
                  u"word"},
        TPageCase{"ControlBytesOpenNoParagraph", "{\\rtf1 one\\par \x19\x01}", u"one"},
        TPageCase{"HalfASurrogateAcrossTheColourTable", "{\\rtf1{\\colortbl;\\red1\\u-10179?e;}ok\\par}",
                  u"\ufffdok"},
        TPageCase{"BeyondUnicode", "{\\rtf1 a\\u5536832 ?b}", u"a\ufffdb"},
        TPageCase{"PlainUtf8",
                  "Gr\xc3\xbc\xc3\x9f"
                  "e\nzwei",
                  u"Gr\u00fc\u00dfe\nzwei"},
        TPageCase{"PlainWindows1252",
                  "Gr\xfc\xdf"
                  "e \x80",
                  u"Gr\u00fc\u00dfe \u20ac"},
        TPageCase{"Empty", "", u""}),
    [](const ::testing::TestParamInfo<TPageCase>& info) { return info.param.name; });

TEST(PageTextErrorTest, RtfTheReaderRefusesIsRefusedToo) {
  const std::string deep = "{\\rtf1 " + std::string(300, '{') + "x" + std::string(300, '}') + "}";
  for (const std::string& stream :
       {deep, std::string("{\\rtf1 bad \\'zz escape}"), std::string("{\\rtf1 \\bin99999 short}")}) {
    std::u16string text;
    EXPECT_THROW(PageText(stream, text), rtf::ERtfError) << stream;
    EXPECT_THROW(rtf::PlainText(stream), rtf::ERtfError) << stream;
  }
}

}  // namespace
}  // namespace kestrel::search
