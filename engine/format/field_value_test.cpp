#include "engine/format/field_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/coding.h"
#include "engine/format/data_header.h"
#include "engine/format/literal_format.h"
#include "engine/format/scrambler.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::Field;

// One field of each type in one record, laid out as a table would be.
class FieldValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    defs_ = {
        Field(1, "S", kTypeString, 0, 5), Field(2, "D", kTypeDate),        Field(3, "B", kTypeBlob),
        Field(4, "L", kTypeBoolean),      Field(5, "I16", kTypeInt16),     Field(6, "I32", kTypeInt32),
        Field(7, "F", kTypeFloat),        Field(8, "N", kTypeBcd),         Field(9, "Y", kTypeBytes, 0, 3),
        Field(10, "T", kTypeTime),        Field(11, "TS", kTypeTimestamp), Field(12, "U16", kTypeUInt16),
        Field(13, "U32", kTypeUInt32),    Field(14, "X", kTypeExtended),   Field(15, "A", kTypeInt32, 29)};
    defs_[7].scale = 2;
    record_.assign(ComputeRecordLayout(defs_), 0);
  }
  const TFieldDef& Def(size_t number) const { return defs_[number - 1]; }
  const uint8_t* Value(size_t number) const { return record_.data() + Def(number).offset + 1; }

  std::vector<TFieldDef> defs_;
  std::vector<uint8_t> record_;
};

TEST_F(FieldValueTest, ExactBytes) {
  uint8_t* r = record_.data();
  PutString(Def(1), r, "abcdefg");
  EXPECT_EQ(r[Def(1).offset], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Value(1)), 6), std::string("abcde\0", 6))
      << "cut to size";
  PutDate(Def(2), r, DayNumber(1, 1, 1));
  EXPECT_EQ(base::GetLE32(Value(2)), 1u);
  EXPECT_EQ(DayNumber(1899, 12, 30), 693594);
  PutBoolean(Def(4), r, true);
  EXPECT_EQ(base::GetLE16(Value(4)), 1);
  ASSERT_TRUE(PutBcd(Def(8), r, 1234));
  EXPECT_EQ(base::GetLE64(Value(8)), 12342u);
  ASSERT_TRUE(PutBcd(Def(8), r, -1234));
  EXPECT_EQ(static_cast<int64_t>(base::GetLE64(Value(8))), -12342);
  PutTimestamp(Def(11), r, 2, 1000);
  EXPECT_EQ(GetTimestamp(Def(11), r), 2.0 * 86400000 + 1000);
  PutExtended(Def(14), r, 1.0);
  EXPECT_EQ(base::GetLE64(Value(14)), uint64_t{1} << 63);
  EXPECT_EQ(base::GetLE16(Value(14) + 8), 16383);
  PutInt32(Def(15), r, 77);
  EXPECT_EQ(base::GetLE32(r + 5), 77u) << "auto-increment lives in the record header";
  EXPECT_FALSE(IsNull(Def(15), r));
}

TEST_F(FieldValueTest, RoundTrips) {
  uint8_t* r = record_.data();
  EXPECT_TRUE(IsNull(Def(6), r));
  PutString(Def(1), r, "ab");
  PutBlobOffset(Def(3), r, -3);
  PutInt16(Def(5), r, -32768);
  PutInt32(Def(6), r, -2147483647 - 1);
  PutFloat(Def(7), r, -0.1);
  PutRaw(Def(9), r, "xy");
  PutTime(Def(10), r, 86399999);
  PutUInt16(Def(12), r, 65535);
  PutUInt32(Def(13), r, 4294967295u);
  EXPECT_EQ(GetString(Def(1), r), "ab");
  EXPECT_EQ(GetBlobOffset(Def(3), r), -3);
  EXPECT_EQ(GetInt16(Def(5), r), -32768);
  EXPECT_EQ(GetInt32(Def(6), r), -2147483647 - 1);
  EXPECT_EQ(GetFloat(Def(7), r), -0.1);
  EXPECT_EQ(GetRaw(Def(9), r), std::string("xy\0", 3));
  EXPECT_EQ(GetTime(Def(10), r), 86399999u);
  EXPECT_EQ(GetUInt16(Def(12), r), 65535);
  EXPECT_EQ(GetUInt32(Def(13), r), 4294967295u);
  SetNull(Def(6), r);
  EXPECT_TRUE(IsNull(Def(6), r));
  EXPECT_EQ(GetInt32(Def(6), r), 0);

  for (double x : {0.0, -0.0, 1e-310, 3.5, -123456.789, 1e300, std::numeric_limits<double>::infinity()}) {
    PutExtended(Def(14), r, x);
    EXPECT_EQ(GetExtended(Def(14), r), x);
    EXPECT_EQ(std::signbit(GetExtended(Def(14), r)), std::signbit(x));
  }
  for (int32_t day : {1, 693594, 730120, 3652059}) {
    int y, m, d;
    CivilFromDayNumber(day, &y, &m, &d);
    EXPECT_EQ(DayNumber(y, m, d), day);
  }
  int64_t unscaled;
  uint8_t scale;
  DecodeBcd(-12342, &unscaled, &scale);
  EXPECT_EQ(unscaled, -1234);
  EXPECT_EQ(scale, 2);
  int64_t stored;
  EXPECT_FALSE(EncodeBcd(std::numeric_limits<int64_t>::max() / 10, 2, &stored));
}

TEST(LiteralFormatTest, BcdAndDatesAreExact) {
  int64_t unscaled;
  ASSERT_TRUE(TLiteralFormat::Fixed().ParseBcd("12.34", 2, &unscaled));
  EXPECT_EQ(unscaled, 1234);
  ASSERT_TRUE(TLiteralFormat::Fixed().ParseBcd("-7", 2, &unscaled));
  EXPECT_EQ(unscaled, -700);
  int32_t day;
  ASSERT_TRUE(TLiteralFormat::Fixed().ParseDate("1/1/1", &day));
  EXPECT_EQ(day, 1);
  uint32_t ms;
  ASSERT_TRUE(TLiteralFormat::Fixed().ParseTime("12:00 AM", &ms));
  EXPECT_EQ(ms, 0u);
}

TEST(ScramblerTest, ScramblingTwiceRestores) {
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> copy = bytes;
  for (TScrambleSeeds seeds : {kDataSeeds, kHeaderSeeds}) {
    Scramble(copy.data(), copy.size(), seeds);
    EXPECT_NE(copy, bytes);
    Scramble(copy.data(), copy.size(), seeds);
    EXPECT_EQ(copy, bytes);
  }
}

TEST(DataHeaderTest, RoundTripAndWriteStamp) {
  TDataHeader header;
  header.SetEncrypted(true);
  header.SetDescription("Knowledge");
  header.SetPassword("pw");
  header.SetNextRecordNumber(12);
  EXPECT_TRUE(header.Changed());
  header.StampWrite(HeaderWriteTime({2024, 1, 2, 12, 0, 0, 0}));
  uint8_t bytes[kDataHeaderSize];
  header.Encode(bytes);
  EXPECT_EQ(base::GetLE32(bytes), 1u);
  EXPECT_EQ(bytes[kHeaderUnsavedFlag], 1);
  EXPECT_NE(bytes[kHeaderDescription + 1], 'K') << "description characters are scrambled";

  TDataHeader read;
  ASSERT_TRUE(read.Decode(bytes));
  EXPECT_FALSE(read.Changed());
  EXPECT_EQ(read.Description(), "Knowledge");
  EXPECT_EQ(read.Password(), "pw");
  EXPECT_EQ(read.NextRecordNumber(), 12u);
  // 2 January 2024 noon is 45293.5 days after 30 December 1899.
  EXPECT_DOUBLE_EQ(read.LastWriteTime(), 45293.5 - 693594.0);
  bytes[kHeaderPassword] = 16;
  EXPECT_FALSE(read.Decode(bytes));
}

}  // namespace
}  // namespace kestrel::engine
