#include "engine/format/field_value.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/coding.h"

namespace kestrel::engine {

namespace {

uint8_t* ValueBytes(const TFieldDef& def, uint8_t* record) {
  if (def.IsAutoIncrement()) return record + kAutoIncrementOffset;
  record[def.offset] = 1;
  return record + def.offset + 1;
}

const uint8_t* ValueBytes(const TFieldDef& def, const uint8_t* record) {
  if (def.IsAutoIncrement()) return record + kAutoIncrementOffset;
  return record + def.offset + 1;
}

uint64_t DoubleBits(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double DoubleFromBits(uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Days from 1 March of year 0 (proleptic Gregorian), the usual era arithmetic.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// Computed at compile time, so that DayNumber is right even when called
// while other files' constants are being initialised.
constexpr int64_t kDayOneOffset = DaysFromCivil(1, 1, 1) - 1;

}  // namespace

int32_t DayNumber(int year, int month, int day) {
  return static_cast<int32_t>(DaysFromCivil(year, month, day) - kDayOneOffset);
}

void CivilFromDayNumber(int32_t day_number, int* year, int* month, int* day) {
  const int64_t z = day_number + kDayOneOffset;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(yoe + era * 400 + (m <= 2));
  *month = static_cast<int>(m);
  *day = static_cast<int>(d);
}

bool IsValidDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool EncodeBcd(int64_t unscaled, uint8_t scale, int64_t* stored) {
  if (scale > 9) return false;
  constexpr int64_t kLimit = (std::numeric_limits<int64_t>::max() - 9) / 10;
  if (unscaled > kLimit || unscaled < -kLimit) return false;
  const int64_t magnitude = (unscaled < 0 ? -unscaled : unscaled) * 10 + scale;
  *stored = unscaled < 0 ? -magnitude : magnitude;
  return true;
}

void DecodeBcd(int64_t stored, int64_t* unscaled, uint8_t* scale) {
  // The sign belongs to the whole number; the last digit of the magnitude is the scale.
  const int64_t digit = stored % 10;
  *scale = static_cast<uint8_t>(digit < 0 ? -digit : digit);
  *unscaled = stored / 10;
}

void EncodeExtended(double value, uint8_t* bytes) {
  const uint64_t bits = DoubleBits(value);
  const uint16_t sign = static_cast<uint16_t>((bits >> 63) << 15);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  uint16_t stored_exponent = 0;
  if (exponent == 0x7FF) {
    stored_exponent = 0x7FFF;
    mantissa = (uint64_t{1} << 63) | (fraction == 0 ? 0 : (uint64_t{1} << 62) | (fraction << 11));
  } else if (exponent != 0) {
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
    stored_exponent = static_cast<uint16_t>(exponent - 1023 + 16383);
  } else if (fraction != 0) {
    // A subnormal double is a normal extended value.
    const int shift = std::countl_zero(fraction);
    mantissa = fraction << shift;
    stored_exponent = static_cast<uint16_t>(-1011 - shift + 16383);
  }
  base::PutLE64(bytes, mantissa);
  base::PutLE16(bytes + 8, static_cast<uint16_t>(sign | stored_exponent));
}

double DecodeExtended(const uint8_t* bytes) {
  const uint64_t mantissa = base::GetLE64(bytes);
  const uint16_t top = base::GetLE16(bytes + 8);
  const bool negative = (top & 0x8000) != 0;
  const int exponent = top & 0x7FFF;
  double magnitude;
  if (exponent == 0x7FFF) {
    magnitude = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
  } else {
    magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
}

bool IsNull(const TFieldDef& def, const uint8_t* record) {
  if (def.IsAutoIncrement()) return false;
  return record[def.offset] == 0;
}

void SetNull(const TFieldDef& def, uint8_t* record) {
  if (def.IsAutoIncrement()) return;
  std::memset(record + def.offset, 0, def.stored_length + 1u);
}

void PutString(const TFieldDef& def, uint8_t* record, std::string_view text) {
  assert(def.type == kTypeString && def.stored_length == def.size + 1);
  uint8_t* p = ValueBytes(def, record);
  std::memset(p, 0, def.stored_length);
  // A zero byte inside the text ends it, as it would on reading.
  const size_t length = std::min({text.size(), size_t{def.size}, text.find('\0')});
  // An empty view may carry no data pointer at all.
  if (length > 0) std::memcpy(p, text.data(), length);
}

std::string GetString(const TFieldDef& def, const uint8_t* record) {
  const uint8_t* p = ValueBytes(def, record);
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p, 0, def.stored_length));
  const size_t length = end ? static_cast<size_t>(end - p) : def.stored_length;
  return std::string(reinterpret_cast<const char*>(p), length);
}

void PutDate(const TFieldDef& def, uint8_t* record, int32_t day_number) {
  base::PutLE32(ValueBytes(def, record), static_cast<uint32_t>(day_number));
}
int32_t GetDate(const TFieldDef& def, const uint8_t* record) {
  return static_cast<int32_t>(base::GetLE32(ValueBytes(def, record)));
}

void PutBlobOffset(const TFieldDef& def, uint8_t* record, int32_t offset_or_marker) {
  base::PutLE32(ValueBytes(def, record), static_cast<uint32_t>(offset_or_marker));
}
int32_t GetBlobOffset(const TFieldDef& def, const uint8_t* record) {
  return static_cast<int32_t>(base::GetLE32(ValueBytes(def, record)));
}

void PutBoolean(const TFieldDef& def, uint8_t* record, bool value) {
  base::PutLE16(ValueBytes(def, record), value ? 1 : 0);
}
bool GetBoolean(const TFieldDef& def, const uint8_t* record) {
  return base::GetLE16(ValueBytes(def, record)) != 0;
}

void PutInt16(const TFieldDef& def, uint8_t* record, int16_t value) {
  base::PutLE16(ValueBytes(def, record), static_cast<uint16_t>(value));
}
int16_t GetInt16(const TFieldDef& def, const uint8_t* record) {
  return static_cast<int16_t>(base::GetLE16(ValueBytes(def, record)));
}

void PutUInt16(const TFieldDef& def, uint8_t* record, uint16_t value) {
  base::PutLE16(ValueBytes(def, record), value);
}
uint16_t GetUInt16(const TFieldDef& def, const uint8_t* record) {
  return base::GetLE16(ValueBytes(def, record));
}

void PutInt32(const TFieldDef& def, uint8_t* record, int32_t value) {
  base::PutLE32(ValueBytes(def, record), static_cast<uint32_t>(value));
}
int32_t GetInt32(const TFieldDef& def, const uint8_t* record) {
  return static_cast<int32_t>(base::GetLE32(ValueBytes(def, record)));
}

void PutUInt32(const TFieldDef& def, uint8_t* record, uint32_t value) {
  base::PutLE32(ValueBytes(def, record), value);
}
uint32_t GetUInt32(const TFieldDef& def, const uint8_t* record) {
  return base::GetLE32(ValueBytes(def, record));
}

void PutFloat(const TFieldDef& def, uint8_t* record, double value) {
  base::PutLE64(ValueBytes(def, record), DoubleBits(value));
}
double GetFloat(const TFieldDef& def, const uint8_t* record) {
  return DoubleFromBits(base::GetLE64(ValueBytes(def, record)));
}

bool PutBcd(const TFieldDef& def, uint8_t* record, int64_t unscaled) {
  int64_t stored;
  if (!EncodeBcd(unscaled, def.scale, &stored)) return false;
  base::PutLE64(ValueBytes(def, record), static_cast<uint64_t>(stored));
  return true;
}
int64_t GetBcd(const TFieldDef& def, const uint8_t* record, uint8_t* scale) {
  int64_t unscaled;
  DecodeBcd(static_cast<int64_t>(base::GetLE64(ValueBytes(def, record))), &unscaled, scale);
  return unscaled;
}

void PutTime(const TFieldDef& def, uint8_t* record, uint32_t milliseconds) {
  base::PutLE32(ValueBytes(def, record), milliseconds);
}
uint32_t GetTime(const TFieldDef& def, const uint8_t* record) {
  return base::GetLE32(ValueBytes(def, record));
}

void PutTimestamp(const TFieldDef& def, uint8_t* record, int32_t day_number, uint32_t milliseconds) {
  const double value = static_cast<double>(day_number) * kMillisecondsPerDay + milliseconds;
  base::PutLE64(ValueBytes(def, record), DoubleBits(value));
}
double GetTimestamp(const TFieldDef& def, const uint8_t* record) {
  return DoubleFromBits(base::GetLE64(ValueBytes(def, record)));
}

void PutExtended(const TFieldDef& def, uint8_t* record, double value) {
  EncodeExtended(value, ValueBytes(def, record));
}
double GetExtended(const TFieldDef& def, const uint8_t* record) {
  return DecodeExtended(ValueBytes(def, record));
}

void PutRaw(const TFieldDef& def, uint8_t* record, std::string_view bytes) {
  uint8_t* p = ValueBytes(def, record);
  std::memset(p, 0, def.stored_length);
  std::memcpy(p, bytes.data(), std::min(bytes.size(), size_t{def.stored_length}));
}
std::string GetRaw(const TFieldDef& def, const uint8_t* record) {
  return std::string(reinterpret_cast<const char*>(ValueBytes(def, record)), def.stored_length);
}

}  // namespace kestrel::engine
