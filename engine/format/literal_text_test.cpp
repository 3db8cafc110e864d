/*
 * Checks the texts written for dates, times and numbers against expected strings, and checks that
 * timestamps survive being written and parsed again. Each test starts from a copy of the fixed
 * formats and changes only the pattern or separator it is about, so the shared fixed set stays
 * untouched.
 */
#include "engine/format/literal_text.h"

#include <gtest/gtest.h>

#include "engine/format/field_value.h"

namespace kestrel::engine {
namespace {

// One date, Monday 5 March 2001, goes through all patterns; its one-digit day and month show
// whether padding was applied. The third case tells a "/" in the pattern from the separator it
// stands for.
TEST(LiteralTextTest, DatePatterns) {
  struct TCase {
    const char* pattern;
    char separator;
    const char* text;
  };
  const TCase cases[] = {
      {"M/d/yyyy", '/', "3/5/2001"},
      {"dd.MM.yyyy", '.', "05.03.2001"},
      {"yyyy/MM/dd", '-', "2001-03-05"},
      {"d/M/yy", '/', "5/3/01"},
      {"dddd, MMMM dd, yyyy", '/', "Monday, March 05, 2001"},
      {"ddd d MMM 'of' yyyy", '/', "Mon 5 Mar of 2001"},
  };
  TLiteralFormat formats = TLiteralFormat::Fixed();
  for (const TCase& c : cases) {
    formats.short_date = c.pattern;
    formats.date_separator = c.separator;
    EXPECT_EQ(FormatDate(formats, DayNumber(2001, 3, 5)), c.text) << c.pattern;
  }
}

TEST(LiteralTextTest, TimePatterns) {
  struct TCase {
    const char* pattern;
    uint32_t milliseconds;
    const char* text;
  };
  // 13:05:09.750. The extra 750 ms must not appear in the texts, nor round the second up to 10.
  const uint32_t kAfternoon = ((13 * 60 + 5) * 60 + 9) * 1000 + 750;
  const TCase cases[] = {
      {"h:mm:ss AMPM", kAfternoon, "1:05:09 PM"},    {"h:mm:ss AMPM", 0, "12:00:00 AM"},
      {"h:mm:ss AMPM", 12 * 3600000, "12:00:00 PM"}, {"HH:mm:ss", kAfternoon, "13:05:09"},
      {"hh:nn tt", 9 * 3600000, "09:00 AM"},         {"H.mm", kAfternoon, "13.05"},
  };
  TLiteralFormat formats = TLiteralFormat::Fixed();
  for (const TCase& c : cases) {
    formats.long_time = c.pattern;
    EXPECT_EQ(FormatTime(formats, c.milliseconds), c.text) << c.pattern;
  }
}

// Covers both ends of the supported years and a leap day. The date separator stays "/" in all
// three patterns, so only the order and padding change.
TEST(LiteralTextTest, TextsReadBackInTheSameFormats) {
  TLiteralFormat formats = TLiteralFormat::Fixed();
  for (const char* pattern : {"M/d/yyyy", "dd/MM/yyyy", "yyyy/M/d"}) {
    formats.short_date = pattern;
    for (int32_t day :
         {DayNumber(1, 1, 1), DayNumber(1899, 12, 30), DayNumber(2024, 2, 29), DayNumber(9999, 12, 31)}) {
      // Both results start with values that differ from the expected ones, so a parse that left
      // them unset would be noticed.
      int32_t back = 0;
      uint32_t ms = 1;
      // 86398000 ms, a whole number of seconds, because the written time carries no fraction.
      const uint32_t time = (23 * 3600 + 59 * 60 + 58) * 1000;
      ASSERT_TRUE(formats.ParseTimestamp(FormatTimestamp(formats, day, time), &back, &ms)) << pattern;
      EXPECT_EQ(back, day) << pattern;
      EXPECT_EQ(ms, time) << pattern;
    }
  }
}

// The most negative BCD value is included because its magnitude does not fit a signed 64-bit
// integer.
TEST(LiteralTextTest, NumbersWithTheDecimalSeparator) {
  TLiteralFormat formats = TLiteralFormat::Fixed();
  EXPECT_EQ(FormatBcd(formats, 1234, 2), "12.34");
  EXPECT_EQ(FormatBcd(formats, -5, 3), "-0.005");
  EXPECT_EQ(FormatBcd(formats, 7, 0), "7");
  EXPECT_EQ(FormatBcd(formats, INT64_MIN, 0), "-9223372036854775808");
  formats.decimal_separator = ',';
  EXPECT_EQ(FormatBcd(formats, 1234, 2), "12,34");
  EXPECT_EQ(FormatFloat(formats, -0.25), "-0,25");
}

}  // namespace
}  // namespace kestrel::engine
