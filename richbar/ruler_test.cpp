/*
 * Checks the ruler through its public setters and through simulated mouse input on a shown widget
 * 700 pixels wide. The fixture records each OnIndentChange it receives, so a test can compare the
 * final positions and also the number and order of reports. Two tables of cases drive most of the
 * checks, one for the setters and one for drags, and each case sets its own start positions first.
 * Single tests cover the defaults, a ruler without a size, joint placing, consecutive drags and
 * the right button.
 */
#include "richbar/ruler.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

namespace kestrel::richbar {
namespace {

using TKind = TRuler::TIndentKind;

// Heights at which a press grabs each handle.
constexpr int kFirstY = 3;      // the first-line triangle at the top
constexpr int kStandingY = 14;  // the left and right triangles
constexpr int kBoxY = 21;       // the box under the left triangle

struct TPositions {
  int first;
  int left;
  int right;
  bool operator==(const TPositions&) const = default;
};

// Lets a failed comparison print the three numbers; GoogleTest finds it because it shares the
// type's namespace.
std::ostream& operator<<(std::ostream& out, const TPositions& p) {
  return out << "{" << p.first << ", " << p.left << ", " << p.right << "}";
}

class RulerFixture : public ::testing::Test {
 protected:
  RulerFixture() {
    // The explicit resize switches on the width check, which a ruler without a size skips.
    ruler_.resize(700, TRuler::kHeight);
    ruler_.show();
    QObject::connect(&ruler_, &TRuler::OnIndentChange, [this](TRuler* sender, TKind kind) {
      // Runs inside the signal, so every report in every fixture test is also checked for its
      // sender.
      EXPECT_EQ(sender, &ruler_);
      kinds_.push_back(kind);
    });
  }

  TPositions Positions() const { return {ruler_.IndentFirst(), ruler_.IndentLeft(), ruler_.IndentRight()}; }

  // Presses at `from`, moves through each x at the same height, lets go at the last.
  void Drag(QPoint from, const std::vector<int>& xs) {
    // The height of `from` selects the handle. With an empty `xs` the release happens where the
    // press was, which makes a plain click.
    QTest::mousePress(&ruler_, Qt::LeftButton, Qt::NoModifier, from);
    QPoint at = from;
    for (int x : xs) {
      at = QPoint(x, from.y());
      QTest::mouseMove(&ruler_, at);
    }
    QTest::mouseRelease(&ruler_, Qt::LeftButton, Qt::NoModifier, at);
  }

  TRuler ruler_;
  std::vector<TKind> kinds_;
};

// Reads the values before any call on the ruler, so they come from the member initialisers alone.
TEST(Ruler, StartsWithTheMainWindowsDefaults) {
  TRuler ruler;
  EXPECT_EQ(ruler.MarginLeft(), 20);
  EXPECT_EQ(ruler.IndentFirst(), 2);
  EXPECT_EQ(ruler.IndentLeft(), 2);
  EXPECT_EQ(ruler.IndentRight(), 659);
}

struct TSetCase {
  const char* name;
  TPositions start;
  char handle;  // 'f', 'l' or 'r'
  int position;
  TPositions expected;
};
// GoogleTest calls this to show a parameter, so a failure names the case instead of dumping its
// bytes.
void PrintTo(const TSetCase& c, std::ostream* out) { *out << c.name; }

class RulerSetterTest : public RulerFixture, public ::testing::WithParamInterface<TSetCase> {};

// The cases sit on both sides of each limit. With the right handle at 659, left 608 leaves 51
// pixels and is taken, while 609 leaves 50 and is refused, so the old value must remain.
TEST_P(RulerSetterTest, IgnoresPositionsThatBreakTheLimits) {
  const TSetCase& c = GetParam();
  ruler_.SetIndents(c.start.first, c.start.left, c.start.right);
  // Stops the case if its start was not taken in full, since SetIndents can apply only part of it
  // and the step below would then test another situation.
  ASSERT_EQ(Positions(), c.start);
  switch (c.handle) {
    case 'f':
      ruler_.SetIndentFirst(c.position);
      break;
    case 'l':
      ruler_.SetIndentLeft(c.position);
      break;
    default:
      ruler_.SetIndentRight(c.position);
  }
  EXPECT_EQ(Positions(), c.expected);
  EXPECT_TRUE(kinds_.empty()) << "setting a position is no drag";
}

// The ruler is 700 pixels wide: positions from 0 to 695 are on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulerSetterTest,
    ::testing::Values(TSetCase{"first_taken", {2, 2, 659}, 'f', 100, {100, 2, 659}},
                      TSetCase{"first_below_zero", {2, 2, 659}, 'f', -1, {2, 2, 659}},
                      TSetCase{"first_at_zero", {2, 2, 659}, 'f', 0, {0, 2, 659}},
                      TSetCase{"left_51_from_right", {2, 2, 659}, 'l', 608, {2, 608, 659}},
                      TSetCase{"left_50_from_right", {2, 2, 659}, 'l', 609, {2, 2, 659}},
                      TSetCase{"first_past_right", {2, 2, 659}, 'f', 680, {2, 2, 659}},
                      TSetCase{"right_51_from_left", {2, 100, 659}, 'r', 151, {2, 100, 151}},
                      TSetCase{"right_50_from_first", {200, 100, 659}, 'r', 250, {200, 100, 659}},
                      TSetCase{"right_last_pixel", {2, 2, 659}, 'r', 695, {2, 2, 695}},
                      TSetCase{"right_at_width_minus_4", {2, 2, 659}, 'r', 696, {2, 2, 659}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Ruler, TakesPositionsBeyondItsWidthUntilItHasASize) {
  // The main window sets up its rulers before they are laid out.
  TRuler ruler;
  // Only the lower limit and the distance between handles apply at this point, and 900 meets both.
  ruler.SetIndentRight(900);
  EXPECT_EQ(ruler.IndentRight(), 900);
  ruler.resize(700, TRuler::kHeight);
  ruler.SetIndentRight(800);
  // 800 is refused as it is not below 696, and the resize itself did not pull the handle in, so
  // 900 remains.
  EXPECT_EQ(ruler.IndentRight(), 900);
}

TEST_F(RulerFixture, SetIndentsMovesAllThreeWhereOneByOneWouldBeRefused) {
  ruler_.SetIndents(2, 2, 100);
  // Moving the left handle to 300 first would come within 50 pixels of the old right handle.
  ruler_.SetIndents(250, 300, 600);
  // Falling back to single steps would give {2, 2, 600}: 250 and 300 both fail against the right
  // handle at 100, and only 600 is taken.
  EXPECT_EQ(Positions(), (TPositions{250, 300, 600}));
}

// `press` chooses the handle by its height and fixes the grab offset by its x. `kinds` lists the
// expected reports in order; an empty list means the drag must stay silent.
struct TDragCase {
  const char* name;
  TPositions start;
  QPoint press;
  std::vector<int> moves;
  TPositions expected;
  std::vector<TKind> kinds;
};
void PrintTo(const TDragCase& c, std::ostream* out) { *out << c.name; }

class RulerDragTest : public RulerFixture, public ::testing::WithParamInterface<TDragCase> {};

// Refused moves leave the handle at the last accepted place. For the right handle with the left at
// 100, moves to 200 and 160 are taken, 150 leaves only 50 pixels and 120 fewer, so it ends at 160
// with one report.
TEST_P(RulerDragTest, SnapsKeepsLimitsAndReportsOnceOnRelease) {
  const TDragCase& c = GetParam();
  ruler_.SetIndents(c.start.first, c.start.left, c.start.right);
  Drag(c.press, c.moves);
  EXPECT_EQ(Positions(), c.expected);
  EXPECT_EQ(kinds_, c.kinds);
}

// The function at the end turns each case's name into the test's name, so names must be unique
// within the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, RulerDragTest,
    ::testing::Values(
        TDragCase{"first_snaps", {2, 2, 659}, {2, kFirstY}, {47}, {50, 2, 659}, {TKind::kFirst}},
        TDragCase{"first_many_moves_one_event",
                  {2, 2, 659},
                  {2, kFirstY},
                  {13, 28, 64, 47},
                  {50, 2, 659},
                  {TKind::kFirst}},
        // Grabbed 2 pixels right of its tip, the handle stays 2 pixels left of the pointer.
        TDragCase{"grab_offset_kept", {2, 2, 659}, {4, kFirstY}, {49}, {50, 2, 659}, {TKind::kFirst}},
        TDragCase{"left_alone", {2, 2, 659}, {2, kStandingY}, {104}, {2, 100, 659}, {TKind::kLeft}},
        TDragCase{"box_moves_both", {30, 2, 659}, {2, kBoxY}, {100}, {128, 100, 659}, {TKind::kBoth}},
        TDragCase{"right_snaps", {2, 2, 659}, {659, kStandingY}, {404}, {2, 2, 400}, {TKind::kRight}},
        TDragCase{"right_stops_over_50_from_left",
                  {2, 100, 659},
                  {659, kStandingY},
                  {200, 160, 150, 120},
                  {2, 100, 160},
                  {TKind::kRight}},
        TDragCase{"first_stops_over_50_from_right",
                  {2, 2, 659},
                  {2, kFirstY},
                  {600, 610, 620},
                  {600, 2, 659},
                  {TKind::kFirst}},
        TDragCase{"right_stays_on_the_ruler",
                  {2, 2, 659},
                  {659, kStandingY},
                  {690, 720},
                  {2, 2, 690},
                  {TKind::kRight}},
        TDragCase{
            "first_not_below_zero", {30, 2, 659}, {30, kFirstY}, {-30, 3}, {0, 2, 659}, {TKind::kFirst}},
        TDragCase{"click_without_moving", {2, 2, 659}, {2, kFirstY}, {}, {2, 2, 659}, {}},
        TDragCase{"moved_within_its_snap", {100, 2, 659}, {100, kFirstY}, {103}, {100, 2, 659}, {}},
        TDragCase{"refused_all_the_way", {2, 2, 659}, {659, kStandingY}, {30}, {2, 2, 659}, {}},
        TDragCase{"press_beside_the_handles", {2, 2, 659}, {300, kFirstY}, {350}, {2, 2, 659}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The drags build on each other without a reset. Each press still hits because its handle has not
// moved from its default place before.
TEST_F(RulerFixture, ReportsEachDragSeparately) {
  Drag({2, kFirstY}, {40});
  Drag({659, kStandingY}, {500});
  Drag({2, kStandingY}, {20});
  EXPECT_EQ(kinds_, (std::vector<TKind>{TKind::kFirst, TKind::kRight, TKind::kLeft}));
  EXPECT_EQ(Positions(), (TPositions{40, 20, 500}));
}

// The press is on the first-line handle, so only the button can be the reason that nothing moves.
// No drag starts, and the later move and release find none to act on.
TEST_F(RulerFixture, IgnoresOtherButtons) {
  QTest::mousePress(&ruler_, Qt::RightButton, Qt::NoModifier, {2, kFirstY});
  QTest::mouseMove(&ruler_, {50, kFirstY});
  QTest::mouseRelease(&ruler_, Qt::RightButton, Qt::NoModifier, {50, kFirstY});
  EXPECT_EQ(Positions(), (TPositions{2, 2, 659}));
  EXPECT_TRUE(kinds_.empty());
}

}  // namespace
}  // namespace kestrel::richbar
