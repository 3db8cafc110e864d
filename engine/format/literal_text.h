// Texts of values in a table's literal formats: the other direction of
// TLiteralFormat's Parse functions, so that each text written here reads back
// to the same value (times to the second).
//
// Date patterns (short_date): d, dd day; ddd, dddd day name; M, MM month;
// MMM, MMMM month name; y, yy two-digit year; yyy and longer four digits;
// "/" the date separator. Time patterns (long_time): h, hh hour, 12-hour when
// the pattern holds AMPM or tt, else 24-hour; H, HH 24-hour; m, mm (also n,
// nn) minute; s, ss second; AMPM, tt the designator; ":" the time separator.
// In both, text in quotes and every other character stand as written.
#pragma once

#include <cstdint>
#include <string>

#include "engine/format/literal_format.h"

namespace kestrel::engine {

// `day_number` as for the date type (1 January of year 1 = 1), valid.
std::string FormatDate(const TLiteralFormat& formats, int32_t day_number);
// `milliseconds` since midnight, below one day.
std::string FormatTime(const TLiteralFormat& formats, uint32_t milliseconds);
// The date, and after a blank the time when it is not midnight.
std::string FormatTimestamp(const TLiteralFormat& formats, int32_t day_number, uint32_t milliseconds);
// The shortest text that reads back to the same double, with the decimal separator.
std::string FormatFloat(const TLiteralFormat& formats, double value);
// `unscaled` / 10^scale with exactly `scale` fraction digits.
std::string FormatBcd(const TLiteralFormat& formats, int64_t unscaled, uint8_t scale);

}  // namespace kestrel::engine
