/*
 * Turns literal text into field values, using the separators, date pattern and am/pm words of a
 * format. Each parser trims blanks, consumes the text from the front and fails if anything is left
 * over. The composite ones build on the simpler: ParseBcd on ParseInteger, ParseTimestamp on
 * ParseDate and ParseTime. IsValidLiteral picks the parser for a field's type and keeps only
 * whether it succeeded.
 */
#include "engine/format/literal_format.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text.h"
#include "engine/format/field_def.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1..max_digits digits from the front of `text`.
bool TakeNumber(std::string_view& text, size_t max_digits, int* value) {
  // Digits beyond max_digits stay in the text: "123" with a limit of 2 gives 12 and leaves "3",
  // which the caller's next step then refuses. The small limits also keep v within int.
  size_t n = 0;
  int v = 0;
  while (n < text.size() && n < max_digits && IsDigit(text[n])) v = v * 10 + (text[n++] - '0');
  if (n == 0) return false;
  text.remove_prefix(n);
  *value = v;
  return true;
}

bool TakeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

const TLiteralFormat& TLiteralFormat::Fixed() {
  // Built once, on the first call, even when threads race for it. Settings not assigned here keep
  // the class defaults.
  static const TLiteralFormat fixed = [] {
    TLiteralFormat f;
    f.month_names = {"January", "February", "March",     "April",   "May",      "June",
                     "July",    "August",   "September", "October", "November", "December"};
    f.day_names = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return f;
  }();
  return fixed;
}

bool TLiteralFormat::ParseInteger(std::string_view text, int64_t* value) const {
  text = base::TrimBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  uint64_t magnitude = 0;
  // The negative side reaches one further, to 2^63, so the lowest int64 can be read; its sign is
  // applied in unsigned arithmetic, where that can't overflow.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so magnitude never wraps. For a positive number at
    // 922337203685477580, a next digit 7 passes and 8 fails.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool TLiteralFormat::ParseFloat(std::string_view text, double* value) const {
  text = base::TrimBlanks(text);
  // Rewritten with "." so that strtod of the "C" locale reads it.
  std::string plain;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) plain += text[i++], ++digits;
  if (i < text.size() && text[i] == decimal_separator) {
    plain += '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) plain += text[i++], ++digits;
  }
  // Counts both sides of the separator: "5." and ".5" pass with '.' as separator, a lone "." does
  // not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += text[i++];
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    size_t exponent_digits = 0;
    while (i < text.size() && IsDigit(text[i])) plain += text[i++], ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != text.size()) return false;
  const double v = std::strtod(plain.c_str(), nullptr);
  // strtod gives infinity on overflow, so "1e999" is refused here.
  if (!std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool TLiteralFormat::ParseBcd(std::string_view text, uint8_t scale, int64_t* unscaled) const {
  text = base::TrimBlanks(text);
  std::string digits;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t integer_digits = 0;
  while (i < text.size() && IsDigit(text[i])) digits += text[i++], ++integer_digits;
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == decimal_separator) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) digits += text[i++], ++fraction_digits;
  }
  // The scale check must come before the padding below, where scale - fraction_digits would
  // otherwise wrap to a huge count.
  if (i != text.size() || digits.empty() || fraction_digits > scale) return false;
  // Padding brings the digits to the field's scale: "-12.5" at scale 2 becomes "1250", and the
  // result is -1250.
  digits.append(scale - fraction_digits, '0');
  int64_t magnitude;
  if (!ParseInteger(digits, &magnitude)) return false;
  int64_t stored;
  // Called only to learn whether the value fits; the encoded form is dropped and the caller gets
  // the plain scaled integer.
  if (!EncodeBcd(negative ? -magnitude : magnitude, scale, &stored)) return false;
  *unscaled = negative ? -magnitude : magnitude;
  return true;
}

bool TLiteralFormat::ParseDate(std::string_view text, int32_t* day_number) const {
  text = base::TrimBlanks(text);
  int parts[3] = {0, 0, 0};
  char order[3];
  int n = 0;
  for (char c : short_date) {
    const char field = c == 'd' ? 'd' : c == 'M' ? 'M' : c == 'y' ? 'y' : 0;
    // A run of one letter counts once, so "dd/MM/yyyy" gives d, M, y. Other pattern characters are
    // skipped, as the text must use date_separator anyway.
    if (field != 0 && (n == 0 || order[n - 1] != field)) {
      if (n == 3) return false;
      order[n++] = field;
    }
  }
  if (n != 3) return false;
  for (int k = 0; k < 3; ++k) {
    if (k > 0 && !TakeChar(text, date_separator)) return false;
    if (!TakeNumber(text, order[k] == 'y' ? 4 : 2, &parts[k])) return false;
  }
  if (!text.empty()) return false;
  int year = 0, month = 0, day = 0;
  // The conditional picks the variable to assign, putting each number in its place whatever the
  // pattern's order. The year is taken as typed: "24" means year 24.
  for (int k = 0; k < 3; ++k) (order[k] == 'y' ? year : order[k] == 'M' ? month : day) = parts[k];
  if (!IsValidDate(year, month, day)) return false;
  *day_number = DayNumber(year, month, day);
  return true;
}

bool TLiteralFormat::ParseTime(std::string_view text, uint32_t* milliseconds) const {
  text = base::TrimBlanks(text);
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  if (!TakeNumber(text, 2, &hour)) return false;
  if (TakeChar(text, time_separator)) {
    if (!TakeNumber(text, 2, &minute)) return false;
    if (TakeChar(text, time_separator)) {
      if (!TakeNumber(text, 2, &second)) return false;
      if (TakeChar(text, '.') && !TakeNumber(text, 3, &millisecond)) return false;
    }
  }
  text = base::TrimBlanks(text);
  if (!text.empty()) {
    const bool is_am = base::EqualsIgnoringCase(text, am);
    const bool is_pm = base::EqualsIgnoringCase(text, pm);
    if ((!is_am && !is_pm) || hour < 1 || hour > 12) return false;
    // 12 wraps to 0 first, so 12 am is hour 0, 12 pm is 12 and 1 pm is 13.
    hour = hour % 12 + (is_pm ? 12 : 0);
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  *milliseconds = static_cast<uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
  return true;
}

// Only the first blank splits, so one before am or pm stays with the time. A date alone means
// midnight. If the time fails, day_number has already been written.
bool TLiteralFormat::ParseTimestamp(std::string_view text, int32_t* day_number,
                                    uint32_t* milliseconds) const {
  text = base::TrimBlanks(text);
  const size_t blank = text.find(' ');
  *milliseconds = 0;
  if (blank == std::string_view::npos) return ParseDate(text, day_number);
  return ParseDate(text.substr(0, blank), day_number) && ParseTime(text.substr(blank + 1), milliseconds);
}

bool TLiteralFormat::ParseBoolean(std::string_view text, bool* value) {
  text = base::TrimBlanks(text);
  if (base::EqualsIgnoringCase(text, "TRUE")) return *value = true, true;
  if (base::EqualsIgnoringCase(text, "FALSE")) return *value = false, true;
  return false;
}

bool TLiteralFormat::IsValidLiteral(const TFieldDef& def, std::string_view text) const {
  const std::string_view word = base::TrimBlanks(text);
  int64_t integer;
  double real;
  int32_t day;
  uint32_t ms;
  bool flag;
  switch (def.type) {
    case kTypeString:
    case kTypeBytes:
    case kTypeVarBytes:
      return true;
    case kTypeDate:
      return base::EqualsIgnoringCase(word, "DATE") || ParseDate(text, &day);
    case kTypeTime:
      return base::EqualsIgnoringCase(word, "TIME") || ParseTime(text, &ms);
    case kTypeTimestamp:
      return base::EqualsIgnoringCase(word, "NOW") || base::EqualsIgnoringCase(word, "DATE") ||
             base::EqualsIgnoringCase(word, "TIME") || ParseTimestamp(text, &day, &ms);
    case kTypeBoolean:
      return ParseBoolean(text, &flag);
    case kTypeInt16:
      // ParseInteger accepts the full 64-bit range, so 40000 parses and is refused by this
      // comparison.
      return ParseInteger(text, &integer) && integer >= INT16_MIN && integer <= INT16_MAX;
    case kTypeUInt16:
      return ParseInteger(text, &integer) && integer >= 0 && integer <= UINT16_MAX;
    case kTypeInt32:
      return ParseInteger(text, &integer) && integer >= INT32_MIN && integer <= INT32_MAX;
    case kTypeUInt32:
      return ParseInteger(text, &integer) && integer >= 0 && integer <= UINT32_MAX;
    case kTypeFloat:
    case kTypeExtended:
      return ParseFloat(text, &real);
    case kTypeBcd:
      return ParseBcd(text, def.scale, &integer);
    default:
      return false;
  }
}

}  // namespace kestrel::engine
