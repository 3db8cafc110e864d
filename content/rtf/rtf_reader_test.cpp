// Readings of RTF as the Windows rich-text control writes it.
#include "content/rtf/rtf_reader.h"

#include <gtest/gtest.h>

#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_test_support.h"
#include "content/testing/rtf_sample.h"

namespace kestrel::content::rtf {
namespace {

constexpr std::string_view kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}{\\f2\\fnil\\fcharset2 Symbol;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}\r\n"
    "{\\*\\generator Writer 1.0;}\\viewkind4\\uc1";

TDocument Read(std::string_view body) { return ReadRtf(std::string(kHeader) + std::string(body) + "}\r\n"); }

// One space after a control word is its delimiter and only a second one is text. So "\b0  \i"
// gives a run " " in plain Arial between the bold and the italic run, while "\cf1 red" gives "red"
// without a space.
TEST(RtfReaderTest, FontTableColourTableAndCharacterFormats) {
  const TDocument document = Read(
      "\\pard\\f0\\fs20 plain \\b bold\\b0  \\i\\f1 mono italic\\i0\\f0  \\ul under\\ulnone  \\strike gone\\strike0  "
      "\\cf1 red\\cf0  \\highlight2 marked\\highlight0  \\cb1 back\\cb0\\fs28  big\\par\r\n");
  TCharFormat arial = Font("Arial", 20);
  TCharFormat bold = arial;
  bold.bold = true;
  TCharFormat mono = Font("Courier New", 20);
  mono.italic = true;
  TCharFormat under = arial;
  under.underline = true;
  TCharFormat gone = arial;
  gone.strike = true;
  TCharFormat red = arial;
  // Index 1 is the first entry after the lone semicolon that opens the colour table, so \cf1 is
  // red and \highlight2 is 0, 128, 255.
  red.color = TColor{255, 0, 0};
  TCharFormat marked = arial;
  marked.highlight = TColor{0, 128, 255};
  // \cb sets the same highlight field as \highlight, here with colour 1.
  TCharFormat back = arial;
  back.highlight = TColor{255, 0, 0};
  // \fs28 is still in force at \par, so it formats both the run " big" and the paragraph mark. The
  // second argument of Paragraph expects that.
  const TCharFormat big = Font("Arial", 28);
  const TDocument expected{{Paragraph({{"plain ", arial},
                                       {"bold", bold},
                                       {" ", arial},
                                       {"mono italic", mono},
                                       {" ", arial},
                                       {"under", under},
                                       {" ", arial},
                                       {"gone", gone},
                                       {" ", arial},
                                       {"red", red},
                                       {" ", arial},
                                       {"marked", marked},
                                       {" ", arial},
                                       {"back", back},
                                       {" big", big}},
                                      big)}};
  EXPECT_EQ(document, expected);
}

// Each \pard starts from default paragraph properties, so the alignments do not carry over. The
// sixth paragraph has no \pard and keeps the indents of the fifth.
TEST(RtfReaderTest, ParagraphAlignmentIndentsAndTabs) {
  const TDocument document = Read(
      "\\pard\\f0\\fs20 left\\par\r\n"
      "\\pard\\qc centre\\par\r\n\\pard\\qr right\\par\r\n\\pard\\qj justified\\par\r\n"
      "\\pard\\fi-360\\li720\\ri1440\\tx2880\\tx1440 a\\tab b\\line c\\par\r\n"
      "still indented\\par\r\n\\pard\\plain back\\par\r\n");
  ASSERT_EQ(document.paragraphs.size(), 7u);
  EXPECT_EQ(document.paragraphs[0].alignment, TAlignment::kLeft);
  EXPECT_EQ(document.paragraphs[1].alignment, TAlignment::kCenter);
  EXPECT_EQ(document.paragraphs[2].alignment, TAlignment::kRight);
  EXPECT_EQ(document.paragraphs[3].alignment, TAlignment::kJustify);
  const TParagraph& indented = document.paragraphs[4];
  EXPECT_EQ(indented.first_indent, -360);
  EXPECT_EQ(indented.left_indent, 720);
  EXPECT_EQ(indented.right_indent, 1440);
  // The stream names 2880 before 1440; the model holds tab stops in ascending order.
  EXPECT_EQ(indented.tabs, (std::vector<int>{1440, 2880}));
  ASSERT_EQ(indented.runs.size(), 1u);
  // \tab and \line become characters of the text. They neither split the run nor end the
  // paragraph.
  EXPECT_EQ(indented.runs[0].text, "a\tb\nc");
  // Paragraph properties hold until \pard.
  EXPECT_EQ(document.paragraphs[5].left_indent, 720);
  EXPECT_EQ(document.paragraphs[6].left_indent, 0);
  // \plain goes back to the default font (\deff0) at 12 points.
  EXPECT_EQ(document.paragraphs[6].runs[0].format, Font("Arial", 24));
}

// The \pn group with \pnlvlblt makes the paragraph a bullet, and this holds until \pard like other
// paragraph properties. So "Second" is a bullet with only a \pntext group in front of it. For
// bullets the \pntext content is dropped, because the model already says it with the flag.
TEST(RtfReaderTest, BulletsAsTheControlWritesThem) {
  const TDocument document = Read(
      "\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}"
      "\\fi-720\\li720\\f0\\fs20 First\\par\r\n"
      "{\\pntext\\f2\\'B7\\tab}Second\\par\r\n"
      "\\pard Not a bullet\\par\r\n"
      "\\pard{\\pntext\\f0 1.\\tab}\\fi-360\\li720 Numbered as text\\par\r\n");
  ASSERT_EQ(document.paragraphs.size(), 4u);
  for (int i : {0, 1}) {
    const TParagraph& bullet = document.paragraphs[i];
    EXPECT_TRUE(bullet.bullet) << i;
    EXPECT_EQ(bullet.first_indent, -720);
    EXPECT_EQ(bullet.left_indent, 720);
    ASSERT_EQ(bullet.runs.size(), 1u);
    EXPECT_EQ(bullet.runs[0].text, i == 0 ? "First" : "Second");
  }
  EXPECT_FALSE(document.paragraphs[2].bullet);
  EXPECT_FALSE(document.paragraphs[3].bullet);
  // After \pard no \pn group is in force, so the \pntext content is the only trace of the number
  // and is kept as text. It stays a run of its own, although \f0\fs20 holds on both sides of the
  // group's end.
  EXPECT_EQ(document.paragraphs[3].runs[0].text, "1.\t");
  EXPECT_EQ(document.paragraphs[3].runs[1].text, "Numbered as text");
}

struct TTextCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* body;
  // The text of all paragraphs in UTF-8, with "|" after each paragraph.
  const char* text;
};

class RtfReaderTextTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(RtfReaderTextTest, ReadsTheText) {
  const TDocument document = Read(GetParam().body);
  std::string text;
  for (const TParagraph& paragraph : document.paragraphs) {
    for (const TRun& run : paragraph.runs) text += run.text;
    // The mark makes paragraph ends visible: "||a|" means two empty paragraphs and then "a", which
    // the bare text could not tell from one paragraph.
    text += "|";
  }
  EXPECT_EQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReaderTextTest,
    ::testing::Values(
        TTextCase{"HexInCodePage1252", "Caf\\'e9 \\'80 \\'93q\\'94 \\'9f\\par", "Café € “q” Ÿ|"},
        TTextCase{"RawHighBytesAre1252", "Caf\xe9\\par", "Café|"},
        TTextCase{"UnicodeWithOneFallback", "\\u8364?\\u-4064?\\par", "€\xEF\x80\xA0|"},
        TTextCase{"UnicodeFallbackAsHex", "\\u233\\'e9x\\par", "éx|"},
        TTextCase{"UcTwoSkipsTwo", "\\uc2\\u26085??x\\par", "日x|"},
        TTextCase{"UcZeroSkipsNothing", "\\uc0\\u233 x\\par", "éx|"},
        TTextCase{"UcIsScopedToItsGroup", "{\\uc2 a}\\u233?b\\par", "aéb|"},
        TTextCase{"SurrogatePair", "\\u-10179?\\u-8704?\\par", "\xF0\x9F\x98\x80|"},
        TTextCase{"LoneSurrogateIsReplaced", "\\u-10179?x\\par", "\xEF\xBF\xBDx|"},
        TTextCase{"EachLoneHalfIsOneReplacement", "\\u-10179?\\u-10179?x\\u-8704?\\par",
                  "\xEF\xBF\xBD\xEF\xBF\xBDx\xEF\xBF\xBD|"},
        TTextCase{"EscapedSymbols", "\\\\ \\{ \\} a\\~b\\par",
                  "\\ { } a\xC2\xA0"
                  "b|"},
        TTextCase{"QuotesAndDashes", "\\lquote\\rquote\\ldblquote\\rdblquote\\emdash\\endash\\par",
                  "‘’“”—–|"},
        TTextCase{"NewlineInStreamIsNotText", "a\r\nb\\par", "ab|"},
        TTextCase{"EscapedNewlineIsAParagraph", "a\\\nb\\par", "a|b|"},
        TTextCase{"UnknownDestinationsSkipped",
                  "{\\*\\unknown {\\b nested} text}{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}"
                  "{\\pict\\wmetafile8 0a0b}{\\*\\bkmkstart x}a\\bin2 {}b\\par",
                  "ab|"},
        TTextCase{"FieldResultKeptInstructionSkipped",
                  "{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{link}}}\\par", "link|"},
        TTextCase{"UnknownControlWordsIgnored", "\\lang1031\\nowidctlpar\\sa200 a\\par", "a|"},
        TTextCase{"LastParagraphWithoutPar", "a\\par b", "a|b|"},
        TTextCase{"EmptyParagraphsKept", "\\par\\par a\\par", "||a|"},
        TTextCase{"TextAfterTheLastBraceIgnored", "a\\par}trailing{\\b more}", "a|"}),
    [](const ::testing::TestParamInfo<TTextCase>& info) { return info.param.name; });

// Calls ReadRtf directly because Read would add a closing brace. Both the \b group and the outer
// one are open at the end, and the text after the last \par-less format change must still reach
// the paragraph.
TEST(RtfReaderTest, UnclosedGroupsReadAsFarAsTheyGo) {
  const TDocument document = ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 open {\\b bold");
  ASSERT_EQ(document.paragraphs.size(), 1u);
  ASSERT_EQ(document.paragraphs[0].runs.size(), 2u);
  EXPECT_EQ(document.paragraphs[0].runs[1].text, "bold");
  EXPECT_TRUE(document.paragraphs[0].runs[1].format.bold);
}

// The name of \f0 loses its outer spaces and the raw tab inside it, giving "TimesNew". The name of
// \f1 holds nothing but \tab, so no font is entered for it.
TEST(RtfReaderTest, FontNamesAreTrimmedAndEmptyNamesNameNoFont) {
  const TDocument document =
      ReadRtf("{\\rtf1\\deff0{\\fonttbl{\\f0  Times\tNew ;}{\\f1\\tab;}}\\f1 a\\f0 b\\f7 c}");
  // All three letters resolve to the same font, so their formats are equal and the reader joins
  // them into one run.
  ASSERT_EQ(document.paragraphs.at(0).runs.size(), 1u);
  // \f1 is not in the table and \f7 neither: both take the default font.
  EXPECT_EQ(document.paragraphs[0].runs[0].format.font_name, "TimesNew");
  EXPECT_EQ(document.paragraphs[0].runs[0].text, "abc");
}

// The header's table ends at index 2, so 9 and 7 name no colour. They leave the field unset rather
// than raise an error or pick another entry.
TEST(RtfReaderTest, ColourIndexesOutsideTheTableAreAutomatic) {
  const TDocument document = Read("\\cf9 a\\highlight7 b\\cf0 c\\par");
  for (const TRun& run : document.paragraphs.at(0).runs) {
    EXPECT_FALSE(run.format.color);
    EXPECT_FALSE(run.format.highlight);
  }
}

// The benchmarks store samples of 2,000 bytes: a cut anywhere must still
// read, or the editor would show "Failed to Load Stream" for them.
TEST(RtfReaderTest, ReadsTheSampleCutAtAnySize) {
  for (uint32_t seed = 1; seed <= 128; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> bytes = testing::RtfSample(2000, seed);
    EXPECT_NO_THROW(ReadRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    // Confirms that the sample has exactly the size asked for, so the reader was given the full
    // 2,000 bytes.
    EXPECT_EQ(bytes.size(), 2000u);
  }
}

// Each feature needs to turn up only once somewhere in the sample, so the flags are gathered over
// all runs and checked after the loops.
TEST(RtfReaderTest, ReadsTheContainerSample) {
  const std::vector<uint8_t> bytes = testing::RtfSample(20000);
  const TDocument document =
      ReadRtf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_GT(document.paragraphs.size(), 10u);
  bool accents = false;
  bool mono = false;
  bool coloured = false;
  for (const TParagraph& paragraph : document.paragraphs) {
    for (const TRun& run : paragraph.runs) {
      // A backslash in the text would mean that a control word or an escape was taken for text.
      EXPECT_EQ(run.text.find('\\'), std::string::npos) << run.text;
      accents = accents || run.text.find("Größe") != std::string::npos;
      mono = mono || run.format.font_name == "Courier New";
      coloured = coloured || run.format.color == TColor{0, 0, 255};
    }
  }
  EXPECT_TRUE(accents);
  EXPECT_TRUE(mono);
  EXPECT_TRUE(coloured);
}

// The signature must be the very first bytes: neither text nor a single space may stand before
// "{\rtf". ReadRtf raises ERtfError for other input instead of treating it as plain text.
TEST(RtfReaderTest, NotRtfIsRefused) {
  EXPECT_FALSE(LooksLikeRtf("plain {\\rtf1}"));
  EXPECT_FALSE(LooksLikeRtf(" {\\rtf1}"));
  EXPECT_TRUE(LooksLikeRtf("{\\rtf1}"));
  EXPECT_THROW(ReadRtf("plain text"), ERtfError);
}

}  // namespace
}  // namespace kestrel::content::rtf
