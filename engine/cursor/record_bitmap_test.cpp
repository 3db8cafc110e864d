#include "engine/cursor/record_bitmap.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <set>

namespace kestrel::engine {
namespace {

TEST(RecordBitmapTest, RecordNIsBitNMinusOneOfItsByte) {
  TRecordBitmap bitmap(16);
  bitmap.Set(1, true);
  bitmap.Set(8, true);
  bitmap.Set(9, true);
  ASSERT_EQ(bitmap.Bytes().size(), 3u);  // 16 div 8 + 1
  EXPECT_EQ(bitmap.Bytes()[0], 0x81);
  EXPECT_EQ(bitmap.Bytes()[1], 0x01);
  EXPECT_EQ(bitmap.Count(), 3u);
  bitmap.Set(8, true);  // already set: the count stays
  EXPECT_EQ(bitmap.Count(), 3u);
  EXPECT_FALSE(bitmap.Test(0));
  EXPECT_FALSE(bitmap.Test(17));
  bitmap.Set(40, true);  // grows the room
  EXPECT_EQ(bitmap.Highest(), 40u);
  bitmap.Resize(8);  // cuts the bits above, with the count
  EXPECT_EQ(bitmap.Count(), 2u);
  EXPECT_EQ(bitmap.NextSet(1), 8u);
  EXPECT_EQ(bitmap.NextSet(8), 0u);
}

// Against a std::set: the set-bit count, next and previous set bit and rank
// agree after seeded random changes, at byte edges and at both ends.
TEST(RecordBitmapTest, AgreesWithASetModel) {
  std::mt19937 random(11);
  TRecordBitmap bitmap(300);
  std::set<uint32_t> model;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t n = 1 + random() % 300;
    const bool on = random() % 3 != 0;
    bitmap.Set(n, on);
    on ? (void)model.insert(n) : (void)model.erase(n);
  }
  ASSERT_EQ(bitmap.Count(), model.size());
  for (uint32_t n = 0; n <= 301; ++n) {
    const auto above = model.upper_bound(n);
    EXPECT_EQ(bitmap.NextSet(n), above == model.end() ? 0u : *above) << n;
    const auto below = model.lower_bound(n);
    EXPECT_EQ(bitmap.PriorSet(n), below == model.begin() ? 0u : *std::prev(below)) << n;
    EXPECT_EQ(bitmap.CountUpTo(n), static_cast<uint32_t>(std::distance(model.begin(), model.upper_bound(n))))
        << n;
  }
}

// Intersect and Subtract against the same model, with bitmaps of other
// sizes on either side.
TEST(RecordBitmapTest, IntersectAndSubtractAgreeWithASetModel) {
  std::mt19937 random(5);
  for (const uint32_t other_highest : {0u, 7u, 150u, 300u, 517u}) {
    TRecordBitmap mine(300);
    TRecordBitmap other(other_highest);
    std::set<uint32_t> mine_model, other_model;
    for (int i = 0; i < 400; ++i) {
      const uint32_t n = 1 + random() % 300;
      mine.Set(n, true);
      mine_model.insert(n);
      if (other_highest == 0) continue;
      const uint32_t m = 1 + random() % other_highest;
      other.Set(m, true);
      other_model.insert(m);
    }
    TRecordBitmap both = mine;
    both.Intersect(other);
    TRecordBitmap rest = mine;
    rest.Subtract(other);
    uint32_t both_count = 0, rest_count = 0;
    for (uint32_t n = 1; n <= 300; ++n) {
      const bool in_both = mine_model.count(n) != 0 && other_model.count(n) != 0;
      const bool in_rest = mine_model.count(n) != 0 && other_model.count(n) == 0;
      EXPECT_EQ(both.Test(n), in_both) << other_highest << " " << n;
      EXPECT_EQ(rest.Test(n), in_rest) << other_highest << " " << n;
      both_count += in_both ? 1 : 0;
      rest_count += in_rest ? 1 : 0;
    }
    EXPECT_EQ(both.Count(), both_count) << other_highest;
    EXPECT_EQ(rest.Count(), rest_count) << other_highest;
    EXPECT_EQ(both.Highest(), 300u);
    EXPECT_EQ(rest.Highest(), 300u);
  }
}

}  // namespace
}  // namespace kestrel::engine
