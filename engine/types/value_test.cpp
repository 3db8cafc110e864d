/*
 * Exercises the conversions of TValue to integer, date-time, float and text, and the pair of
 * functions that split a date-time number and join it again. A date-time counts days from 30
 * December 1899 and holds the time of day as its fraction; the cases walk its limits, its rounding
 * and its negative side. Text is read and written in the fixed literal format, except where a
 * comma is tried as decimal separator.
 */
#include "engine/types/value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/errors/database_error.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {
namespace {

const TLiteralFormat& Fixed() { return TLiteralFormat::Fixed(); }

TEST(ValueTest, ConversionsOfEachKind) {
  struct TCase {
    const char* name;
    TValue value;
    // When this is false the conversion must fail, and the number beside it is not compared.
    bool has_integer;
    int64_t integer;
    bool has_date_time;
    double date_time;
    const char* text;
  };
  // In a negative date-time the fraction still counts forward from midnight: -1.25 is day -1, 29
  // December 1899, at 6:00 AM. 3e6 lies past the year 9999, so its text falls back to the plain
  // number. 9223372036854775808 is one more than INT64_MAX, so that text yields no integer.
  const TCase cases[] = {
      {"null", TValue(), false, 0, false, 0, ""},
      {"integer", TValue::Integer(-42), true, -42, true, -42, "-42"},
      {"beyond 32 bits", TValue::Integer(int64_t{1} << 40), true, int64_t{1} << 40, true, 1099511627776.0,
       "1099511627776"},
      {"float rounds half away from zero", TValue::Float(-2.5), true, -3, true, -2.5, "-2.5"},
      {"float beyond 64 bits", TValue::Float(1e19), false, 0, true, 1e19, "1e+19"},
      {"NaN", TValue::Float(std::nan("")), false, 0, false, 0, "nan"},
      {"text with blanks and sign", TValue::Text(" +17 "), true, 17, false, 0, " +17 "},
      {"text not a whole number", TValue::Text("1.5"), false, 0, false, 0, "1.5"},
      {"empty text", TValue::Text(""), false, 0, false, 0, ""},
      {"text beyond 64 bits", TValue::Text("9223372036854775808"), false, 0, false, 0, "9223372036854775808"},
      {"date text", TValue::Text("3/21/2000"), false, 0, true, 36606, "3/21/2000"},
      {"date and time text", TValue::Text("3/21/2000 6:00 PM"), false, 0, true, 36606.75,
       "3/21/2000 6:00 PM"},
      {"time text alone", TValue::Text("12:00 PM"), false, 0, true, 0.5, "12:00 PM"},
      {"date-time at midnight", TValue::DateTime(36606), true, 36606, true, 36606, "3/21/2000"},
      {"date-time with time", TValue::DateTime(36606.25), true, 36606, true, 36606.25,
       "3/21/2000 6:00:00 AM"},
      {"day zero", TValue::DateTime(0), true, 0, true, 0, "12/30/1899"},
      {"before day zero", TValue::DateTime(-1.25), true, -1, true, -1.25, "12/29/1899 6:00:00 AM"},
      {"beyond year 9999", TValue::DateTime(3e6), true, 3000000, true, 3e6, "3e+06"},
  };
  for (const TCase& c : cases) {
    int64_t integer = 0;
    EXPECT_EQ(c.value.ToInteger(&integer), c.has_integer) << c.name;
    if (c.has_integer) {
      EXPECT_EQ(integer, c.integer) << c.name;
    }
    double date_time = 0;
    EXPECT_EQ(c.value.ToDateTime(Fixed(), &date_time), c.has_date_time) << c.name;
    if (c.has_date_time) {
      EXPECT_DOUBLE_EQ(date_time, c.date_time) << c.name;
    }
    EXPECT_EQ(c.value.ToText(Fixed()), c.text) << c.name;
  }
}

TEST(ValueTest, IntegerTextRoundTripsAndInvalidTextNamesValueAndField) {
  // INT64_MIN has no positive counterpart in int64_t, so reading its digits first and negating
  // afterwards would overflow.
  for (int64_t n : {int64_t{0}, int64_t{-1}, int64_t{2147483647}, INT64_MIN, INT64_MAX}) {
    const TValue text = TValue::Text(TValue::Integer(n).ToText(Fixed()));
    int64_t back = 0;
    ASSERT_TRUE(text.ToInteger(&back)) << n;
    EXPECT_EQ(back, n);
  }
  // The field raising the failure fills in the text and its own name.
  const TValue bad = TValue::Text("12a");
  int64_t unused;
  ASSERT_FALSE(bad.ToInteger(&unused));
  EXPECT_EQ(FormatMessage(kMsgInvalidInteger, {bad.ToText(Fixed()), "Status"}),
            "'12a' is not a valid integer value for field 'Status'");
}

TEST(ValueTest, DateTimeFractionSplitsIntoDayAndMilliseconds) {
  struct TCase {
    double date_time;
    int year, month, day;
    uint32_t milliseconds;
  };
  // A quarter of a day is 21600000 milliseconds. 2.0 - 1e-12 rounds to a full 86400000, which has
  // to carry into day 2 with 0 milliseconds. -693593 and 2958465 are the first and last days
  // accepted.
  const TCase cases[] = {
      {0, 1899, 12, 30, 0},         {36606.5, 2000, 3, 21, 43200000},      {-1.25, 1899, 12, 29, 21600000},
      {2.0 - 1e-12, 1900, 1, 1, 0},  // rounds up to the next midnight
      {-693593, 1, 1, 1, 0},        {2958465.999, 9999, 12, 31, 86313600},
  };
  for (const TCase& c : cases) {
    int32_t day_number = 0;
    uint32_t ms = 0;
    ASSERT_TRUE(SplitDateTime(c.date_time, &day_number, &ms)) << c.date_time;
    EXPECT_EQ(day_number, DayNumber(c.year, c.month, c.day)) << c.date_time;
    EXPECT_EQ(ms, c.milliseconds) << c.date_time;
    // A millisecond is about 1.16e-8 of a day, so rounding to the nearest one shifts the value by
    // at most about 5.8e-9.
    EXPECT_NEAR(DateTimeFromParts(day_number, ms), c.date_time, 1e-8) << c.date_time;
  }
  int32_t day_number;
  uint32_t ms;
  for (double outside : {-693594.0, 2958466.0, std::nan(""), HUGE_VAL, 2958465.9999999999}) {
    EXPECT_FALSE(SplitDateTime(outside, &day_number, &ms)) << outside;
  }
}

TEST(ValueTest, FloatTextReadsBackWithTheTablesSeparator) {
  TLiteralFormat comma = Fixed();
  comma.decimal_separator = ',';
  for (double x : {0.1, -1234.5678, 1e-7, 6.02214076e23}) {
    const std::string text = TValue::Float(x).ToText(comma);
    double back = 0;
    ASSERT_TRUE(TValue::Text(text).ToFloat(comma, &back)) << text;
    // The comparison is exact, so the text must carry enough digits to give back the same double.
    EXPECT_EQ(back, x) << text;
  }
  EXPECT_EQ(TValue::Float(2.5).ToText(comma), "2,5");
}

}  // namespace
}  // namespace kestrel::engine
