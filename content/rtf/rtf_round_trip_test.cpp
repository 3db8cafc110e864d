// What the writer writes, the reader reads back unchanged, for every
// attribute the formatting bar edits; and the written form is the one the
// Windows rich-text control reads.
#include <gtest/gtest.h>

#include <functional>

#include "content/rtf/rtf_reader.h"
#include "content/rtf/rtf_test_support.h"
#include "content/rtf/rtf_writer.h"

namespace kestrel::content::rtf {
namespace {

// Writes a document with WriteRtf, reads it back with ReadRtf and expects an equal one. Each case
// changes one paragraph of a common sample through its function, so a new attribute is covered by
// adding a case. The tests after the cases pin the exact written form, the empty document and runs
// without a font name, which do not come back unchanged.
struct TRoundTripCase {
  const char* name;
  // Receives the middle paragraph of Sample with two runs, of which index 1 is the one to change.
  std::function<void(TParagraph&)> change;
};

// The paragraphs before and after stay unformatted by the case, so an attribute that leaks past
// its own paragraph also breaks the comparison.
TDocument Sample(const TRoundTripCase& c) {
  TParagraph before = Paragraph({{"before", Font("Arial", 20)}}, Font("Arial", 20));
  // The neighbour run differs from the changed one in every case, so that the
  // reader has no reason to join them.
  TParagraph changed =
      Paragraph({{"plain ", Font("Times New Roman", 22)}, {"changed", Font("Arial", 20)}}, Font("Arial", 20));
  c.change(changed);
  TParagraph after = before;
  after.runs[0].text = "after";
  return TDocument{{before, changed, after}};
}

class RtfRoundTripTest : public ::testing::TestWithParam<TRoundTripCase> {};

// The whole documents are compared, so a case may only use values in the form the reader returns.
// On failure the written RTF is printed.
TEST_P(RtfRoundTripTest, ReaderGetsBackWhatTheWriterWrote) {
  const TDocument document = Sample(GetParam());
  const std::string rtf = WriteRtf(document);
  EXPECT_EQ(ReadRtf(rtf), document) << rtf;
}

// The reference points into the paragraph's runs, so it holds only until they are cleared or
// resized.
TCharFormat& Changed(TParagraph& p) { return p.runs[1].format; }

INSTANTIATE_TEST_SUITE_P(
    Attributes, RtfRoundTripTest,
    ::testing::Values(
        TRoundTripCase{"Nothing", [](TParagraph&) {}},
        TRoundTripCase{"FontName", [](TParagraph& p) { Changed(p).font_name = "Courier New"; }},
        TRoundTripCase{"FontNameOutside1252", [](TParagraph& p) { Changed(p).font_name = "ＭＳ 明朝"; }},
        TRoundTripCase{"FontSize", [](TParagraph& p) { Changed(p).half_points = 37; }},
        TRoundTripCase{"Bold", [](TParagraph& p) { Changed(p).bold = true; }},
        TRoundTripCase{"Italic", [](TParagraph& p) { Changed(p).italic = true; }},
        TRoundTripCase{"Underline", [](TParagraph& p) { Changed(p).underline = true; }},
        TRoundTripCase{"Strike", [](TParagraph& p) { Changed(p).strike = true; }},
        TRoundTripCase{
            "AllStylesAtOnce",
            [](TParagraph& p) { Changed(p).bold = Changed(p).italic = Changed(p).underline = true; }},
        TRoundTripCase{"Colour",
                       [](TParagraph& p) {
                         Changed(p).color = TColor{12, 34, 56};
                       }},
        TRoundTripCase{"BlackIsNotAutomatic",
                       [](TParagraph& p) {
                         // An explicit black must stay distinct from an unset colour, which is
                         // index 0, so it needs a table entry of its own.
                         Changed(p).color = TColor{0, 0, 0};
                       }},
        TRoundTripCase{"Highlight",
                       [](TParagraph& p) {
                         Changed(p).highlight = TColor{255, 255, 0};
                       }},
        TRoundTripCase{"ColourAndHighlightShareTheTable",
                       [](TParagraph& p) {
                         // One colour serves two attributes here, and both must be set again after
                         // reading.
                         Changed(p).color = Changed(p).highlight = TColor{1, 2, 3};
                       }},
        TRoundTripCase{"Centre", [](TParagraph& p) { p.alignment = TAlignment::kCenter; }},
        TRoundTripCase{"Right", [](TParagraph& p) { p.alignment = TAlignment::kRight; }},
        TRoundTripCase{"Justify", [](TParagraph& p) { p.alignment = TAlignment::kJustify; }},
        TRoundTripCase{"Bullet", [](TParagraph& p) { p.bullet = true; }},
        TRoundTripCase{"BulletWithHangingIndent",
                       [](TParagraph& p) {
                         p.bullet = true;
                         // The first line starts at 720 - 360 = 360 twips, the other lines at 720.
                         p.first_indent = -360;
                         p.left_indent = 720;
                       }},
        TRoundTripCase{"Indents",
                       [](TParagraph& p) {
                         p.first_indent = 283;
                         p.left_indent = 1134;
                         p.right_indent = 567;
                       }},
        TRoundTripCase{"NegativeFirstIndent", [](TParagraph& p) { p.first_indent = -1440; }},
        TRoundTripCase{"Tabs",
                       [](TParagraph& p) {
                         // Ascending, because the reader returns tab stops in that order.
                         p.tabs = {720, 1440, 5000};
                       }},
        TRoundTripCase{"TabAndLineBreakInText", [](TParagraph& p) { p.runs[1].text = "a\tb\nc"; }},
        TRoundTripCase{"Escapes", [](TParagraph& p) { p.runs[1].text = "\\{}\\par ;"; }},
        TRoundTripCase{"Latin1AndCp1252", [](TParagraph& p) { p.runs[1].text = "Größe € „x“ Ÿ é"; }},
        TRoundTripCase{"BeyondCp1252", [](TParagraph& p) { p.runs[1].text = "Ελληνικά 日本 😀 \xC2\x81"; }},
        TRoundTripCase{"TextStartingWithDigits", [](TParagraph& p) { p.runs[1].text = "42 is a number"; }},
        TRoundTripCase{"EmptyParagraphKeepsItsSize",
                       [](TParagraph& p) {
                         p.runs.clear();
                         // Without runs, the format of the paragraph mark alone carries the font
                         // and the 18 points.
                         p.end_format = Font("Courier New", 36);
                       }},
        TRoundTripCase{"ParagraphMarkInOtherFormat", [](TParagraph& p) { p.end_format.bold = true; }}),
    [](const ::testing::TestParamInfo<TRoundTripCase>& info) { return info.param.name; });

// Compares the exact bytes. Only differences are written: the second paragraph has the same font,
// size and paragraph properties, so it needs just \cf0 to leave the red of the previous paragraph
// mark. A space follows a control word only where text comes next, and the line ends are not text.
TEST(RtfWriterTest, WritesTheControlsHeaderAndParagraphs) {
  TCharFormat red = Font("Arial", 20);
  red.color = TColor{255, 0, 0};
  const TDocument document{
      {Paragraph({{"Hello ", Font("Arial", 20)}, {"red", red}}, red), Paragraph({}, Font("Arial", 20))}};
  EXPECT_EQ(WriteRtf(document),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
            "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
            "\\viewkind4\\uc1\\pard\\f0\\fs20 Hello \\cf1 red\\par\r\n"
            "\\cf0\\par\r\n"
            "}\r\n");
}

// The output still has to be a complete RTF stream, and reading it must not add an empty
// paragraph.
TEST(RtfWriterTest, EmptyDocumentStaysEmpty) {
  const std::string rtf = WriteRtf(TDocument{});
  EXPECT_TRUE(LooksLikeRtf(rtf));
  EXPECT_EQ(ReadRtf(rtf), TDocument{});
}

// An unnamed run takes the first font the document names, even when that name comes in a later
// run: "a" comes back in Times. If no run names a font, the table gets kFallbackFontName.
TEST(RtfWriterTest, RunsWithoutFontNameUseTheFirstFont) {
  TCharFormat unnamed = Font("", 24);
  const TDocument document{{Paragraph({{"a", unnamed}, {"b", Font("Times", 24)}}, unnamed)}};
  const TDocument back = ReadRtf(WriteRtf(document));
  EXPECT_EQ(back.paragraphs.at(0).runs.at(0).format.font_name, "Times");
  EXPECT_EQ(ReadRtf(WriteRtf(TDocument{{Paragraph({{"a", unnamed}}, unnamed)}}))
                .paragraphs[0]
                .runs[0]
                .format.font_name,
            kFallbackFontName);
}

}  // namespace
}  // namespace kestrel::content::rtf
