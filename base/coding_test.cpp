/*
 * Checks that the little-endian and big-endian helpers put bytes in the right order and read back
 * what they stored. The byte checks matter because a round trip alone would also pass if writer
 * and reader shared the same wrong order.
 */
#include "base/coding.h"

#include <gtest/gtest.h>

#include <array>

namespace kestrel::base {
namespace {

TEST(CodingTest, ByteOrderOfEachWidth) {
  uint8_t b[8];
  PutLE16(b, 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(GetLE16(b), 0x1234);
  PutLE32(b, 0x04034B50);
  EXPECT_EQ((std::array<uint8_t, 4>{b[0], b[1], b[2], b[3]}),
            (std::array<uint8_t, 4>{0x50, 0x4B, 0x03, 0x04}));
  EXPECT_EQ(GetLE32(b), 0x04034B50u);
  PutLE64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[0], 0x08);
  EXPECT_EQ(GetLE64(b), 0x0102030405060708ull);
  PutBE16(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(GetBE16(b), 0x1234);
  PutBE32(b, 0x80000000u);
  EXPECT_EQ(b[0], 0x80);
  EXPECT_EQ(GetBE32(b), 0x80000000u);
  PutBE64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[7], 0x08);
  EXPECT_EQ(GetBE64(b), 0x0102030405060708ull);
}

}  // namespace
}  // namespace kestrel::base
