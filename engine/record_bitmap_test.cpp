#include "engine/record_bitmap.h"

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

}  // namespace
}  // namespace kestrel::engine
