/*
 * Converts between TValue and the bytes of a field in a record buffer. Reading tests for null
 * first and then picks the getter by the field's type; storing runs the other way, converting and
 * range-checking the value before it calls the matching Put function. The text variants are thin
 * layers over these two. Strings take an extra step, since their stored bytes carry no mark of
 * their encoding: StoredText and ApiText both rely on ReadsAsUtf8, and must keep agreeing on it.
 */
#include "engine/field_access.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "base/text_encoding.h"
#include "engine/data/data_file.h"
#include "engine/errors/database_error.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {

namespace {

// Whether `text` is valid UTF-8 and holds a byte of 0x80 or more: only then
// is a stored string read as UTF-8.
bool ReadsAsUtf8(std::string_view text) {
  bool high = false;
  for (size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const size_t length = base::Utf8SequenceAt(text, i, &code);
    if (length == 0) return false;
    // A sequence longer than one byte consists of bytes of 0x80 or more. Pure ASCII and empty text
    // therefore give false, which does no harm, as ASCII reads the same either way.
    high = high || length > 1;
    i += length;
  }
  return high;
}

// UTF-8 cut to at most `max_bytes` at a character boundary.
std::string CutUtf8(std::string_view utf8, size_t max_bytes) {
  size_t end = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t code = 0;
    size_t length = base::Utf8SequenceAt(utf8, i, &code);
    // A malformed byte counts as a character of one byte, so the loop still advances.
    if (length == 0) length = 1;
    // Stops before a character that would cross the limit: "aé" takes three bytes, so a limit of 2
    // leaves "a".
    if (i + length > max_bytes) break;
    i += length;
    end = i;
  }
  return std::string(utf8.substr(0, end));
}

[[noreturn]] void FailConversion(std::string_view pattern, const TDataFile& file, const TValue& value,
                                 std::string_view field_name) {
  throw EDatabaseError(FormatMessage(pattern, {value.ToText(file.LiteralFormats()), field_name}));
}

// Checks the range before the caller narrows the result, so 40000 is accepted for an unsigned
// 16-bit field but throws for a signed one.
int64_t IntegerOf(const TDataFile& file, const TValue& value, std::string_view field_name, int64_t low,
                  int64_t high) {
  int64_t number = 0;
  if (!value.ToInteger(&number) || number < low || number > high) {
    FailConversion(kMsgInvalidInteger, file, value, field_name);
  }
  return number;
}

double DateTimeOf(const TDataFile& file, const TValue& value, std::string_view field_name) {
  double date_time = 0;
  if (!value.ToDateTime(file.LiteralFormats(), &date_time))
    FailConversion(kMsgInvalidDate, file, value, field_name);
  return date_time;
}

void SplitOrFail(const TDataFile& file, const TValue& value, std::string_view field_name, int32_t* day,
                 uint32_t* milliseconds) {
  // Two failures end in the same message: a value that is no date-time, and a date-time that
  // cannot be split into day and milliseconds.
  if (!SplitDateTime(DateTimeOf(file, value, field_name), day, milliseconds)) {
    FailConversion(kMsgInvalidDate, file, value, field_name);
  }
}

}  // namespace

std::string StoredText(std::string_view utf8, size_t max_bytes) {
  std::string ansi;
  bool fits = true;
  for (size_t i = 0; i < utf8.size() && fits;) {
    char32_t code = 0;
    const size_t length = base::Utf8SequenceAt(utf8, i, &code);
    // A malformed sequence has no Windows-1252 byte either, so it too sends the text to the UTF-8
    // branch.
    const std::optional<uint8_t> byte = length == 0 ? std::nullopt : base::UnicodeToCp1252(code);
    if (!byte) {
      fits = false;
    } else {
      ansi += static_cast<char>(*byte);
      i += length;
    }
  }
  if (fits) {
    // One byte is one character here, so a plain cut splits nothing. It comes before the test
    // below because the bytes actually stored decide how the text is read back.
    ansi.resize(std::min(ansi.size(), max_bytes));
    // A Windows-1252 form that would read back as UTF-8 ("Ã©" is the UTF-8
    // of "é") is stored as UTF-8, so that every text reads back as written.
    if (!ReadsAsUtf8(ansi)) return ansi;
  }
  return CutUtf8(utf8, max_bytes);
}

std::string ApiText(std::string_view stored) {
  // "café" stored as 63 61 66 E9 is not valid UTF-8, since E9 lacks its following bytes, so it is
  // read as Windows-1252 and comes out with a two-byte é.
  if (ReadsAsUtf8(stored)) return std::string(stored);
  std::string out;
  out.reserve(stored.size());
  for (char c : stored) base::AppendUtf8(out, base::Cp1252ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

TValue ReadFieldValue(const TDataFile& file, const TFieldDef& def, const uint8_t* record) {
  // Computed fields read as null whatever the record holds, and an auto-increment field skips the
  // null test, so its number is always returned.
  if (def.computed || (!def.IsAutoIncrement() && IsNull(def, record))) return TValue();
  switch (def.type) {
    case kTypeString:
      return TValue::Text(ApiText(GetString(def, record)));
    case kTypeDate:
      // Stored days and date-times count from different origins; a stored day equal to
      // kDateTimeZeroDay reads as 0.
      return TValue::DateTime(static_cast<double>(GetDate(def, record)) - kDateTimeZeroDay);
    case kTypeBoolean:
      return TValue::Integer(GetBoolean(def, record) ? 1 : 0);
    case kTypeInt16:
      return TValue::Integer(GetInt16(def, record));
    case kTypeInt32:
      return TValue::Integer(GetInt32(def, record));
    case kTypeUInt16:
      return TValue::Integer(GetUInt16(def, record));
    case kTypeUInt32:
      return TValue::Integer(GetUInt32(def, record));
    case kTypeFloat:
      return TValue::Float(GetFloat(def, record));
    case kTypeBcd: {
      uint8_t scale = 0;
      // The stored number is whole and the scale places the decimal point: 1234 with scale 2 reads
      // as 12.34.
      const int64_t unscaled = GetBcd(def, record, &scale);
      return TValue::Float(static_cast<double>(unscaled) / std::pow(10.0, scale));
    }
    case kTypeTime:
      // The divisor is a double, so the result is a fraction of a day: noon reads as 0.5. An
      // integer division would lose it.
      return TValue::DateTime(GetTime(def, record) / double{kMillisecondsPerDay});
    case kTypeTimestamp:
      return TValue::DateTime(GetTimestamp(def, record) / double{kMillisecondsPerDay} - kDateTimeZeroDay);
    case kTypeExtended:
      return TValue::Float(GetExtended(def, record));
    default:
      (void)file;
      return TValue::Text(GetRaw(def, record));
  }
}

void StoreFieldValue(const TDataFile& file, const TFieldDef& def, uint8_t* record, const TValue& value,
                     std::string_view field_name) {
  // A store into a computed field is dropped without an error, matching the null that reading
  // gives.
  if (def.computed) return;
  if (value.IsNull()) {
    SetNull(def, record);
    return;
  }
  const TLiteralFormat& formats = file.LiteralFormats();
  switch (def.type) {
    case kTypeString: {
      // The limit is in bytes, not characters: a size of 10 holds ten Windows-1252 characters but
      // only five Cyrillic letters, which take two bytes each in UTF-8.
      const std::string stored = StoredText(value.ToText(formats), def.size);
      file.SetField(def, record, reinterpret_cast<const uint8_t*>(stored.c_str()));
      return;
    }
    case kTypeDate: {
      int32_t day = 0;
      uint32_t milliseconds = 0;
      SplitOrFail(file, value, field_name, &day, &milliseconds);
      // The time of day is split off and dropped, so a date field keeps the day alone.
      PutDate(def, record, day);
      return;
    }
    case kTypeBoolean: {
      bool flag = false;
      int64_t number = 0;
      // Text is tried as a boolean word first and then as a number. Any number but 0 stores true,
      // so 7 reads back as 1.
      if (value.Kind() == TValue::TKind::kText &&
          TLiteralFormat::ParseBoolean(value.ToText(formats), &flag)) {
        PutBoolean(def, record, flag);
      } else if (value.ToInteger(&number)) {
        PutBoolean(def, record, number != 0);
      } else {
        FailConversion(kMsgInvalidInteger, file, value, field_name);
      }
      return;
    }
    case kTypeInt16:
      PutInt16(def, record, static_cast<int16_t>(IntegerOf(file, value, field_name, INT16_MIN, INT16_MAX)));
      return;
    case kTypeInt32:
      PutInt32(def, record, static_cast<int32_t>(IntegerOf(file, value, field_name, INT32_MIN, INT32_MAX)));
      return;
    case kTypeUInt16:
      PutUInt16(def, record, static_cast<uint16_t>(IntegerOf(file, value, field_name, 0, UINT16_MAX)));
      return;
    case kTypeUInt32:
      PutUInt32(def, record, static_cast<uint32_t>(IntegerOf(file, value, field_name, 0, UINT32_MAX)));
      return;
    case kTypeFloat:
    case kTypeBcd:
    case kTypeExtended: {
      double number = 0;
      // Infinity and NaN are refused along with text that is no number.
      if (!value.ToFloat(formats, &number) || !std::isfinite(number)) {
        FailConversion(kMsgInvalidFloat, file, value, field_name);
      }
      // The BCD branch shifts the number by the definition's scale and rounds it to a whole one:
      // 1.5 with scale 2 is stored as 150. If PutBcd refuses it, the error is the one for an
      // invalid number.
      if (def.type == kTypeFloat) {
        PutFloat(def, record, number);
      } else if (def.type == kTypeExtended) {
        PutExtended(def, record, number);
      } else if (!PutBcd(def, record, std::llround(number * std::pow(10.0, def.scale)))) {
        FailConversion(kMsgInvalidFloat, file, value, field_name);
      }
      return;
    }
    case kTypeTime: {
      int32_t day = 0;
      uint32_t milliseconds = 0;
      SplitOrFail(file, value, field_name, &day, &milliseconds);
      // The opposite of a date field: the day is dropped and the milliseconds are kept.
      PutTime(def, record, milliseconds);
      return;
    }
    case kTypeTimestamp: {
      int32_t day = 0;
      uint32_t milliseconds = 0;
      SplitOrFail(file, value, field_name, &day, &milliseconds);
      PutTimestamp(def, record, day, milliseconds);
      return;
    }
    default:
      PutRaw(def, record, value.ToText(formats));
      return;
  }
}

std::string FieldText(const TDataFile& file, const TFieldDef& def, const uint8_t* record) {
  return ReadFieldValue(file, def, record).ToText(file.LiteralFormats());
}

void StoreFieldText(const TDataFile& file, const TFieldDef& def, uint8_t* record, std::string_view text,
                    std::string_view field_name) {
  // For these three types an empty text is a value in its own right and goes on to
  // StoreFieldValue; for the others it means null, as there would be nothing to parse.
  const bool keeps_text = def.type == kTypeString || def.type == kTypeBytes || def.type == kTypeVarBytes;
  if (text.empty() && !keeps_text) {
    SetNull(def, record);
    return;
  }
  StoreFieldValue(file, def, record, TValue::Text(std::string(text)), field_name);
}

}  // namespace kestrel::engine
