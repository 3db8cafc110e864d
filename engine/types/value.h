// TValue: the variant-like field value of the table interface: null, an
// integer, a floating-point number, a text or a date-time.
//
// A date-time counts days since 30 December 1899 with the time of day as the
// fraction. Before that day the whole part counts back and the fraction still
// runs forward: -1.25 is 29 December 1899, 6:00.
//
// Conversions never raise: each says whether the value has a form of the kind
// asked for, and the field that asked raises its own message (for example
// kMsgInvalidInteger with the value's text and the field's name).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/format/literal_format.h"

namespace kestrel::engine {

// The day number (1 January of year 1 = 1) of 30 December 1899, where date-times start.
inline constexpr int32_t kDateTimeZeroDay = 693594;

// A date-time of day number `day_number` (1 January of year 1 = 1) and
// `milliseconds` since midnight.
double DateTimeFromParts(int32_t day_number, uint32_t milliseconds);
// Splits a date-time into day number and milliseconds (rounded to the
// nearest); false when it is not finite or lies outside the years 1..9999.
bool SplitDateTime(double date_time, int32_t* day_number, uint32_t* milliseconds);

class TValue {
 public:
  enum class TKind : uint8_t { kNull, kInteger, kFloat, kText, kDateTime };

  TValue() = default;  // null
  static TValue Integer(int64_t value);
  static TValue Float(double value);
  static TValue Text(std::string value);
  static TValue DateTime(double days);

  TKind Kind() const { return static_cast<TKind>(data_.index()); }
  bool IsNull() const { return Kind() == TKind::kNull; }

  // The value as a whole number: an integer as it is; a float or date-time
  // rounded to the nearest, halves away from zero; a text read as
  // [+-]digits, blanks around it allowed. False for null, for a text that is
  // no whole number and for a number beyond 64 bits.
  bool ToInteger(int64_t* value) const;
  // An integer or date-time as the number; a text read with the decimal
  // separator of `formats`. False for null and unreadable text.
  bool ToFloat(const TLiteralFormat& formats, double* value) const;
  // A date-time as it is; an integer or float as days; a text read as a date
  // with an optional time, or as a time alone (on 30 December 1899), in
  // `formats`. False for null, unreadable text and non-finite numbers.
  bool ToDateTime(const TLiteralFormat& formats, double* value) const;
  // Null as empty text; an integer in decimal; a float as the shortest text
  // that reads back to it; a date-time as the short date, followed by a blank
  // and the long time when it is not midnight. A date-time outside the years
  // 1..9999 has no date text and gives its number instead.
  std::string ToText(const TLiteralFormat& formats) const;

  bool operator==(const TValue&) const = default;

 private:
  struct TDateTime {
    double days = 0;
    bool operator==(const TDateTime&) const = default;
  };
  std::variant<std::monostate, int64_t, double, std::string, TDateTime> data_;
};

}  // namespace kestrel::engine
