/*
 * Checks ConvertValue with tables of cases, each pairing a stored value with the exact bytes its
 * conversion has to give. Small builders lay out a one-field record, write a value into it through
 * the Put functions and keep the definition together with the value bytes. The same builders
 * describe source and target, so a target is at once the new definition and the expected result.
 * ExpectConversions runs each table with the fixed literal formats and compares both the success
 * flag and the bytes.
 */
#include "engine/types/value_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/format/field_value.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

// A field of one type, laid out alone, and the value bytes it holds.
struct TTyped {
  TFieldDef def;
  std::vector<uint8_t> bytes;
};

// Lays out the field as the only one of a record, lets `put` write it and copies out the value
// bytes. A null `put` leaves the record all zero, which serves below as a damaged date and as a
// target that expects zeros.
TTyped Make(uint8_t type, uint8_t size, uint8_t scale,
            const std::function<void(const TFieldDef&, uint8_t*)>& put) {
  std::vector<TFieldDef> defs = {testing::Field(1, "F", type, 0, size)};
  defs[0].scale = scale;
  std::vector<uint8_t> record(ComputeRecordLayout(defs), 0);
  if (put) put(defs[0], record.data());
  // The value starts one byte after the field's offset; ConvertValue takes the value bytes alone,
  // so that leading byte is skipped.
  const auto value = record.begin() + defs[0].offset + 1;
  return {defs[0], std::vector<uint8_t>(value, value + defs[0].stored_length)};
}

// Capturing `text` by reference is enough, because Make calls the lambda before it returns.
TTyped S(uint8_t size, std::string text) {
  return Make(kTypeString, size, 0, [&](const TFieldDef& d, uint8_t* r) { PutString(d, r, text); });
}
TTyped Y(uint8_t size, std::string raw) {
  return Make(kTypeBytes, size, 0, [&](const TFieldDef& d, uint8_t* r) { PutRaw(d, r, raw); });
}
TTyped D(int y, int m, int d) {
  return Make(kTypeDate, 0, 0, [=](const TFieldDef& f, uint8_t* r) { PutDate(f, r, DayNumber(y, m, d)); });
}
TTyped T(uint32_t ms) {
  return Make(kTypeTime, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutTime(d, r, ms); });
}
TTyped TS(int32_t day, uint32_t ms) {
  return Make(kTypeTimestamp, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutTimestamp(d, r, day, ms); });
}
TTyped B(bool v) {
  return Make(kTypeBoolean, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutBoolean(d, r, v); });
}
TTyped I16(int16_t v) {
  return Make(kTypeInt16, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutInt16(d, r, v); });
}
TTyped I32(int32_t v) {
  return Make(kTypeInt32, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutInt32(d, r, v); });
}
TTyped U16(uint16_t v) {
  return Make(kTypeUInt16, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutUInt16(d, r, v); });
}
TTyped F(double v) {
  return Make(kTypeFloat, 0, 0, [=](const TFieldDef& d, uint8_t* r) { PutFloat(d, r, v); });
}
// The number is given without its decimal point: N(2, 1234) is 12.34. ASSERT_TRUE can stand in the
// lambda because it returns void.
TTyped N(uint8_t scale, int64_t unscaled) {
  return Make(kTypeBcd, 0, scale,
              [=](const TFieldDef& d, uint8_t* r) { ASSERT_TRUE(PutBcd(d, r, unscaled)); });
}
// A target of `like`'s definition whose conversion gives zero bytes.
TTyped Zero(const TTyped& like) { return {like.def, std::vector<uint8_t>(like.bytes.size(), 0)}; }

// 18 * 60 + 30 is 1110 minutes, so this is 66600000 milliseconds after midnight.
constexpr uint32_t kHalfPastSix = (18 * 60 + 30) * 60000;  // 6:30 PM
// A function, not a constant: DayNumber needs the calendar's own constants initialised.
int32_t Day() { return DayNumber(2000, 3, 21); }

// A case that must fail still has expected bytes: zeros, or the cut text where a text was too
// long.
struct TCase {
  const char* name;
  TTyped from;
  TTyped to;  // the new definition with the bytes expected
  bool converted;
};

// EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name tells
// which one it was.
void ExpectConversions(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) {
    const TConversion result =
        ConvertValue(c.from.def, c.from.bytes.data(), c.to.def, TLiteralFormat::Fixed());
    EXPECT_EQ(result.converted, c.converted) << c.name;
    EXPECT_EQ(result.bytes, c.to.bytes) << c.name;
  }
}

// Text is held to the range of its target: "40000" fails for int16 and leaves zero, while the
// integer conversions further down keep the low 16 bits. Nor is text rounded: "1.5" to int32 and
// "1.234" to a BCD of scale 2 both fail. The date given to Zero supplies only the definition, so
// its day does not matter.
TEST(ValueConversionTest, FromStringReadsTheTableFormats) {
  ExpectConversions({
      {"date", S(10, "3/21/2000"), D(2000, 3, 21), true},
      {"time", S(10, "6:30 PM"), T(kHalfPastSix), true},
      {"timestamp", S(20, "3/21/2000 6:30 PM"), TS(Day(), kHalfPastSix), true},
      {"boolean", S(5, "true"), B(true), true},
      {"int16", S(6, "-12"), I16(-12), true},
      {"int32", S(11, "2000000000"), I32(2000000000), true},
      {"uint16", S(5, "65535"), U16(65535), true},
      {"float", S(10, "2.5"), F(2.5), true},
      {"BCD", S(10, "12.34"), N(2, 1234), true},
      {"bytes cut", S(3, "abc"), Y(2, "ab"), true},
      {"bytes padded", S(3, "abc"), Y(6, "abc"), true},
      {"unreadable date", S(10, "soon"), Zero(D(1, 1, 1)), false},
      {"impossible date", S(10, "2/30/2001"), Zero(D(1, 1, 1)), false},
      {"unreadable boolean", S(10, "yes"), Zero(B(false)), false},
      {"int16 out of range", S(10, "40000"), Zero(I16(0)), false},
      {"uint16 negative", S(10, "-1"), Zero(U16(0)), false},
      {"integer text with a fraction", S(10, "1.5"), Zero(I32(0)), false},
      {"BCD with more decimals than its scale", S(10, "1.234"), Zero(N(2, 0)), false},
      {"float unreadable", S(10, "1,5"), Zero(F(0)), false},
  });
}

// The failing rows start from invalid values: a date of zero bytes, a time equal to
// kMillisecondsPerDay, one past the last millisecond of a day, and a timestamp with a negative
// day. The row for bytes gives std::string the length 4, so that a zero byte within the date would
// not end it.
TEST(ValueConversionTest, DatesAndTimes) {
  ExpectConversions({
      {"date to string", D(2000, 3, 21), S(10, "3/21/2000"), true},
      {"date to timestamp at midnight", D(2000, 3, 21), TS(Day(), 0), true},
      {"time to string", T(kHalfPastSix), S(12, "6:30:00 PM"), true},
      {"time to timestamp on day zero", T(kHalfPastSix), TS(DayNumber(1899, 12, 30), kHalfPastSix), true},
      {"timestamp to string", TS(Day(), kHalfPastSix), S(25, "3/21/2000 6:30:00 PM"), true},
      {"timestamp at midnight to string", TS(Day(), 0), S(25, "3/21/2000"), true},
      {"timestamp to date", TS(Day(), kHalfPastSix), D(2000, 3, 21), true},
      {"timestamp to time", TS(Day(), kHalfPastSix), T(kHalfPastSix), true},
      {"date to bytes", D(2000, 3, 21),
       Y(4, std::string(reinterpret_cast<const char*>(D(2000, 3, 21).bytes.data()), 4)), true},
      {"damaged date", Make(kTypeDate, 0, 0, nullptr), Zero(S(10, "")), false},
      {"damaged time", T(kMillisecondsPerDay), Zero(TS(0, 0)), false},
      {"negative timestamp", TS(-5, 0), Zero(D(1, 1, 1)), false},
  });
}

// Keeping the low 16 bits turns 70000 into 70000 - 65536 = 4464 and 40000 into -25536. The range
// is judged after rounding, so 65535.4 still fits uint16. At scale 1, 0.25 is 2.5 tenths and
// becomes 3. 2000000000 at scale 9 would need 19 digits and fails. "Fals" and "-2000" count as
// failures although the cut text is still returned.
TEST(ValueConversionTest, BooleansAndNumbers) {
  ExpectConversions({
      {"true to string", B(true), S(5, "True"), true},
      {"false to string", B(false), S(5, "False"), true},
      {"false cut to 4", B(false), S(4, "Fals"), false},
      {"boolean to int16", B(true), I16(1), true},
      {"boolean to int32", B(true), I32(1), true},
      {"boolean to uint16", B(false), U16(0), true},
      {"boolean to BCD", B(true), N(2, 100), true},
      {"int16 to string", I16(-12), S(6, "-12"), true},
      {"int16 to boolean", I16(-12), B(true), true},
      {"int16 zero to boolean", I16(0), B(false), true},
      {"int16 to int32", I16(-12), I32(-12), true},
      {"int16 to uint16 keeps the low bits", I16(-1), U16(65535), true},
      {"int16 to float", I16(-12), F(-12), true},
      {"int16 to BCD", I16(-12), N(1, -120), true},
      {"int32 to string", I32(-2000000000), S(11, "-2000000000"), true},
      {"int32 to int16 keeps the low bits", I32(70000), I16(4464), true},
      {"int32 to uint16 keeps the low bits", I32(-1), U16(65535), true},
      {"int32 to float", I32(2000000000), F(2e9), true},
      {"int32 to BCD", I32(123), N(3, 123000), true},
      {"int32 too large for BCD at scale 9", I32(2000000000), Zero(N(9, 0)), false},
      {"float to string", F(2.5), S(10, "2.5"), true},
      {"float to int16 rounds", F(2.5), I16(3), true},
      {"float to int32 rounds", F(-2.5), I32(-3), true},
      {"float to uint16", F(65535.4), U16(65535), true},
      {"float negative to uint16", F(-1), Zero(U16(0)), false},
      {"float beyond int32", F(1e10), Zero(I32(0)), false},
      {"float to BCD rounds to the scale", F(0.25), N(1, 3), true},
      {"NaN to string", F(std::nan("")), Zero(S(10, "")), false},
      {"BCD to string", N(2, -1234), S(10, "-12.34"), true},
      {"BCD to int16 rounds", N(2, 1250), I16(13), true},
      {"BCD to int32 rounds", N(2, -1250), I32(-13), true},
      {"BCD beyond uint16", N(0, 70000), Zero(U16(0)), false},
      {"BCD to float", N(2, 1234), F(12.34), true},
      {"uint16 to string", U16(65535), S(5, "65535"), true},
      {"uint16 to boolean", U16(7), B(true), true},
      {"uint16 to int16 keeps the low bits", U16(40000), I16(-25536), true},
      {"uint16 to int32", U16(40000), I32(40000), true},
      {"uint16 to float", U16(40000), F(40000), true},
      {"uint16 to BCD", U16(40000), N(0, 40000), true},
      {"number text cut short", I32(-2000000000), S(5, "-2000"), false},
  });
}

// Both texts cut to size 2 would end after their second byte. In the first that byte begins a
// two-byte UTF-8 character, so only "a" stays; \xE9 before "z" is not valid UTF-8, so the second
// keeps both bytes. 12.35 at scale 1 becomes 12.4, held as 124. Literals with zero bytes carry an
// explicit length, or std::string would stop at the first zero.
TEST(ValueConversionTest, SameTypeAndBytes) {
  ExpectConversions({
      {"string cut", S(10, "abcdefgh"), S(4, "abcd"), true},
      {"UTF-8 text cut before a character", S(10, "a\xC3\xA9z"), S(2, "a"), true},
      {"Windows-1252 text cut by bytes", S(10, "a\xE9z"), S(2, "a\xE9"), true},
      {"string grown", S(3, "abc"), S(10, "abc"), true},
      {"bytes cut", Y(4, "wxyz"), Y(2, "wx"), true},
      {"bytes padded", Y(2, "wx"), Y(4, std::string("wx\0\0", 4)), true},
      {"BCD to a smaller scale rounds", N(2, 1235), N(1, 124), true},
      {"BCD to a larger scale", N(1, -5), N(3, -500), true},
      {"int32 unchanged", I32(-7), I32(-7), true},
      {"timestamp unchanged", TS(Day(), 1), TS(Day(), 1), true},
      {"int16 to bytes", I16(-2), Y(3, std::string("\xFE\xFF\0", 3)), true},
      {"float to bytes", F(0), Y(8, std::string(8, '\0')), true},
  });
}

TEST(ValueConversionTest, UnlistedPairsFail) {
  // The offset 512 is not zero, so the blob case would fail if the old bytes were simply copied.
  const TTyped blob = Make(kTypeBlob, 0, 0, [](const TFieldDef& d, uint8_t* r) { PutBlobOffset(d, r, 512); });
  const TTyped uint32 = Make(kTypeUInt32, 0, 0, [](const TFieldDef& d, uint8_t* r) { PutUInt32(d, r, 5); });
  // No value is put, so these bytes are zero already and the target needs no Zero.
  const TTyped var_bytes = Make(kTypeVarBytes, 4, 0, nullptr);
  ExpectConversions({
      {"int32 to boolean", I32(1), Zero(B(false)), false},
      {"boolean to float", B(true), Zero(F(0)), false},
      {"float to boolean", F(1), Zero(B(false)), false},
      {"date to int32", D(2000, 3, 21), Zero(I32(0)), false},
      {"date to time", D(2000, 3, 21), Zero(T(0)), false},
      {"time to date", T(1000), Zero(D(1, 1, 1)), false},
      {"timestamp to float", TS(Day(), 0), Zero(F(0)), false},
      {"BCD to boolean", N(0, 1), Zero(B(false)), false},
      {"string to variable bytes", S(3, "abc"), var_bytes, false},
      {"uint32 to string", uint32, Zero(S(10, "")), false},
      {"blob to blob, copied by the rebuild itself", blob, Zero(blob), false},
      {"string to blob", S(3, "abc"), Zero(blob), false},
  });
}

}  // namespace
}  // namespace kestrel::engine
