// The value encodings of the engine types in a record buffer.
//
// A stored field is one indicator byte at the definition's offset (1 = value
// present, 0 = null) followed by stored-length value bytes; integers are
// little-endian. An auto-increment field has no indicator: its 4 bytes are
// the record's unique id at offset 5 and it is never null.
//
//   TYPE            VALUE BYTES
//   string          characters, zero-terminated, zero-padded (size + 1)
//   date            int32 day number, 1 January of year 1 = day 1
//   blob            uint32 offset of the first block, 0 = empty; in memory a
//                   negative value is the marker of an open blob
//   boolean         uint16 0 or 1
//   int16/int32     signed; uint16/uint32 unsigned
//   float           IEEE double
//   BCD             int64 whose digits are the value at the field's scale
//                   followed by one scale digit: 12.34 at scale 2 = 12342
//   bytes           raw, size bytes
//   time            uint32 milliseconds since midnight
//   timestamp       IEEE double: day number * 86400000 + milliseconds
//   extended        80-bit IEEE extended: 64-bit mantissa with explicit
//                   integer bit, then 15-bit exponent (bias 16383) and sign
//   15 and above    raw, size bytes (0 for all but variable bytes)
//
// The functions require a definition whose offset and stored length lie in
// the buffer: the data file checks that at open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/format/field_def.h"

namespace kestrel::engine {

// Calendar helpers of the date encoding (proleptic Gregorian calendar).
int32_t DayNumber(int year, int month, int day);
void CivilFromDayNumber(int32_t day_number, int* year, int* month, int* day);
bool IsValidDate(int year, int month, int day);
inline constexpr uint32_t kMillisecondsPerDay = 86400000;

// BCD: the stored int64 of `unscaled` (the value times 10^scale) at `scale`
// (0..9); false when it does not fit.
bool EncodeBcd(int64_t unscaled, uint8_t scale, int64_t* stored);
// The scale digit of a stored BCD and its value times 10^scale.
void DecodeBcd(int64_t stored, int64_t* unscaled, uint8_t* scale);

// 80-bit extended <-> double; values outside double's range become infinite.
void EncodeExtended(double value, uint8_t* bytes);
double DecodeExtended(const uint8_t* bytes);

bool IsNull(const TFieldDef& def, const uint8_t* record);
// Zeroes indicator and value bytes; an auto-increment field is left alone.
void SetNull(const TFieldDef& def, uint8_t* record);

// Each Put sets the indicator to 1 and writes the value bytes; each Get reads
// the value bytes whatever the indicator says.
void PutString(const TFieldDef& def, uint8_t* record, std::string_view text);  // cut to size
std::string GetString(const TFieldDef& def, const uint8_t* record);
void PutDate(const TFieldDef& def, uint8_t* record, int32_t day_number);
int32_t GetDate(const TFieldDef& def, const uint8_t* record);
void PutBlobOffset(const TFieldDef& def, uint8_t* record, int32_t offset_or_marker);
int32_t GetBlobOffset(const TFieldDef& def, const uint8_t* record);
void PutBoolean(const TFieldDef& def, uint8_t* record, bool value);
bool GetBoolean(const TFieldDef& def, const uint8_t* record);
void PutInt16(const TFieldDef& def, uint8_t* record, int16_t value);
int16_t GetInt16(const TFieldDef& def, const uint8_t* record);
void PutUInt16(const TFieldDef& def, uint8_t* record, uint16_t value);
uint16_t GetUInt16(const TFieldDef& def, const uint8_t* record);
// Also the auto-increment field (offset 5, no indicator).
void PutInt32(const TFieldDef& def, uint8_t* record, int32_t value);
int32_t GetInt32(const TFieldDef& def, const uint8_t* record);
void PutUInt32(const TFieldDef& def, uint8_t* record, uint32_t value);
uint32_t GetUInt32(const TFieldDef& def, const uint8_t* record);
void PutFloat(const TFieldDef& def, uint8_t* record, double value);
double GetFloat(const TFieldDef& def, const uint8_t* record);
// The value times 10^scale of the field; false (nothing written) when it does not fit.
bool PutBcd(const TFieldDef& def, uint8_t* record, int64_t unscaled);
// The value times 10^scale, with the scale digit as stored.
int64_t GetBcd(const TFieldDef& def, const uint8_t* record, uint8_t* scale);
void PutTime(const TFieldDef& def, uint8_t* record, uint32_t milliseconds);
uint32_t GetTime(const TFieldDef& def, const uint8_t* record);
void PutTimestamp(const TFieldDef& def, uint8_t* record, int32_t day_number, uint32_t milliseconds);
double GetTimestamp(const TFieldDef& def, const uint8_t* record);
void PutExtended(const TFieldDef& def, uint8_t* record, double value);
double GetExtended(const TFieldDef& def, const uint8_t* record);
// Bytes, variable bytes and the other types: copied, cut or zero-padded to the stored length.
void PutRaw(const TFieldDef& def, uint8_t* record, std::string_view bytes);
std::string GetRaw(const TFieldDef& def, const uint8_t* record);

}  // namespace kestrel::engine
