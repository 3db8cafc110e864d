// The model survives a trip through QTextDocument, and the geometry of
// bullets and indents means the same on both sides.
#include "richbar/richedit/rich_text_document.h"

#include <gtest/gtest.h>

#include <QTextFrame>
#include <QTextList>
#include <functional>

namespace kestrel::richbar::richedit {

namespace rtf = content::rtf;

namespace {

// Sizes count half points, so 20 is 10 points; every other attribute keeps its default.
rtf::TCharFormat Font(const std::string& name, int half_points) {
  rtf::TCharFormat format;
  format.font_name = name;
  format.half_points = half_points;
  return format;
}

// One change to the middle paragraph. `name` ends up in the test's name, so it must be unique in
// the suite and hold only what GoogleTest takes there: letters, digits and underscores.
struct TQtTripCase {
  const char* name;
  std::function<void(rtf::TParagraph&)> change;
};

class RichTextDocumentTest : public ::testing::TestWithParam<TQtTripCase> {};

// The changed paragraph sits between two untouched ones, so a format that leaks into a neighbour
// breaks the equality as much as one that is lost. Its two runs differ in font or size, which
// keeps them apart on the way back.
TEST_P(RichTextDocumentTest, ModelSurvivesQTextDocument) {
  rtf::TParagraph before;
  before.runs = {{"before", Font("Arial", 20)}};
  before.end_format = Font("Arial", 20);
  rtf::TParagraph changed = before;
  changed.runs = {{"plain ", Font("Times New Roman", 22)}, {"changed", Font("Arial", 20)}};
  GetParam().change(changed);
  const rtf::TDocument model{{before, changed, before}};
  QTextDocument document;
  FromModel(model, document);
  EXPECT_EQ(ToModel(document), model);
}

// Needs the two runs the test sets up before it calls `change`; a case that clears the runs can't
// use it.
rtf::TCharFormat& Changed(rtf::TParagraph& p) { return p.runs[1].format; }

// The case "Nothing" is the baseline: if it fails, the fault lies in the common setup or
// conversion and not in an attribute.
INSTANTIATE_TEST_SUITE_P(
    Attributes, RichTextDocumentTest,
    ::testing::Values(
        TQtTripCase{"Nothing", [](rtf::TParagraph&) {}},
        TQtTripCase{"FontName", [](rtf::TParagraph& p) { Changed(p).font_name = "Courier New"; }},
        TQtTripCase{"HalfPointSize", [](rtf::TParagraph& p) { Changed(p).half_points = 21; }},
        TQtTripCase{"Styles",
                    [](rtf::TParagraph& p) {
                      Changed(p).bold = Changed(p).italic = Changed(p).underline = Changed(p).strike = true;
                    }},
        TQtTripCase{"Colours",
                    [](rtf::TParagraph& p) {
                      Changed(p).color = rtf::TColor{0, 0, 0};
                      Changed(p).highlight = rtf::TColor{255, 255, 0};
                    }},
        TQtTripCase{"Alignments", [](rtf::TParagraph& p) { p.alignment = rtf::TAlignment::kCenter; }},
        TQtTripCase{"Justify", [](rtf::TParagraph& p) { p.alignment = rtf::TAlignment::kJustify; }},
        TQtTripCase{"Indents",
                    [](rtf::TParagraph& p) {
                      // Whole pixels at 15 twips each (-24, 72 and 20), so rounding plays no part.
                      p.first_indent = -360;
                      p.left_indent = 1080;
                      p.right_indent = 300;
                    }},
        TQtTripCase{"BulletWithHangingIndent",
                    [](rtf::TParagraph& p) {
                      // A bullet's first-line indent travels in kFirstIndentTwips, and its left
                      // indent includes the list's, so this takes another path than plain indents.
                      p.bullet = true;
                      p.first_indent = -360;
                      p.left_indent = 720;
                    }},
        TQtTripCase{"Tabs",
                    [](rtf::TParagraph& p) {
                      p.tabs = {720, 2160};
                    }},
        TQtTripCase{"TabsAndLineBreaks", [](rtf::TParagraph& p) { p.runs[1].text = "a\tb\nc"; }},
        TQtTripCase{"EmptyParagraph",
                    [](rtf::TParagraph& p) {
                      // With no runs left, only the end format can carry the font.
                      p.runs.clear();
                      p.end_format = Font("Courier New", 30);
                    }}),
    [](const ::testing::TestParamInfo<TQtTripCase>& info) { return info.param.name; });

// Neighbouring bullets must share one QTextList object, so lists are compared by pointer.
TEST(RichTextDocumentGeometryTest, RunOfBulletsIsOneListAndBreaksAtPlainParagraph) {
  rtf::TParagraph bullet;
  bullet.bullet = true;
  bullet.runs = {{"b", Font("Arial", 20)}};
  rtf::TParagraph plain;
  plain.runs = {{"p", Font("Arial", 20)}};
  QTextDocument document;
  FromModel(rtf::TDocument{{bullet, bullet, plain, bullet}}, document);
  const QTextBlock first = document.begin();
  // Without this stop, two null lists would compare equal on the next line.
  ASSERT_NE(first.textList(), nullptr);
  EXPECT_EQ(first.next().textList(), first.textList());
  EXPECT_EQ(first.next().next().textList(), nullptr);
  EXPECT_NE(first.next().next().next().textList(), first.textList());
}

// The list is made by Qt directly, so the block has none of the properties FromModel would set.
TEST(RichTextDocumentGeometryTest, QtListIndentCountsTowardsTheLeftIndent) {
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("item");
  QTextListFormat format;
  format.setStyle(QTextListFormat::ListDisc);
  format.setIndent(1);
  cursor.createList(format);
  const rtf::TDocument model = ToModel(document);
  ASSERT_EQ(model.paragraphs.size(), 1u);
  EXPECT_TRUE(model.paragraphs[0].bullet);
  // With Qt's default indent width of 40 pixels, one level is 40 * 15 = 600 twips.
  EXPECT_EQ(model.paragraphs[0].left_indent, static_cast<int>(document.indentWidth() * kTwipsPerPixel));
}

TEST(RichTextDocumentGeometryTest, BulletsOffKeepsTheIndents) {
  QTextDocument document;
  QTextCursor cursor(&document);
  cursor.insertText("one\ntwo");
  cursor.select(QTextCursor::Document);
  SetBullet(cursor, true);
  // A second cursor, so that only the first block gets the indents while `cursor` keeps both
  // blocks selected for the later SetBullet.
  QTextCursor first(document.begin());
  SetIndents(first, {-360, 720, 0});
  EXPECT_TRUE(IsBullet(document.begin()));
  // Indenting one item must not split it from its list.
  EXPECT_EQ(document.begin().textList(), document.lastBlock().textList());
  SetBullet(cursor, false);
  EXPECT_FALSE(IsBullet(document.begin()));
  EXPECT_FALSE(IsBullet(document.lastBlock()));
  const TIndents indents = IndentsOf(document.begin());
  EXPECT_EQ(indents.first, -360);
  EXPECT_EQ(indents.left, 720);
  // Without the bullet, the first-line indent is the block's own text indent again: -360 / 15 =
  // -24 pixels.
  EXPECT_EQ(document.begin().blockFormat().textIndent(), -360 / kTwipsPerPixel);
}

TEST(RichTextDocumentGeometryTest, CharactersQtReadsAsStructureStayInTheirParagraph) {
  rtf::TParagraph paragraph;
  // The characters are a carriage return, U+2029, U+FDD0 and U+FDD1; Qt uses the last two inside a
  // document as frame marks. The literal is split because c, d and e are hex digits and would
  // otherwise join the escape before them.
  paragraph.runs = {
      {"a\rb\xE2\x80\xA9"
       "c\xEF\xB7\x90"
       "d\xEF\xB7\x91"
       "e",
       Font("Arial", 20)}};
  QTextDocument document;
  FromModel(rtf::TDocument{{paragraph, paragraph}}, document);
  EXPECT_EQ(document.blockCount(), 2);
  // A frame mark taken literally would show up here as a child frame.
  EXPECT_EQ(document.rootFrame()->childFrames().size(), 0);
  const rtf::TDocument back = ToModel(document);
  ASSERT_EQ(back.paragraphs.size(), 2u);
  // Both paragraph breaks come back as line breaks, and each frame mark as U+FFFD.
  EXPECT_EQ(back.paragraphs[0].runs.at(0).text,
            "a\nb\nc\xEF\xBF\xBD"
            "d\xEF\xBF\xBD"
            "e");
}

// The text is inserted without a font of its own, so both values must come from the default font:
// 10 points is 20 half points.
TEST(RichTextDocumentGeometryTest, UnsetFormatsTakeTheDefaultFont) {
  QTextDocument document;
  document.setDefaultFont(QFont("Courier New", 10));
  QTextCursor(&document).insertText("x");
  const rtf::TDocument model = ToModel(document);
  EXPECT_EQ(model.paragraphs.at(0).runs.at(0).format.half_points, 20);
  EXPECT_EQ(model.paragraphs.at(0).runs.at(0).format.font_name, "Courier New");
}

}  // namespace
}  // namespace kestrel::richbar::richedit
