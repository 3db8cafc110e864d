// TLiteralFormat: how the texts of defaults, minimum and maximum are read.
//
// A table whose language id is 0 uses the fixed set Fixed(); a table with a
// locale gets its set from the locale (TTableLocale). The formats are passed
// to the conversions explicitly, so no process-wide setting is changed.
//
// Accepted literals (leading and trailing blanks ignored):
//   integer    [+-]digits
//   float      [+-]digits[.digits][(e|E)[+-]digits], or [+-].digits...
//   BCD        [+-]digits[.digits], at most `scale` fraction digits
//   date       the short date's order of day, month and year with the date
//              separator: 1..2 digits day and month, 1..4 digits year
//   time       h[:mm[:ss[.zzz]]] with an optional AM or PM designator
//   timestamp  a date, optionally a blank and a time
//   boolean    TRUE or FALSE in any letter case
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::engine {

struct TFieldDef;

class TLiteralFormat {
 public:
  // The formats of language id 0.
  static const TLiteralFormat& Fixed();

  char decimal_separator = '.';
  char thousands_separator = ',';
  std::string currency = "$";
  int currency_digits = 2;
  char date_separator = '/';
  std::string short_date = "M/d/yyyy";
  std::string long_date = "dddd, MMMM dd, yyyy";
  char time_separator = ':';
  std::string am = "AM";
  std::string pm = "PM";
  std::string short_time = "h:mm AMPM";
  std::string long_time = "h:mm:ss AMPM";
  std::array<std::string, 12> month_names;
  std::array<std::string, 7> day_names;  // Sunday first

  bool ParseInteger(std::string_view text, int64_t* value) const;
  bool ParseFloat(std::string_view text, double* value) const;
  // The value times 10^scale, exact; false when it needs more fraction digits
  // or does not fit a BCD value.
  bool ParseBcd(std::string_view text, uint8_t scale, int64_t* unscaled) const;
  bool ParseDate(std::string_view text, int32_t* day_number) const;
  bool ParseTime(std::string_view text, uint32_t* milliseconds) const;
  bool ParseTimestamp(std::string_view text, int32_t* day_number, uint32_t* milliseconds) const;
  static bool ParseBoolean(std::string_view text, bool* value);

  // Whether `text` is a literal of the field's type as a default, minimum or
  // maximum may be written: strings, bytes and variable bytes take any text;
  // the date, time and timestamp types also take their keywords (DATE, TIME,
  // NOW); blob and the types without a value conversion take none.
  bool IsValidLiteral(const TFieldDef& def, std::string_view text) const;
};

}  // namespace kestrel::engine
