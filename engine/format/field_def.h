// TFieldDef: one field definition of a table as the engine works with it,
// decoded from (and encoded into) the 768-byte definition of the data file.
//
// A field definition on disk (768 bytes, integers little-endian, a short
// string[n] is a length byte and n character bytes, the rest zero):
//
//   OFFSET SIZE MEANING
//        0    2 field number, 1-based, equal to the definition's position
//        2   31 name, short string[30]
//       33   51 description, short string[50]
//       84    1 engine type code (TEngineType)
//       85    1 engine subtype code (TEngineSubtype)
//       86    1 declared size: string, bytes, variable bytes; else 0
//       87    1 scale: BCD decimal places; else 0
//       88    1 stored length: value bytes in the record, not counting the indicator
//       89    1 stored scale, a copy of scale
//       90    2 offset of the null indicator in the record (5 for auto-increment, 0 computed)
//       92    1 required, 1 = a value must be provided
//       93    1 reserved, kept as read
//       94   51 minimum literal, short string[50]; empty = no check
//      145   51 maximum literal, short string[50]
//      196   51 default literal, short string[50]
//      247    1 computed: 1 = takes no room in the stored record
//      248  256 expression of a computed field, short string[255]
//      504    4 run-time slot: zero on disk, cleared on loading
//      508  260 reserved, zero
//
// The whole block of definitions is scrambled as one run with kDataSeeds when
// the table is encrypted (see DecodeFieldDefs / EncodeFieldDefs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::engine {

// Engine type codes as stored at definition offset 84.
enum TEngineType : uint8_t {
  kTypeString = 1,
  kTypeDate = 2,
  kTypeBlob = 3,
  kTypeBoolean = 4,
  kTypeInt16 = 5,
  kTypeInt32 = 6,
  kTypeFloat = 7,
  kTypeBcd = 8,
  kTypeBytes = 9,
  kTypeTime = 10,
  kTypeTimestamp = 11,
  kTypeUInt16 = 12,
  kTypeUInt32 = 13,
  kTypeExtended = 14,
  kTypeVarBytes = 15,
  kTypeCursor = 17,
  kTypeInt64 = 18,
  kTypeAdt = 20,
  kTypeArray = 21,
  kTypeReference = 22,
  kTypeNestedTable = 23,
};

// Engine subtype codes as stored at definition offset 85.
enum TEngineSubtype : uint8_t {
  kSubtypeNone = 0,
  kSubtypeMoney = 21,
  kSubtypeMemo = 22,
  kSubtypeFormattedMemo = 24,
  kSubtypeGraphic = 26,
  kSubtypeTypedBinary = 28,
  kSubtypeAutoInc = 29,
  kSubtypeFixedChar = 31,
  kSubtypeWideString = 32,
};

struct TFieldDef {
  uint16_t number = 0;        // 1-based, equal to the definition's position
  std::string name;           // 1..30 characters
  std::string description;    // up to 50 characters
  uint8_t type = 0;           // TEngineType
  uint8_t subtype = 0;        // TEngineSubtype
  uint8_t size = 0;           // declared size of string, bytes and variable bytes
  uint8_t scale = 0;          // decimal places of BCD
  uint8_t stored_length = 0;  // value bytes in the record, not counting the indicator
  uint8_t stored_scale = 0;
  uint16_t offset = 0;  // the null indicator's position in the record; 5 for auto-increment
  bool required = false;
  uint8_t reserved = 0;  // byte 93, kept so that a restructure can compare it
  std::string minimum;   // literals, empty = none; up to 50 characters each
  std::string maximum;
  std::string default_value;
  bool computed = false;
  std::string expression;  // up to 255 characters

  bool IsBlob() const { return type == kTypeBlob; }
  bool IsAutoIncrement() const { return type == kTypeInt32 && subtype == kSubtypeAutoInc; }
  // Whether the field takes bytes of its own in the stored record.
  bool IsStored() const { return !computed && !IsAutoIncrement(); }
  bool operator==(const TFieldDef&) const = default;
};

inline constexpr size_t kFieldDefSize = 768;
inline constexpr size_t kFieldDefNumber = 0;
inline constexpr size_t kFieldDefName = 2;
inline constexpr size_t kFieldDefDescription = 33;
inline constexpr size_t kFieldDefType = 84;
inline constexpr size_t kFieldDefSubtype = 85;
inline constexpr size_t kFieldDefSizeByte = 86;
inline constexpr size_t kFieldDefScale = 87;
inline constexpr size_t kFieldDefStoredLength = 88;
inline constexpr size_t kFieldDefStoredScale = 89;
inline constexpr size_t kFieldDefOffset = 90;
inline constexpr size_t kFieldDefRequired = 92;
inline constexpr size_t kFieldDefReserved = 93;
inline constexpr size_t kFieldDefMinimum = 94;
inline constexpr size_t kFieldDefMaximum = 145;
inline constexpr size_t kFieldDefDefault = 196;
inline constexpr size_t kFieldDefComputed = 247;
inline constexpr size_t kFieldDefExpression = 248;
inline constexpr size_t kFieldDefRunTimeSlot = 504;
inline constexpr size_t kFieldDefReservedTail = 508;

inline constexpr size_t kFieldNameChars = 30;
inline constexpr size_t kFieldDescriptionChars = 50;
inline constexpr size_t kFieldLiteralChars = 50;
inline constexpr size_t kFieldExpressionChars = 255;

static_assert(kFieldDefName + 1 + kFieldNameChars == kFieldDefDescription);
static_assert(kFieldDefDescription + 1 + kFieldDescriptionChars == kFieldDefType);
static_assert(kFieldDefMinimum + 1 + kFieldLiteralChars == kFieldDefMaximum);
static_assert(kFieldDefMaximum + 1 + kFieldLiteralChars == kFieldDefDefault);
static_assert(kFieldDefDefault + 1 + kFieldLiteralChars == kFieldDefComputed);
static_assert(kFieldDefExpression + 1 + kFieldExpressionChars == kFieldDefRunTimeSlot);
static_assert(kFieldDefRunTimeSlot + 4 == kFieldDefReservedTail);
static_assert(kFieldDefReservedTail + 260 == kFieldDefSize);

// The record header: state (0 live, 1 deleted), own or next-free record
// number, unique id; the first field's indicator follows it.
inline constexpr uint16_t kRecordHeaderSize = 9;
inline constexpr uint16_t kAutoIncrementOffset = 5;
inline constexpr uint32_t kMaxRecordLength = 65535;

// Value bytes a field of `type` with declared `size` takes in the record, or
// -1 for a type code the engine does not know (0, 16, 19, above 23).
int StoredLengthFor(uint8_t type, uint8_t size);

// Encodes one definition into kFieldDefSize bytes (run-time slot zero). Texts
// longer than their room are cut.
void EncodeFieldDef(const TFieldDef& def, uint8_t* bytes);
// Decodes one definition; false when a short string's length byte exceeds its
// room (the bytes are then no definition this engine wrote).
bool DecodeFieldDef(const uint8_t* bytes, TFieldDef* def);

// The block of all definitions, field 1 first, scrambled when `encrypted`.
std::vector<uint8_t> EncodeFieldDefs(const std::vector<TFieldDef>& defs, bool encrypted);
// Decodes `count` definitions from a block of count * kFieldDefSize bytes,
// unscrambling a copy first when `encrypted`; false as for DecodeFieldDef.
bool DecodeFieldDefs(const uint8_t* block, size_t count, bool encrypted, std::vector<TFieldDef>* defs);

// Fills stored length, stored scale and offset of every definition: offsets
// run from 9 in field order, each next one stored length + 1 further;
// auto-increment fields sit at 5 and computed fields at 0, neither taking
// room. Returns the record length (which may exceed kMaxRecordLength; the
// caller refuses that). Requires known type codes.
uint32_t ComputeRecordLayout(std::vector<TFieldDef>& defs);

}  // namespace kestrel::engine
