// Literal values in record buffers: defaults, the bounds of the validity
// checks, and the order those checks compare values in.
//
// A literal is read with the table's literal formats (literal_format.h).
// Defaults also take keywords, in any letter case:
//   date       DATE = today
//   time       TIME = the time of day now
//   timestamp  NOW = today and now, DATE = today at midnight,
//              TIME = now on 30 December 1899 (the day of time-only values)
//   boolean    TRUE, FALSE (a boolean default takes nothing else)
// Bounds are read the same way without the keywords.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/format/field_def.h"
#include "engine/format/literal_format.h"
#include "engine/os/os_services.h"

namespace kestrel::engine {

// What the keywords stand for at the moment a record buffer is initialised.
struct TLiteralClock {
  int32_t today = 0;            // day number, 1 January of year 1 = day 1
  uint32_t time_of_day_ms = 0;  // milliseconds since midnight
  static TLiteralClock At(const TOsLocalTime& time);
};

enum class TLiteralStatus {
  kStored,      // the value is in the record
  kInvalid,     // no literal of the field's type (or a type without literals)
  kNotBoolean,  // a boolean literal other than TRUE or FALSE
};

// The string rule of Set field: the text is cut at a zero byte and to the
// field's size, trailing blanks are removed, and an empty result is null.
void PutStringValue(const TFieldDef& def, uint8_t* record, std::string_view text);

// Converts `text` to the type of `def` and stores it into `record` as Set
// field would (a blank string is null). `clock` null: no keywords.
TLiteralStatus PutLiteral(const TFieldDef& def, std::string_view text, const TLiteralFormat& formats,
                          const TLiteralClock* clock, uint8_t* record);

// Whether the validity checks compare values of this field's type: strings,
// dates, times, timestamps and the numbers. Booleans, blobs, bytes and the
// other types always pass.
bool IsComparedType(const TFieldDef& def);

// The order of two values of `def` (its value bytes, stored length long):
// negative, 0 or positive. Strings compare by `rank`, the position of every
// byte value in the table's collation, up to their terminating zero.
// Requires IsComparedType(def).
int CompareValues(const TFieldDef& def, const uint8_t* a, const uint8_t* b,
                  const std::array<uint8_t, 256>& rank);

}  // namespace kestrel::engine
