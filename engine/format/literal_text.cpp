/*
 * Writes dates, times, floats and BCD values as text in a given set of literal formats. Dates and
 * times are made by walking a pattern from left to right: quoted parts are copied, a run of one
 * pattern letter becomes one field, and other characters stand for themselves or for the
 * configured separator. A timestamp joins the date and time texts, while numbers are built with a
 * plain point or no point and then given the decimal separator. The functions keep no state and
 * take what varies from the formats passed in.
 */
#include "engine/format/literal_text.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {

namespace {

// Fills up with zeros on the left and never shortens: 5 at width 2 gives "05", 12 at width 1 stays
// "12".
std::string Padded(int64_t value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return text;
}

// Length of the run of `pattern[at]` from `at` on.
size_t RunLength(std::string_view pattern, size_t at) {
  size_t end = at;
  while (end < pattern.size() && pattern[end] == pattern[at]) ++end;
  return end - at;
}

// Copies a quoted part starting at `at` (the quote) into `text`; returns the
// position after the closing quote, or the end when it is missing.
size_t CopyQuoted(std::string_view pattern, size_t at, std::string& text) {
  // The part closes only at the same kind of quote that opened it, so an apostrophe can stand
  // inside double quotes. With the quote as the last character, at + 1 equals the size, which
  // substr still accepts, and nothing is appended.
  const size_t close = pattern.find(pattern[at], at + 1);
  const size_t end = close == std::string_view::npos ? pattern.size() : close;
  text.append(pattern.substr(at + 1, end - at - 1));
  return close == std::string_view::npos ? end : end + 1;
}

// `at` must not exceed the text's size, or the unsigned subtraction wraps; the pattern loop
// guarantees that.
bool StartsWithIgnoringCase(std::string_view text, size_t at, std::string_view word) {
  return text.size() - at >= word.size() && base::EqualsIgnoringCase(text.substr(at, word.size()), word);
}

}  // namespace

std::string FormatDate(const TLiteralFormat& formats, int32_t day_number) {
  int year, month, day;
  CivilFromDayNumber(day_number, &year, &month, &day);
  // Day 1 (1 January of year 1) was a Monday; day_names start with Sunday.
  const int weekday = static_cast<int>(day_number % 7);
  // Day 7, a Sunday, gives 7 % 7 = 0, the first of day_names; day 1 gives 1, Monday.
  const std::string_view pattern = formats.short_date;
  std::string text;
  for (size_t at = 0; at < pattern.size();) {
    const char c = pattern[at];
    if (c == '\'' || c == '"') {
      at = CopyQuoted(pattern, at, text);
      continue;
    }
    // Only the letters d, M and y form runs. Other characters advance one at a time, so the loop
    // always moves on.
    const size_t run = (c == 'd' || c == 'M' || c == 'y') ? RunLength(pattern, at) : 1;
    if (c == 'd') {
      const std::string& name = formats.day_names[static_cast<size_t>(weekday)];
      text += run <= 2 ? Padded(day, static_cast<int>(run)) : run == 3 ? name.substr(0, 3) : name;
    } else if (c == 'M') {
      const std::string& name = formats.month_names[static_cast<size_t>(month - 1)];
      text += run <= 2 ? Padded(month, static_cast<int>(run)) : run == 3 ? name.substr(0, 3) : name;
    } else if (c == 'y') {
      // The year 2001 gives 2001 % 100 = 1, padded to "01"; longer runs give "2001", and the year
      // 1 gives "0001".
      text += run <= 2 ? Padded(year % 100, 2) : Padded(year, 4);
    } else {
      text += c == '/' ? formats.date_separator : c;
    }
    at += run;
  }
  return text;
}

// Fractions of a second are dropped, not rounded: 47109750 ms is 47109 s, which splits into hour
// 13, minute 5 and second 9.
std::string FormatTime(const TLiteralFormat& formats, uint32_t milliseconds) {
  const uint32_t seconds_of_day = milliseconds / 1000;
  const int hour = static_cast<int>(seconds_of_day / 3600);
  const int minute = static_cast<int>(seconds_of_day / 60 % 60);
  const int second = static_cast<int>(seconds_of_day % 60);
  const std::string_view pattern = formats.long_time;
  // The whole pattern is searched beforehand because the hour usually stands before the designator
  // that decides how it is written.
  const bool twelve_hour = pattern.find("AMPM") != std::string_view::npos ||
                           pattern.find("ampm") != std::string_view::npos ||
                           pattern.find("tt") != std::string_view::npos;
  const std::string& designator = hour < 12 ? formats.am : formats.pm;
  std::string text;
  for (size_t at = 0; at < pattern.size();) {
    const char c = pattern[at];
    if (c == '\'' || c == '"') {
      at = CopyQuoted(pattern, at, text);
      continue;
    }
    // Must come before the letter runs: in "ampm" the m would otherwise be written as the minute.
    if (StartsWithIgnoringCase(pattern, at, "AMPM")) {
      text += designator;
      at += 4;
      continue;
    }
    const size_t run =
        std::string_view("hHmnst").find(c) != std::string_view::npos ? RunLength(pattern, at) : 1;
    const int width = run >= 2 ? 2 : 1;
    if (c == 'h') {
      // Maps 0 to 12, 12 to 12 and 13 to 1, so midnight and noon both show 12 and the designator
      // tells them apart.
      text += Padded(twelve_hour ? (hour + 11) % 12 + 1 : hour, width);
    } else if (c == 'H') {
      text += Padded(hour, width);
    } else if (c == 'm' || c == 'n') {
      text += Padded(minute, width);
    } else if (c == 's') {
      text += Padded(second, width);
    } else if (c == 't') {
      text += designator;
    } else {
      text += c == ':' ? formats.time_separator : c;
    }
    at += run;
  }
  return text;
}

std::string FormatTimestamp(const TLiteralFormat& formats, int32_t day_number, uint32_t milliseconds) {
  std::string text = FormatDate(formats, day_number);
  if (milliseconds != 0) text += ' ' + FormatTime(formats, milliseconds);
  return text;
}

std::string FormatFloat(const TLiteralFormat& formats, double value) {
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that reads back exactly, with a point
  // whatever the process locale. The buffer holds any double in that form, so the result's error
  // code is not examined.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  for (char& c : text) {
    if (c == '.') c = formats.decimal_separator;
  }
  return text;
}

std::string FormatBcd(const TLiteralFormat& formats, int64_t unscaled, uint8_t scale) {
  const bool negative = unscaled < 0;
  // Magnitude as unsigned so that the most negative value has one too.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(unscaled) : static_cast<uint64_t>(unscaled);
  std::string digits = std::to_string(magnitude);
  // Leaves at least one digit before the separator. For -5 with scale 3, "5" becomes "0005", the
  // separator goes in at 4 - 3 = 1, and the result is "-0.005".
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, formats.decimal_separator);
  return negative ? "-" + digits : digits;
}

}  // namespace kestrel::engine
