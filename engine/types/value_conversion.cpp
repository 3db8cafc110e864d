/*
 * Converts one stored field value from an old field definition to a new one. ConvertValue copies
 * the old bytes into a TSource, picks a converter by the target type and lets it write into a
 * zero-filled TScratch, whose bytes become the result. Equal types go to SameType; other pairs
 * must be listed in ListedTargets, and several converters rely on that list to know which source
 * types can reach them. Converters return false when a value has no form in the new field.
 */
#include "engine/types/value_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/format/field_value.h"
#include "engine/format/literal_text.h"
#include "engine/types/value.h"

namespace kestrel::engine {

namespace {

// Indexed by a BCD scale, so a scale has to be checked against 9 before it is used here.
constexpr int64_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int32_t kLastDayNumber = 3652059;  // 31 December 9999
constexpr double kTwoTo63 = 9223372036854775808.0;

// The shift is defined for types below 32 only; ConvertValue tests the target type before it calls
// this.
uint32_t Bit(uint8_t type) { return uint32_t{1} << type; }

// The new types each old type converts to, besides its own (see the header).
uint32_t ListedTargets(uint8_t from) {
  const uint32_t integers = Bit(kTypeInt16) | Bit(kTypeInt32) | Bit(kTypeUInt16);
  const uint32_t common = Bit(kTypeString) | Bit(kTypeBytes);
  switch (from) {
    case kTypeString:
      return Bit(kTypeDate) | Bit(kTypeTime) | Bit(kTypeTimestamp) | Bit(kTypeBoolean) | integers |
             Bit(kTypeFloat) | Bit(kTypeBcd) | Bit(kTypeBytes);
    case kTypeDate:
    case kTypeTime:
      return common | Bit(kTypeTimestamp);
    case kTypeTimestamp:
      return common | Bit(kTypeDate) | Bit(kTypeTime);
    case kTypeBoolean:
      return common | integers | Bit(kTypeBcd);
    case kTypeInt16:
    case kTypeUInt16:
      return common | Bit(kTypeBoolean) | integers | Bit(kTypeFloat) | Bit(kTypeBcd);
    case kTypeInt32:
    case kTypeFloat:
      return common | integers | Bit(kTypeFloat) | Bit(kTypeBcd);
    case kTypeBcd:
      return common | integers | Bit(kTypeFloat);
    default:
      return 0;
  }
}

// One field's value in a record of its own: the indicator at 0, the value
// bytes after it, so that the field_value functions read and write it.
struct TScratch {
  // The definition is copied so that its offset can be set to 0 without touching the caller's; the
  // extra byte holds the indicator, and the value starts at 1.
  explicit TScratch(const TFieldDef& field) : def(field), record(field.stored_length + size_t{1}, 0) {
    def.offset = 0;
    if (def.IsAutoIncrement()) def.subtype = kSubtypeNone;  // an ordinary int32 here
  }
  TFieldDef def;
  std::vector<uint8_t> record;
};

// The lead byte gives the length of a character, 1 to 4 bytes, and the bytes after it must have
// the form 10xxxxxx. A character that runs past the end makes the text invalid; an empty text is
// valid.
bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The first `size` bytes of `text`, but a UTF-8 text with characters beyond
// ASCII is cut before a character that would not fit whole.
std::string CutText(std::string_view text, size_t size) {
  if (text.size() <= size) return std::string(text);
  size_t end = size;
  // text[end] is the first byte dropped, and it exists because the text is longer than `size`.
  // While it is a continuation byte the cut moves back: for the bytes 61 C3 A9 and size 2, A9
  // moves the end to 1, leaving "a". Other encodings are cut at exactly `size` bytes.
  if (IsValidUtf8(text)) {
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return std::string(text.substr(0, end));
}

bool RoundToInteger(double value, int64_t* result) {
  // The negated range also refuses NaN, and the upper bound is exclusive because 2^63 itself does
  // not fit.
  if (!(value >= -kTwoTo63 && value < kTwoTo63)) return false;
  *result = std::llround(value);
  return true;
}

// unscaled / 10^scale rounded to the nearest, halves away from zero.
int64_t RoundBcd(int64_t unscaled, uint8_t scale) {
  const int64_t divisor = kPowersOfTen[scale];
  const int64_t quotient = unscaled / divisor;
  const int64_t remainder = unscaled % divisor;
  if (remainder * 2 >= divisor) return quotient + 1;
  if (remainder * 2 <= -divisor) return quotient - 1;
  return quotient;
}

// A value of an old field, decoded and checked once.
class TSource {
 public:
  // `value` points at the value bytes without an indicator and must supply stored_length of them.
  // The indicator is set to 1 here, ahead of the copied bytes.
  TSource(const TFieldDef& from, const uint8_t* value) : scratch_(from) {
    scratch_.record[0] = 1;
    std::memcpy(scratch_.record.data() + 1, value, from.stored_length);
  }

  uint8_t Type() const { return scratch_.def.type; }
  const TFieldDef& Def() const { return scratch_.def; }
  const uint8_t* Record() const { return scratch_.record.data(); }

  // The decoders below return false for stored values outside their valid range, so a damaged or
  // unset value is reported as not converted instead of being formatted.
  bool Date(int32_t* day) const {
    *day = GetDate(Def(), Record());
    return *day >= 1 && *day <= kLastDayNumber;
  }
  bool Time(uint32_t* ms) const {
    *ms = GetTime(Def(), Record());
    return *ms < kMillisecondsPerDay;
  }
  bool Timestamp(int32_t* day, uint32_t* ms) const {
    const double value = GetTimestamp(Def(), Record());
    // The stored number counts milliseconds, with whole days as multiples of kMillisecondsPerDay.
    // The range test refuses NaN and keeps llround defined. The day is tested again afterwards,
    // because values below one day give day 0 and rounding can carry the last day over its end.
    if (!(value >= 0 && value < (kLastDayNumber + 1.0) * kMillisecondsPerDay)) return false;
    const int64_t total = std::llround(value);
    *day = static_cast<int32_t>(total / kMillisecondsPerDay);
    *ms = static_cast<uint32_t>(total % kMillisecondsPerDay);
    return *day >= 1 && *day <= kLastDayNumber;
  }
  bool Float(double* value) const {
    *value = GetFloat(Def(), Record());
    return std::isfinite(*value);
  }
  int64_t Bcd(uint8_t* scale) const { return GetBcd(Def(), Record(), scale); }

  // The whole number of an integer, boolean, float or BCD value, or of a text.
  bool Integer(const TLiteralFormat& formats, int64_t* value) const {
    double real;
    uint8_t scale;
    switch (Type()) {
      case kTypeBoolean:
        // The comma makes the function return true whatever was assigned; returning the assignment
        // itself would report the value 0 as a failure.
        return *value = GetBoolean(Def(), Record()) ? 1 : 0, true;
      case kTypeInt16:
        return *value = GetInt16(Def(), Record()), true;
      case kTypeUInt16:
        return *value = GetUInt16(Def(), Record()), true;
      case kTypeInt32:
        return *value = GetInt32(Def(), Record()), true;
      case kTypeFloat:
        return Float(&real) && RoundToInteger(real, value);
      case kTypeBcd: {
        const int64_t unscaled = Bcd(&scale);
        // The scale comes from the stored value, so it is tested before RoundBcd uses it as an
        // index.
        return scale <= 9 && (*value = RoundBcd(unscaled, scale), true);
      }
      case kTypeString:
        return formats.ParseInteger(GetString(Def(), Record()), value);
      default:
        return false;
    }
  }

  // The text a string field receives.
  bool Text(const TLiteralFormat& formats, std::string* text) const {
    int32_t day;
    uint32_t ms;
    double real;
    uint8_t scale;
    switch (Type()) {
      case kTypeDate:
        return Date(&day) && (*text = FormatDate(formats, day), true);
      case kTypeTime:
        return Time(&ms) && (*text = FormatTime(formats, ms), true);
      case kTypeTimestamp:
        return Timestamp(&day, &ms) && (*text = FormatTimestamp(formats, day, ms), true);
      case kTypeBoolean:
        return *text = GetBoolean(Def(), Record()) ? "True" : "False", true;
      case kTypeFloat:
        return Float(&real) && (*text = FormatFloat(formats, real), true);
      case kTypeBcd: {
        const int64_t unscaled = Bcd(&scale);
        return scale <= 9 && (*text = FormatBcd(formats, unscaled, scale), true);
      }
      // The integer types end here and are written in decimal.
      default: {
        int64_t value;
        return Integer(formats, &value) && (*text = std::to_string(value), true);
      }
    }
  }

 private:
  TScratch scratch_;
};

bool ToString(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  std::string text;
  if (source.Type() == kTypeString) {
    PutString(out.def, out.record.data(), CutText(GetString(source.Def(), source.Record()), out.def.size));
    return true;
  }
  if (!source.Text(formats, &text)) return false;
  // A number or date cut short would read as another value: keep the cut
  // text, but report the value as lost.
  PutString(out.def, out.record.data(), CutText(text, out.def.size));
  // False still leaves the cut text in `out`: 12345 into a field of size 3 stores "123" and is
  // reported as lost, and ConvertValue returns those bytes as well.
  return text.size() <= out.def.size;
}

// Conversions among the integer types wrap to the low 16 bits when the target is narrower or of
// other sign, while floats, BCD values and texts must lie within the target's range.
bool ToInteger16Or32(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  int64_t value;
  if (!source.Integer(formats, &value)) return false;
  uint8_t* record = out.record.data();
  const uint8_t from = source.Type();
  switch (out.def.type) {
    case kTypeInt16:
      // Keeps the bit pattern: the unsigned 40000 becomes 40000 - 65536 = -25536, whereas the text
      // "40000" is refused by the range test below.
      if (from == kTypeInt32 || from == kTypeUInt16) {
        PutInt16(out.def, record, static_cast<int16_t>(static_cast<uint16_t>(value)));
        return true;
      }
      if (value < INT16_MIN || value > INT16_MAX) return false;
      PutInt16(out.def, record, static_cast<int16_t>(value));
      return true;
    case kTypeUInt16:
      // An int16 of -1 becomes 65535, and an int32 of 70000 becomes 70000 - 65536 = 4464.
      if (from == kTypeInt32 || from == kTypeInt16) {
        PutUInt16(out.def, record, static_cast<uint16_t>(value));
        return true;
      }
      if (value < 0 || value > UINT16_MAX) return false;
      PutUInt16(out.def, record, static_cast<uint16_t>(value));
      return true;
    default:
      // The smaller integers and booleans always pass; the test matters for floats, BCD values and
      // texts.
      if (value < INT32_MIN || value > INT32_MAX) return false;
      PutInt32(out.def, record, static_cast<int32_t>(value));
      return true;
  }
}

bool ToFloat(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  double value;
  uint8_t scale;
  if (source.Type() == kTypeString) {
    if (!formats.ParseFloat(GetString(source.Def(), source.Record()), &value)) return false;
  } else if (source.Type() == kTypeBcd) {
    const int64_t unscaled = source.Bcd(&scale);
    if (scale > 9) return false;
    value = static_cast<double>(unscaled) / static_cast<double>(kPowersOfTen[scale]);
  } else {
    int64_t integer;
    // The sources left by ListedTargets are integers of at most 32 bits, which a double holds
    // exactly.
    if (!source.Integer(formats, &integer)) return false;
    value = static_cast<double>(integer);
  }
  PutFloat(out.def, out.record.data(), value);
  return true;
}

// Brings every source to a whole number of units of the target's scale, so 1.5 at scale 2 becomes
// 150, and then leaves it to PutBcd to say whether that number can be stored.
bool ToBcd(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  const uint8_t scale = out.def.scale;
  if (scale > 9) return false;
  int64_t unscaled;
  if (source.Type() == kTypeString) {
    if (!formats.ParseBcd(GetString(source.Def(), source.Record()), scale, &unscaled)) return false;
  } else if (source.Type() == kTypeFloat) {
    double value;
    // The scaled product is rounded, not the value: 1.25 at scale 1 becomes 12.5 and then 13,
    // meaning 1.3. A product too large for 64 bits is refused by RoundToInteger.
    if (!source.Float(&value) ||
        !RoundToInteger(value * static_cast<double>(kPowersOfTen[scale]), &unscaled)) {
      return false;
    }
  } else if (source.Type() == kTypeBcd) {
    uint8_t old_scale;
    const int64_t old_unscaled = source.Bcd(&old_scale);
    if (old_scale > 9) return false;
    if (old_scale > scale) {
      // Only the dropped digits are rounded away: 12345 at scale 3 going to scale 1 is divided by
      // 100 and gives 123, so 12.345 becomes 12.3.
      unscaled = RoundBcd(old_unscaled, static_cast<uint8_t>(old_scale - scale));
    } else if (__builtin_mul_overflow(old_unscaled, kPowersOfTen[scale - old_scale], &unscaled)) {
      // Widening the scale multiplies the digits, and a product beyond 64 bits has no form in the
      // new field.
      return false;
    }
  } else {
    int64_t integer;
    // Every integer of these types times 10^9 fits 64 bits.
    if (!source.Integer(formats, &integer)) return false;
    // The largest magnitude is 2^31 times 10^9, about 2.1e18, against a limit of about 9.2e18.
    unscaled = integer * kPowersOfTen[scale];
  }
  return PutBcd(out.def, out.record.data(), unscaled);
}

// A source that is not text has to be a timestamp, which ListedTargets ensures; the half that the
// target does not hold is dropped.
bool ToDateOrTime(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  int32_t day;
  uint32_t ms;
  uint8_t* record = out.record.data();
  const bool to_date = out.def.type == kTypeDate;
  if (source.Type() == kTypeString) {
    const std::string text = GetString(source.Def(), source.Record());
    if (to_date ? !formats.ParseDate(text, &day) : !formats.ParseTime(text, &ms)) return false;
  } else if (!source.Timestamp(&day, &ms)) {
    return false;
  }
  // After a text only one of `day` and `ms` has been set, so the choice here must match the parser
  // chosen above.
  to_date ? PutDate(out.def, record, day) : PutTime(out.def, record, ms);
  return true;
}

bool ToTimestamp(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  // These defaults supply the half a source lacks: a date alone gets midnight, and a time alone
  // gets 30 December 1899, as in TValue::ToDateTime.
  int32_t day = kDateTimeZeroDay;
  uint32_t ms = 0;
  bool ok = false;
  switch (source.Type()) {
    case kTypeString:
      ok = formats.ParseTimestamp(GetString(source.Def(), source.Record()), &day, &ms);
      break;
    case kTypeDate:
      ok = source.Date(&day);
      break;
    // Only a time can arrive here, since the list admits texts, dates and times to a timestamp.
    default:
      ok = source.Time(&ms);
      break;
  }
  if (ok) PutTimestamp(out.def, out.record.data(), day, ms);
  return ok;
}

bool ToBoolean(const TSource& source, const TLiteralFormat& formats, TScratch& out) {
  bool value;
  if (source.Type() == kTypeString) {
    if (!TLiteralFormat::ParseBoolean(GetString(source.Def(), source.Record()), &value)) return false;
  } else {
    int64_t integer;
    if (!source.Integer(formats, &integer)) return false;
    // Any number but zero counts as true, negative ones included.
    value = integer != 0;
  }
  PutBoolean(out.def, out.record.data(), value);
  return true;
}

// Fields of equal type may still differ in size or scale, so strings are cut and BCD values
// rescaled; other types keep their stored bytes.
bool SameType(const TSource& source, TScratch& out) {
  if (out.def.type == kTypeString) {
    PutString(out.def, out.record.data(), CutText(GetString(source.Def(), source.Record()), out.def.size));
    // A cut text counts as converted here, unlike in ToString, where the shortened text of a
    // number or date would read as another value.
    return true;
  }
  // The format only fills the parameter, because ToBcd does not use it when the source is BCD.
  if (out.def.type == kTypeBcd && source.Def().scale != out.def.scale)
    return ToBcd(source, TLiteralFormat::Fixed(), out);
  PutRaw(out.def, out.record.data(), GetRaw(source.Def(), source.Record()));
  return true;
}

}  // namespace

// The result holds the new field's stored_length bytes even when nothing was converted, so the
// caller must look at `converted` to tell a real value from leftover zeros or a cut text.
// `from_value` must supply from.stored_length bytes.
TConversion ConvertValue(const TFieldDef& from, const uint8_t* from_value, const TFieldDef& to,
                         const TLiteralFormat& formats) {
  TConversion result;
  TScratch out(to);
  // With a blob on either side nothing is converted and the bytes stay zero.
  if (!from.IsBlob() && !to.IsBlob()) {
    const TSource source(from, from_value);
    if (from.type == to.type) {
      result.converted = SameType(source, out);
    } else if (to.type < 32 && (ListedTargets(from.type) & Bit(to.type)) != 0) {
      switch (to.type) {
        case kTypeString:
          result.converted = ToString(source, formats, out);
          break;
        case kTypeInt16:
        case kTypeInt32:
        case kTypeUInt16:
          result.converted = ToInteger16Or32(source, formats, out);
          break;
        case kTypeFloat:
          result.converted = ToFloat(source, formats, out);
          break;
        case kTypeBcd:
          result.converted = ToBcd(source, formats, out);
          break;
        case kTypeDate:
        case kTypeTime:
          result.converted = ToDateOrTime(source, formats, out);
          break;
        case kTypeTimestamp:
          result.converted = ToTimestamp(source, formats, out);
          break;
        case kTypeBoolean:
          result.converted = ToBoolean(source, formats, out);
          break;
        default:  // bytes
          // A bytes field takes the stored form of the old value as it is, not its text.
          PutRaw(out.def, out.record.data(), GetRaw(source.Def(), source.Record()));
          result.converted = true;
          break;
      }
    }
  }
  // Skips the indicator byte, so the result has the same layout as `from_value`.
  result.bytes.assign(out.record.begin() + 1, out.record.end());
  return result;
}

}  // namespace kestrel::engine
