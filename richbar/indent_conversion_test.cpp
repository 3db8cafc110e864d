/*
 * Checks both directions of the indent conversion with tables of named cases. One suite feeds
 * indents to RulerPositionsFor and compares all three handle positions; the other three feed
 * dropped positions, with the dpi turned into a scale by PixelsPerPoint, to one indent function
 * each. The tables cover truncation, rounding of halves, negative results and different
 * resolutions.
 */
#include "richbar/indent_conversion.h"

#include <gtest/gtest.h>

namespace kestrel::richbar {
namespace {

// The client width affects only the expected right position; first and left are measured from the
// ruler's left edge.
struct TShowCase {
  const char* name;
  TParagraphIndents indents;
  int client_width;
  TRulerPositions expected;
};
// Google Test finds this overload through the type's namespace and prints the case's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const TShowCase& c, std::ostream* out) { *out << c.name; }

class RulerPositionsTest : public ::testing::TestWithParam<TShowCase> {};

TEST_P(RulerPositionsTest, ShowsIndentsAtFourThirdsPixelsPerPoint) {
  const TShowCase& c = GetParam();
  const TRulerPositions positions = RulerPositionsFor(c.indents, c.client_width);
  EXPECT_EQ(positions.first, c.expected.first);
  EXPECT_EQ(positions.left, c.expected.left);
  EXPECT_EQ(positions.right, c.expected.right);
}

// In "negative first", -1 * 4 / 3 truncates to -1, so the handle stands at 1; rounding down would
// give 0. With no right indent, 14 pixels go off the width (6 plus 6 * 4 / 3), hence 686 from 700
// and 6 from 20.
INSTANTIATE_TEST_SUITE_P(Cases, RulerPositionsTest,
                         ::testing::Values(
                             // No indents: the handles at 2 and, on a 673-pixel ruler, at 659.
                             TShowCase{"none", {0, 0, 0}, 673, {2, 2, 659}},
                             // 3 points are exactly 4 pixels; 1 point truncates to 1 pixel.
                             TShowCase{"exact", {3, 6, 3}, 700, {6, 14, 700 - 6 - 12}},
                             TShowCase{"truncated", {1, 1, 1}, 700, {3, 4, 700 - 6 - 9}},
                             // A hanging indent (left indent negative) truncates toward zero, not down.
                             TShowCase{"hanging", {10, -1, 0}, 700, {15, 14, 686}},
                             TShowCase{"negative first", {-1, 0, 0}, 700, {1, 1, 686}},
                             TShowCase{"narrow ruler", {0, 0, 0}, 20, {2, 2, 6}}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Test names may hold only letters, digits and underscores, so
                           // "negative first" becomes "negative_first". The cast matters because
                           // isalnum is undefined for negative char values.
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Serves both the first and the left indent, since each function takes the dropped handle, a
// reference position and the scale, in that order.
struct TDropCase {
  const char* name;
  int handle;  // the dropped handle's position
  int other;   // the margin, or the first-line handle for the left indent
  double dpi;
  int expected;
};
void PrintTo(const TDropCase& c, std::ostream* out) { *out << c.name; }

class FirstIndentTest : public ::testing::TestWithParam<TDropCase> {};
class LeftIndentTest : public ::testing::TestWithParam<TDropCase> {};

TEST_P(FirstIndentTest, CountsFromTheLeftMarginPlusFourPoints) {
  const TDropCase& c = GetParam();
  EXPECT_EQ(FirstIndentFromRuler(c.handle, c.other, PixelsPerPoint(c.dpi)), c.expected);
}

TEST_P(LeftIndentTest, CountsFromTheFirstLineHandle) {
  const TDropCase& c = GetParam();
  EXPECT_EQ(LeftIndentFromRuler(c.handle, c.other, PixelsPerPoint(c.dpi)), c.expected);
}

// Generic, because the parameter type differs between the suites that use it: TDropCase for two of
// them and TRightCase for the third.
auto CaseName = [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
};

// At 144 dpi a point is 2 pixels, so 92 gives (92 - 20) / 2 + 4 = 40.
INSTANTIATE_TEST_SUITE_P(Cases, FirstIndentTest,
                         ::testing::Values(TDropCase{"at the margin", 20, 20, 96, 4},
                                           TDropCase{"30 pixels in", 50, 20, 96, 27},
                                           // (2 - 20) * 0.75 + 4 = -9.5: halves round away from zero.
                                           TDropCase{"left of the margin", 2, 20, 96, -10},
                                           TDropCase{"144 dpi", 92, 20, 144, 40}),
                         CaseName);

// "hanging" gives (20 - 30) * 0.75 = -7.5, which goes to -8, while "half rounds up" gives 1.5,
// which goes to 2: halves move away from zero on both sides.
INSTANTIATE_TEST_SUITE_P(Cases, LeftIndentTest,
                         ::testing::Values(TDropCase{"same place", 40, 40, 96, 0},
                                           TDropCase{"right of first", 60, 40, 96, 15},
                                           TDropCase{"hanging", 20, 30, 96, -8},
                                           TDropCase{"half rounds up", 42, 40, 96, 2}),
                         CaseName);

// Needs a struct of its own because the right indent is counted from the far edge and so depends
// on the ruler's width too.
struct TRightCase {
  const char* name;
  int width;
  int margin_right;
  int position;
  double dpi;
  int expected;
};
void PrintTo(const TRightCase& c, std::ostream* out) { *out << c.name; }

class RightIndentTest : public ::testing::TestWithParam<TRightCase> {};

// round((W - M - P - 4) * 72 / dpi), at 96 dpi round((W - M - P - 4) * 0.75).
TEST_P(RightIndentTest, CountsFromTheRightMargin) {
  const TRightCase& c = GetParam();
  EXPECT_EQ(RightIndentFromRuler(c.width, c.margin_right, c.position, PixelsPerPoint(c.dpi)), c.expected);
}

// The zero point lies 4 pixels inside the margin: 700 - 10 - 4 = 686. A handle beyond it gives a
// negative indent: 700 - 20 - 680 - 4 = -4 pixels, or -3 points.
INSTANTIATE_TEST_SUITE_P(Cases, RightIndentTest,
                         ::testing::Values(TRightCase{"at the margin", 700, 10, 686, 96, 0},
                                           TRightCase{"40 pixels in", 700, 10, 646, 96, 30},
                                           TRightCase{"rounds 22.5 up", 700, 20, 646, 96, 23},
                                           TRightCase{"beyond the margin", 700, 20, 680, 96, -3},
                                           TRightCase{"72 dpi is one pixel a point", 700, 10, 646, 72, 40}),
                         CaseName);

}  // namespace
}  // namespace kestrel::richbar
