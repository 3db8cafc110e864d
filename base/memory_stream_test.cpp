/*
 * Exercises the memory stream at its edges: gaps, short reads, shrinking, seeks before the start,
 * and copies larger than one piece.
 */
#include "base/memory_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrel::base {
namespace {

std::vector<uint8_t> Contents(const TMemoryStream& s) { return {s.Bytes().begin(), s.Bytes().end()}; }

TEST(MemoryStreamTest, WriteBeyondEndFillsGapWithZeros) {
  TMemoryStream s;
  s.Write("ab", 2);
  s.Seek(2, TSeekOrigin::Current);
  s.Write("c", 1);
  EXPECT_EQ(Contents(s), (std::vector<uint8_t>{'a', 'b', 0, 0, 'c'}));
  EXPECT_EQ(s.Position(), 5);
}

TEST(MemoryStreamTest, ReadStopsAtEndAndShortenedStreamClampsPosition) {
  TMemoryStream s(std::vector<uint8_t>{1, 2, 3, 4});
  uint8_t buf[8] = {};
  s.SetPosition(2);
  EXPECT_EQ(s.Read(buf, sizeof buf), 2u);
  EXPECT_EQ(buf[0], 3);
  EXPECT_EQ(s.Read(buf, sizeof buf), 0u);
  // The position is 4 here, so cutting to one byte must pull it back to 1.
  s.SetSize(1);
  EXPECT_EQ(s.Position(), 1);
  // 1 - 10 is -9, which is clamped to 0.
  EXPECT_EQ(s.Seek(-10, TSeekOrigin::End), 0);
}

TEST(MemoryStreamTest, CopyFromZeroCopiesAllFromTheStart) {
  // 40000 bytes take three pieces of the copy loop: 16384, 16384 and 7232.
  std::vector<uint8_t> big(40000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  TMemoryStream source(big);
  // Starting at the end proves that a zero count rewinds the source.
  source.SetPosition(source.Size());
  TMemoryStream target;
  EXPECT_EQ(target.CopyFrom(source, 0), 40000);
  EXPECT_EQ(Contents(target), big);

  source.SetPosition(39990);
  TMemoryStream tail;
  EXPECT_EQ(tail.CopyFrom(source, 100), 10);
}

}  // namespace
}  // namespace kestrel::base
