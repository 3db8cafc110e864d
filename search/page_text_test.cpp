/*
 * Holds PageText to two references at once: the text written out in each table row and what
 * rtf::PlainText gives for the same stream. Two tables of hand-made streams feed one parameterised
 * test. A generated sweep then moves one special byte through runs of many lengths and compares
 * with rtf::PlainText alone. The last test takes malformed streams and checks the exact message of
 * the ERtfError from PageText, and that rtf::PlainText throws the same type.
 */
#include "search/page_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "content/rtf/plain_text.h"
#include "content/rtf/rtf_error.h"

namespace kestrel::search {

namespace rtf = content::rtf;

namespace {

// One row of the tables below. A row needs no expected error, since the streams that must throw
// have their own test.
struct TPageCase {
  // Becomes the last part of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its table.
  const char* name;
  // The raw bytes of the page. A row made from a plain literal ends at the first zero byte, so a
  // stream with a zero byte in it would need an explicit length.
  std::string stream;
  std::u16string text;
};

// The search reads pages without the document model: it must still see
// exactly the text the editor shows, which rtf::PlainText gives.
class PageTextTest : public ::testing::TestWithParam<TPageCase> {};

// Runs once for each row of both tables. A row passes only if the written text, PageText and
// rtf::PlainText all agree, so a change of behaviour must be made in both readers and in the row.
TEST_P(PageTextTest, GivesTheEditorsPlainText) {
  const TPageCase& page = GetParam();
  // The buffer starts with text in it, so a PageText that appended, or returned early on an empty
  // stream without clearing, would fail. The row named Empty depends on this.
  std::u16string text = u"left over from the page before";
  PageText(page.stream, text);
  // Both sides go through Utf8 so that a failure prints readable text and the same form serves for
  // the comparison with rtf::PlainText below.
  EXPECT_EQ(Utf8(text), Utf8(page.text));
  // Catches a row whose expected text was written to suit PageText while the editor shows
  // something else.
  EXPECT_EQ(Utf8(text), rtf::PlainText(page.stream));
}

// Leaves the outermost group open, so each row that uses it appends its body and the closing
// brace. The font names and colour numbers in it must not turn up in any expected text.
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

// The corners a single pass over the stream can get wrong: escapes and
// their fallbacks across words, hex bytes, binary data and group ends;
// every kind of skipped group; a word split by formatting or by a paragraph
// end; streams cut short; text that is not RTF.
INSTANTIATE_TEST_SUITE_P(
    Corners, PageTextTest,
    ::testing::Values(
        TPageCase{"HexEscapesAnyCase", "{\\rtf1 caf\\'e9 CAF\\'C9 \\'3b\\'7b\\par}",
                  u"caf\u00e9 CAF\u00c9 ;{"},
        TPageCase{"HexEscapeInTheFontTable", "{\\rtf1{\\fonttbl{\\f0 Ari\\'e9l\\'3b;}}x\\par}", u"x"},
        TPageCase{"FallbackAfterUnicodeIsSkipped",
                  "{\\rtf1 a\\u233\\'e9b \\uc2\\u8364\\'80\\'80c \\uc0\\u8364 d\\par}",
                  u"a\u00e9b \u20acc \u20acd"},
        TPageCase{"FallbackCountsAControlWordAsOne", "{\\rtf1 a\\uc1\\u21487\\f1 b\\u21487\\par c\\par}",
                  u"a\u53efb\u53efc"},
        TPageCase{"FallbackEndsAtTheGroupsEnd", "{\\rtf1 {\\uc3\\u8364}abc{\\u8364 }x\\par}",
                  u"\u20acabc\u20acx"},
        TPageCase{"UcIsRestoredAfterItsGroup", "{\\rtf1 {\\uc0\\u8364}\\u8364?x\\par}", u"\u20ac\u20acx"},
        TPageCase{"FallbackInsideHexAndBinary", "{\\rtf1 \\uc2\\u8364\\bin2 zzy\\u8364\\'41\\'42z\\par}",
                  u"\u20ac\u20acz"},
        TPageCase{"SkippedDestinations",
                  "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\stylesheet{\\s0 "
                  "Normal;}}{\\*\\unknownword hidden}{\\*\\fonttbl x}{\\info{\\title t}}seen\\par}",
                  u"seen"},
        TPageCase{"HexPictureIsNoText",
                  "{\\rtf1 a{\\pict\\pngblip\\picw10\\pich10 "
                  "89504e470d0a1a0a0000}b{\\*\\shppict{\\pict\\wmetafile8 0102ab}}{\\nonshppict{\\pict "
                  "0a0b}}c\\par}",
                  u"abc"},
        TPageCase{"BinaryDataIsNoText", "{\\rtf1 a{\\pict\\bin4 \\}{x}b\\bin3 {}\\c\\par}", u"abc"},
        TPageCase{"AMatchAcrossFormatting",
                  "{\\rtf1 Kes{\\b trel} K\\i es\\i0 trel K{\\*\\x hidden}estrel\\par}",
                  u"Kestrel Kestrel Kestrel"},
        TPageCase{"ParagraphBreakBetweenHalves",
                  "{\\rtf1 Kes\\par trel Kes\\line trel Kes\\\n\\par trel\\par}",
                  u"Kes\ntrel Kes\ntrel Kes\n\ntrel"},
        TPageCase{"StreamNewlinesAreNoText", "{\\rtf1 Kes\r\ntrel \\\r\nnext\\par}", u"Kestrel \nnext"},
        TPageCase{"SymbolsAndTextWords",
                  "{\\rtf1 "
                  "a\\-b\\|c\\:d\\~e\\_f\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\tab "
                  "g\\par}",
                  u"abcd\u00a0e\u2011f\u2014\u2013\u2022\u2018\u2019\u201c\u201d\tg"},
        TPageCase{"CellsAndRows",
                  "{\\rtf1\\trowd\\cellx100\\cellx200 a\\cell b\\cell\\row c\\nestcell d\\par}",
                  u"a\nb\nc\nd"},
        TPageCase{"TextAfterTheLastGroupIsIgnored", "{\\rtf1 inside\\par}outside", u"inside"},
        TPageCase{"UnclosedGroups", "{\\rtf1 open{\\b bold", u"openbold"},
        TPageCase{"CutAfterABackslash", "{\\rtf1 cut\\", u"cut"}, TPageCase{"EmptyRtf", "{\\rtf1}", u""},
        TPageCase{"OnlyParagraphs", "{\\rtf1\\par\\par}", u"\n"},
        TPageCase{"RawHighBytesAreWindows1252", "{\\rtf1 caf\xe9 \x80\x9f\xff\\par}",
                  u"caf\u00e9 \u20ac\u0178\u00ff"},
        TPageCase{"ControlBytesInText", "{\\rtf1 a\x01\x02 b\tc\x7f d\\par}", u"a b\tc\u007f d"},
        TPageCase{"BulletTextInsideItsGroupOnly",
                  "{\\rtf1{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt}one\\par{\\pntext\\'b7\\tab}two\\par\\pard{"
                  "\\pntext 2.\\tab}three\\par}",
                  u"one\ntwo\n2.\tthree"},
        TPageCase{"SurrogatePairFromEscapes", "{\\rtf1 \\u-10179?\\u-8694?\\u55357?\\u56832?\\par}",
                  u"\xd83d\xde0a\xd83d\xde00"},
        TPageCase{"LoneHalfBeforeText", "{\\rtf1 \\u-10179?x\\u-10179?\\'41\\par}", u"\ufffdx\ufffdA"},
        TPageCase{"NegativeAndLargeUnicode", "{\\rtf1 \\u-4064?\\u65\\u-32768?\\u70000?\\par}",
                  u"\uf020A?\xd804\xdd70"},
        TPageCase{"UcLimits", "{\\rtf1 \\uc-3\\u65 x\\uc99\\u66 0123456789yz\\par}", u"AxByz"},
        TPageCase{"StarBeforeAKnownWord", "{\\rtf1 {\\*\\b hidden}{\\* \\b x}shown\\par}", u" shown"},
        TPageCase{"ParInsideSkipped", "{\\rtf1 a{\\*\\foo b\\par c}d\\par}", u"ad"},
        TPageCase{"DeepButAllowed", "{\\rtf1 {{{{{{{{{{deep}}}}}}}}}}\\par}", u"deep"},
        TPageCase{"TextBeforeRtfHeader", " {\\rtf1 x}", u" {\\rtf1 x}"},
        TPageCase{"PlainTextWithBom", "\xef\xbb\xbfplain \xc3\xa9", u"plain \u00e9"},
        TPageCase{"PlainTextMixedInvalid", "caf\xc3\xa9 and \xe9", u"caf\u00c3\u00a9 and \u00e9"}),
    [](const ::testing::TestParamInfo<TPageCase>& info) { return info.param.name; });

// Text runs are read a chunk of bytes at a time: a run of any length, with
// a byte that is not printable ASCII at any place in it or none, and the
// stream ending right after the run or going on, must read as the editor
// reads it.
TEST(PageTextRunTest, EveryRunLengthAndEveryPlaceOfASpecialByte) {
  // The bytes differ in what they must give: 0xE9 and 0x80 are read as Windows-1252, 0x01 gives no
  // text, and the tab and 0x7F are kept as they are.
  for (const char special : {'\xe9', '\x80', '\x01', '\t', '\x7f'}) {
    // With chunks of 16 bytes, 40 is two full chunks and a rest of 8, so the special byte falls on
    // both sides of each chunk edge.
    for (size_t length = 1; length <= 40; ++length) {
      // The last round, with `at` equal to `length`, places no special byte and tests the unbroken
      // run.
      for (size_t at = 0; at <= length; ++at) {
        std::string run(length, 'a');
        // The letters cycle through the alphabet, so a byte lost, doubled or moved at a chunk edge
        // changes the text, which a run of equal letters would hide.
        for (size_t i = 0; i < length; ++i) run[i] = static_cast<char>('a' + i % 26);
        if (at < length) run[at] = special;
        // The first stream stops the run with a control word and goes on with more text. The
        // second ends on the run's last byte with its group still open, so a full chunk may not be
        // there to read.
        for (const std::string& stream : {"{\\rtf1 " + run + "\\b x\\par}", "{\\rtf1 " + run}) {
          std::u16string text;
          PageText(stream, text);
          // Stops at the first difference, as one fault could otherwise fail thousands of the 8600
          // streams compared here.
          ASSERT_EQ(Utf8(text), rtf::PlainText(stream)) << stream;
        }
      }
    }
  }
}

TEST(PageTextErrorTest, RtfTheReaderRefusesIsRefusedToo) {
  // The outer group is level 1 and the inner braces begin at byte 7, so the 200th of them, at byte
  // 206, opens level 201, the first one refused.
  const std::string deep = "{\\rtf1 " + std::string(300, '{') + "x" + std::string(300, '}') + "}";
  // Each message names the byte where the refused token begins, counted from 0: in the second
  // stream "{\rtf1 " takes 7 bytes and "bad " 4, so the backslash is at byte 11. The long control
  // word has 34 letters, two over the limit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {deep, "RTF error at byte 206: groups nested deeper than 200"},
      {"{\\rtf1 bad \\'zz escape}", "RTF error at byte 11: \\' is not followed by two hex digits"},
      {"{\\rtf1 a\\'4", "RTF error at byte 8: \\' is not followed by two hex digits"},
      {"{\\rtf1 \\bin99999 short}", "RTF error at byte 7: \\bin length reaches past the end of the stream"},
      {"{\\rtf1 \\bin-1 ab}", "RTF error at byte 7: \\bin length reaches past the end of the stream"},
      {"{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefgh x}",
       "RTF error at byte 7: control word longer than 32 letters"},
      {"{\\rtf1 \\fs99999999999 x}", "RTF error at byte 7: numeric parameter beyond 32 bits"},
  };
  for (const auto& [stream, message] : cases) {
    std::u16string text;
    try {
      PageText(stream, text);
      // Reached only when PageText returns normally. The loop goes on, so one run reports every
      // stream that was wrongly accepted.
      ADD_FAILURE() << "no error for " << stream;
    } catch (const rtf::ERtfError& error) {
      // An exception of another type is not caught here, so it ends the whole test as a failure.
      EXPECT_EQ(std::string(error.what()), message) << stream;
    }
    // Only the type is checked for rtf::PlainText; its message may differ from the one above
    // without failing.
    EXPECT_THROW(rtf::PlainText(stream), rtf::ERtfError) << stream;
  }
}

}  // namespace
}  // namespace kestrel::search
