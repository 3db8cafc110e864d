/*
 * Converts a TValue between its kinds and translates date-times to and from day numbers with
 * milliseconds. The factories fill the variant, and the To functions switch on the stored kind,
 * handing texts to the literal parsers. DateTimeFromParts and SplitDateTime undo each other, and
 * ToDateTime and ToText depend on them, so both must keep the same rule for days before the zero
 * day.
 */
#include "engine/types/value.h"

#include <cmath>
#include <utility>

#include "engine/format/field_value.h"
#include "engine/format/literal_text.h"

namespace kestrel::engine {

namespace {

constexpr int32_t kLastDayNumber = 3652059;  // 31 December 9999
// 2^63 is exact as a double, whereas the largest int64_t is not, so the range test uses this value
// as an exclusive upper bound.
constexpr double kTwoTo63 = 9223372036854775808.0;

bool RoundToInteger(double value, int64_t* result) {
  // Written as a negated range so that NaN, which fails every comparison, is refused too; llround
  // has no defined result for such values.
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return false;
  *result = std::llround(value);
  return true;
}

}  // namespace

double DateTimeFromParts(int32_t day_number, uint32_t milliseconds) {
  const double days = static_cast<double>(day_number) - kDateTimeZeroDay;
  const double fraction = static_cast<double>(milliseconds) / kMillisecondsPerDay;
  // The time moves away from zero on negative days: day 693593 at 6:00 has days = -1 and fraction
  // 0.25, giving -1.25.
  return days < 0 ? days - fraction : days + fraction;
}

// The outputs are written only on success. Truncation toward zero keeps the fraction's size on
// both sides: -1.25 splits into whole -1 and 0.25, which is day 693593 and 21600000 ms.
bool SplitDateTime(double date_time, int32_t* day_number, uint32_t* milliseconds) {
  if (!std::isfinite(date_time)) return false;
  const double whole = std::trunc(date_time);
  if (whole < 1.0 - kDateTimeZeroDay || whole > kLastDayNumber - kDateTimeZeroDay) return false;
  int32_t day = static_cast<int32_t>(whole) + kDateTimeZeroDay;
  double ms = std::round(std::fabs(date_time - whole) * kMillisecondsPerDay);
  // A time that rounds up to midnight belongs to the next day.
  if (ms >= kMillisecondsPerDay) {
    ms = 0;
    ++day;
  }
  // Checked again because rounding up to midnight may have moved the last valid day past the end.
  if (day > kLastDayNumber) return false;
  *day_number = day;
  *milliseconds = static_cast<uint32_t>(ms);
  return true;
}

// Filled in place: moving a temporary variant in draws a false
// maybe-uninitialized warning from GCC 12 in the sanitizer build.
TValue TValue::Integer(int64_t value) {
  TValue result;
  result.data_.emplace<int64_t>(value);
  return result;
}
TValue TValue::Float(double value) {
  TValue result;
  result.data_.emplace<double>(value);
  return result;
}
TValue TValue::Text(std::string value) {
  TValue result;
  result.data_.emplace<std::string>(std::move(value));
  return result;
}
TValue TValue::DateTime(double days) {
  TValue result;
  result.data_.emplace<TDateTime>(TDateTime{days});
  return result;
}

bool TValue::ToInteger(int64_t* value) const {
  // Kind() is the variant's index, so the enumerators must stay in the order of the alternatives;
  // otherwise std::get throws here.
  switch (Kind()) {
    case TKind::kNull:
      return false;
    case TKind::kInteger:
      *value = std::get<int64_t>(data_);
      return true;
    case TKind::kFloat:
      return RoundToInteger(std::get<double>(data_), value);
    case TKind::kDateTime:
      return RoundToInteger(std::get<TDateTime>(data_).days, value);
    case TKind::kText:
      // There is no format parameter, so integers in text are read with the fixed format.
      return TLiteralFormat::Fixed().ParseInteger(std::get<std::string>(data_), value);
  }
  return false;
}

bool TValue::ToFloat(const TLiteralFormat& formats, double* value) const {
  switch (Kind()) {
    case TKind::kNull:
      return false;
    case TKind::kInteger:
      *value = static_cast<double>(std::get<int64_t>(data_));
      return true;
    case TKind::kFloat:
      *value = std::get<double>(data_);
      return true;
    case TKind::kDateTime:
      *value = std::get<TDateTime>(data_).days;
      return true;
    case TKind::kText:
      return formats.ParseFloat(std::get<std::string>(data_), value);
  }
  return false;
}

bool TValue::ToDateTime(const TLiteralFormat& formats, double* value) const {
  switch (Kind()) {
    case TKind::kNull:
      return false;
    case TKind::kInteger:
      *value = static_cast<double>(std::get<int64_t>(data_));
      return true;
    case TKind::kFloat:
      // Infinity and NaN are refused as days, although ToFloat hands them on unchanged.
      if (!std::isfinite(std::get<double>(data_))) return false;
      *value = std::get<double>(data_);
      return true;
    case TKind::kDateTime:
      *value = std::get<TDateTime>(data_).days;
      return true;
    case TKind::kText: {
      const std::string& text = std::get<std::string>(data_);
      int32_t day;
      uint32_t ms;
      if (formats.ParseTimestamp(text, &day, &ms)) {
        *value = DateTimeFromParts(day, ms);
        return true;
      }
      // Tried after the timestamp form. A time alone becomes a fraction of the zero day, so 6:00
      // gives 0.25.
      if (formats.ParseTime(text, &ms)) {
        *value = static_cast<double>(ms) / kMillisecondsPerDay;
        return true;
      }
      return false;
    }
  }
  return false;
}

std::string TValue::ToText(const TLiteralFormat& formats) const {
  switch (Kind()) {
    case TKind::kNull:
      return "";
    case TKind::kInteger:
      return std::to_string(std::get<int64_t>(data_));
    case TKind::kFloat:
      return FormatFloat(formats, std::get<double>(data_));
    case TKind::kText:
      return std::get<std::string>(data_);
    case TKind::kDateTime: {
      const double days = std::get<TDateTime>(data_).days;
      int32_t day;
      uint32_t ms;
      if (!SplitDateTime(days, &day, &ms)) return FormatFloat(formats, days);
      return FormatTimestamp(formats, day, ms);
    }
  }
  return "";
}

}  // namespace kestrel::engine
