/*
 * Converts literal text into the stored form of a field inside a record buffer, and orders two
 * stored values of the same field. PutLiteral picks the parser by field type and reports bad text
 * through its status. When given a clock, it also accepts keywords for the current date and time;
 * without one, those words go to the ordinary parsers. CompareValues works on the stored bytes
 * directly and needs the same field definition for both sides, and IsComparedType tells beforehand
 * which types it can order.
 */
#include "engine/data/record_defaults.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/coding.h"
#include "base/text.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {

namespace {

// Outer blanks and case do not matter, so " now " matches NOW, but a longer text that merely
// contains the word does not.
bool IsKeyword(std::string_view text, std::string_view keyword) {
  return base::EqualsIgnoringCase(base::TrimBlanks(text), keyword);
}

template <typename T>
int Order(T a, T b) {
  // Compares instead of subtracting, since a difference such as INT32_MIN - 1 would overflow.
  return a < b ? -1 : (b < a ? 1 : 0);
}

double LoadDouble(const uint8_t* p) {
  const uint64_t bits = base::GetLE64(p);
  double value;
  // Copying the bits avoids reading a double through a pointer to unaligned bytes.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

int64_t BcdValue(const uint8_t* p) {
  int64_t unscaled;
  uint8_t scale;
  DecodeBcd(static_cast<int64_t>(base::GetLE64(p)), &unscaled, &scale);
  // The scale is dropped, so results are comparable only between values of equal scale: 1.5 is 15
  // at scale 1 but 150 at scale 2.
  return unscaled;
}

bool PutInteger(const TFieldDef& def, std::string_view text, const TLiteralFormat& formats, uint8_t* record) {
  int64_t value;
  // Parses into 64 bits first, so the range checks below see the true value and nothing is cut off
  // silently. 40000 is refused for a signed 16-bit field and stored in an unsigned one; -1 is
  // refused by both unsigned types.
  if (!formats.ParseInteger(text, &value)) return false;
  switch (def.type) {
    case kTypeInt16:
      if (value < INT16_MIN || value > INT16_MAX) return false;
      PutInt16(def, record, static_cast<int16_t>(value));
      return true;
    case kTypeUInt16:
      if (value < 0 || value > UINT16_MAX) return false;
      PutUInt16(def, record, static_cast<uint16_t>(value));
      return true;
    case kTypeInt32:
      if (value < INT32_MIN || value > INT32_MAX) return false;
      PutInt32(def, record, static_cast<int32_t>(value));
      return true;
    // Reached for unsigned 32-bit fields, the one integer type PutLiteral sends here without a
    // case of its own.
    default:
      if (value < 0 || value > UINT32_MAX) return false;
      PutUInt32(def, record, static_cast<uint32_t>(value));
      return true;
  }
}

}  // namespace

TLiteralClock TLiteralClock::At(const TOsLocalTime& time) {
  TLiteralClock clock;
  clock.today = DayNumber(time.year, time.month, time.day);
  clock.time_of_day_ms =
      static_cast<uint32_t>(((time.hour * 60 + time.minute) * 60 + time.second) * 1000 + time.millisecond);
  return clock;
}

void PutStringValue(const TFieldDef& def, uint8_t* record, std::string_view text) {
  // Cuts at the field size or the first zero byte, whichever comes first; when there is no zero
  // byte, find returns a huge value that loses the minimum. Trailing blanks are removed only
  // afterwards, because the cut can expose one: "ab cd" in a field of size 3 becomes "ab " and
  // then "ab".
  text = text.substr(0, std::min<size_t>({text.size(), size_t{def.size}, text.find('\0')}));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  PutString(def, record, text);
  // Set after PutString so that this value stands: text of nothing but blanks is stored with 0
  // here, the same as empty text.
  record[def.offset] = text.empty() ? 0 : 1;
}

TLiteralStatus PutLiteral(const TFieldDef& def, std::string_view text, const TLiteralFormat& formats,
                          const TLiteralClock* clock, uint8_t* record) {
  int32_t day;
  uint32_t ms;
  double real;
  int64_t unscaled;
  bool flag;
  const auto stored = [](bool ok) { return ok ? TLiteralStatus::kStored : TLiteralStatus::kInvalid; };
  switch (def.type) {
    case kTypeString:
      PutStringValue(def, record, text);
      return TLiteralStatus::kStored;
    case kTypeBytes:
    case kTypeVarBytes:
      PutRaw(def, record, text);
      return TLiteralStatus::kStored;
    case kTypeDate:
      // Only DATE is a keyword for a date field; NOW goes to the date parser like other text.
      if (clock != nullptr && IsKeyword(text, "DATE")) {
        PutDate(def, record, clock->today);
        return TLiteralStatus::kStored;
      }
      if (!formats.ParseDate(text, &day)) return TLiteralStatus::kInvalid;
      PutDate(def, record, day);
      return TLiteralStatus::kStored;
    case kTypeTime:
      if (clock != nullptr && IsKeyword(text, "TIME")) {
        PutTime(def, record, clock->time_of_day_ms);
        return TLiteralStatus::kStored;
      }
      if (!formats.ParseTime(text, &ms)) return TLiteralStatus::kInvalid;
      PutTime(def, record, ms);
      return TLiteralStatus::kStored;
    case kTypeTimestamp:
      if (clock != nullptr && IsKeyword(text, "NOW")) {
        day = clock->today, ms = clock->time_of_day_ms;
      } else if (clock != nullptr && IsKeyword(text, "DATE")) {
        // DATE in a timestamp means today at midnight, while NOW keeps the time of day.
        day = clock->today, ms = 0;
      } else if (clock != nullptr && IsKeyword(text, "TIME")) {
        // A time without a date is placed on 1899-12-30, day zero of the OLE date format.
        day = DayNumber(1899, 12, 30), ms = clock->time_of_day_ms;
      } else if (!formats.ParseTimestamp(text, &day, &ms)) {
        return TLiteralStatus::kInvalid;
      }
      PutTimestamp(def, record, day, ms);
      return TLiteralStatus::kStored;
    case kTypeBoolean:
      // Has a status of its own, so callers can tell a bad boolean from other invalid text.
      if (!TLiteralFormat::ParseBoolean(text, &flag)) return TLiteralStatus::kNotBoolean;
      PutBoolean(def, record, flag);
      return TLiteralStatus::kStored;
    case kTypeInt16:
    case kTypeUInt16:
    case kTypeInt32:
    case kTypeUInt32:
      return stored(PutInteger(def, text, formats, record));
    case kTypeFloat:
      if (!formats.ParseFloat(text, &real)) return TLiteralStatus::kInvalid;
      PutFloat(def, record, real);
      return TLiteralStatus::kStored;
    case kTypeExtended:
      if (!formats.ParseFloat(text, &real)) return TLiteralStatus::kInvalid;
      PutExtended(def, record, real);
      return TLiteralStatus::kStored;
    case kTypeBcd:
      // The order matters: unscaled has a value only once the parse has succeeded, and a refusal
      // by PutBcd also counts as invalid.
      return stored(formats.ParseBcd(text, def.scale, &unscaled) && PutBcd(def, record, unscaled));
    default:
      return TLiteralStatus::kInvalid;
  }
}

// Must list the same types as CompareValues, which returns 0 for the rest and would make any two
// of their values look equal.
bool IsComparedType(const TFieldDef& def) {
  switch (def.type) {
    case kTypeString:
    case kTypeDate:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeInt16:
    case kTypeUInt16:
    case kTypeInt32:
    case kTypeUInt32:
    case kTypeFloat:
    case kTypeExtended:
    case kTypeBcd:
      return true;
    default:
      return false;
  }
}

// Both pointers address the value bytes themselves. Whether a field is empty is not looked at
// here, so callers have to settle that first.
int CompareValues(const TFieldDef& def, const uint8_t* a, const uint8_t* b,
                  const std::array<uint8_t, 256>& rank) {
  switch (def.type) {
    case kTypeString:
      for (size_t i = 0; i < def.stored_length; ++i) {
        if (a[i] == b[i]) {
          if (a[i] == 0) return 0;
          continue;
        }
        // The end of a string is tested before the ranks, so a prefix sorts first, "ab" before
        // "abc", whatever rank the zero byte has.
        if (a[i] == 0) return -1;
        if (b[i] == 0) return 1;
        return Order(rank[a[i]], rank[b[i]]);
      }
      return 0;
    case kTypeDate:
    case kTypeInt32:
      // The cast restores the sign: the bytes FF FF FF FF count as -1 and sort before 0, whereas
      // the unsigned types below sort them last.
      return Order(static_cast<int32_t>(base::GetLE32(a)), static_cast<int32_t>(base::GetLE32(b)));
    case kTypeTime:
    case kTypeUInt32:
      return Order(base::GetLE32(a), base::GetLE32(b));
    case kTypeInt16:
      return Order(static_cast<int16_t>(base::GetLE16(a)), static_cast<int16_t>(base::GetLE16(b)));
    case kTypeUInt16:
      return Order(base::GetLE16(a), base::GetLE16(b));
    case kTypeTimestamp:
    case kTypeFloat:
      return Order(LoadDouble(a), LoadDouble(b));
    case kTypeExtended:
      return Order(DecodeExtended(a), DecodeExtended(b));
    case kTypeBcd:
      return Order(BcdValue(a), BcdValue(b));
    default:
      return 0;
  }
}

}  // namespace kestrel::engine
