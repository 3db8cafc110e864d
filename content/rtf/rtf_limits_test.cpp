// Streams that would exhaust memory or stack are refused with ERtfError;
// each limit is tested just inside and just beyond.
#include <gtest/gtest.h>

#include <string>

#include "content/rtf/rtf_error.h"
#include "content/rtf/rtf_reader.h"

namespace kestrel::content::rtf {
namespace {

// Opens exactly `depth` groups, the RTF header's own included: Nested(2) is {\rtf1 {x}}. The depth
// must be at least 1.
std::string Nested(size_t depth) {
  return std::string(depth, '{').replace(0, 1, "{\\rtf1 ") + "x" + std::string(depth, '}');
}

TEST(RtfLimitsTest, GroupNesting) {
  EXPECT_EQ(ReadRtf(Nested(kMaxGroupDepth)).paragraphs.at(0).runs.at(0).text, "x");
  EXPECT_THROW(ReadRtf(Nested(kMaxGroupDepth + 1)), ERtfError);
  // Depth is counted as it is, not as it is balanced: a million opening
  // braces are refused, not pushed.
  EXPECT_THROW(ReadRtf("{\\rtf1 " + std::string(1'000'000, '{')), ERtfError);
}

TEST(RtfLimitsTest, BinaryLengths) {
  // The bytes after \bin are data, even braces and backslashes.
  EXPECT_EQ(ReadRtf("{\\rtf1 a\\bin3 {}\\}").paragraphs.at(0).runs.at(0).text, "a");
  // Four bytes take in the closing brace as well, so the stream ends with its group open, and that
  // is still read.
  EXPECT_EQ(ReadRtf("{\\rtf1 a\\bin4 {}\\}").paragraphs.at(0).runs.at(0).text, "a");
  // Only four bytes follow the space, so a length of five runs past the end.
  EXPECT_THROW(ReadRtf("{\\rtf1 a\\bin5 {}\\}"), ERtfError);
  EXPECT_THROW(ReadRtf("{\\rtf1 a\\bin2147483647 xyz}"), ERtfError);
  EXPECT_THROW(ReadRtf("{\\rtf1 a\\bin-1 xyz}"), ERtfError);
}

TEST(RtfLimitsTest, NumericParameters) {
  // The ends of the 32-bit range are accepted and clamped to the model's limits; one step beyond
  // them, below, is an error and not a clamp.
  const TDocument inside = ReadRtf("{\\rtf1\\li2147483647\\fi-2147483648\\fs2147483647 a\\par}");
  const TParagraph& p = inside.paragraphs.at(0);
  EXPECT_EQ(p.left_indent, kMaxIndentTwips);
  EXPECT_EQ(p.first_indent, -kMaxIndentTwips);
  EXPECT_EQ(p.runs.at(0).format.half_points, kMaxHalfPoints);
  EXPECT_THROW(ReadRtf("{\\rtf1\\li2147483648 a}"), ERtfError);
  EXPECT_THROW(ReadRtf("{\\rtf1\\fi-2147483649 a}"), ERtfError);
  EXPECT_THROW(ReadRtf("{\\rtf1\\fs" + std::string(5000, '9') + " a}"), ERtfError);
  // A control word may have 32 letters but not 33.
  EXPECT_THROW(ReadRtf("{\\rtf1\\" + std::string(33, 'x') + " a}"), ERtfError);
  EXPECT_NO_THROW(ReadRtf("{\\rtf1\\" + std::string(32, 'x') + " a}"));
}

TEST(RtfLimitsTest, BadHexEscape) {
  EXPECT_THROW(ReadRtf("{\\rtf1 \\'zz}"), ERtfError);
  // Here the stream ends after the first hex digit.
  EXPECT_THROW(ReadRtf("{\\rtf1 \\'e"), ERtfError);
}

TEST(RtfLimitsTest, StreamSize) {
  std::string stream = "{\\rtf1 ";
  // Pads to exactly the limit, header included and without a closing brace, so the one byte added
  // later is what crosses it.
  stream.resize(kMaxStreamBytes, 'a');
  EXPECT_NO_THROW(ReadRtf(stream));
  stream += 'a';
  EXPECT_THROW(ReadRtf(stream), ERtfError);
}

TEST(RtfLimitsTest, ParagraphsAndRuns) {
  std::string within = "{\\rtf1 ";
  // Each pass adds one paragraph and one run, two elements. With a limit of 100 the loop would run
  // 49 times and reach 98, just inside.
  for (size_t i = 0; i + 1 < kMaxElements / 2; ++i) within += "\\b a\\par ";
  EXPECT_NO_THROW(ReadRtf(within + "}"));
  std::string beyond = within;
  // Switching bold off and on gives neighbouring letters different formats, so they cannot share a
  // run. Four passes add eight runs, enough to pass the limit.
  for (int i = 0; i < 4; ++i) beyond += "\\b0 a\\b a";
  EXPECT_THROW(ReadRtf(beyond + "}"), ERtfError);
}

TEST(RtfLimitsTest, ErrorNamesTheOffset) {
  try {
    ReadRtf("{\\rtf1 abc\\'zz}");
    // Without this, a read that does not throw would pass the test.
    FAIL();
  } catch (const ERtfError& e) {
    // Offsets count from 0 and name the escape's backslash: {\rtf1 and its space take bytes 0 to
    // 6, abc takes 7 to 9.
    EXPECT_EQ(e.Offset(), 10u);
    EXPECT_STREQ(e.what(), "RTF error at byte 10: \\' is not followed by two hex digits");
  }
}

}  // namespace
}  // namespace kestrel::content::rtf
