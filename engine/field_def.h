// TFieldDef: one field definition of a table as the engine works with it,
// decoded from (and encoded into) the 768-byte definition of the data file.
#pragma once

#include <cstdint>
#include <string>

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
  uint16_t number = 0;       // 1-based, equal to the definition's position
  std::string name;          // 1..30 characters
  std::string description;   // up to 50 characters
  uint8_t type = 0;          // TEngineType
  uint8_t subtype = 0;       // TEngineSubtype
  uint8_t size = 0;          // declared size of string, bytes and variable bytes
  uint8_t scale = 0;         // decimal places of BCD
  uint8_t stored_length = 0; // value bytes in the record, not counting the indicator
  uint8_t stored_scale = 0;
  uint16_t offset = 0;       // the null indicator's position in the record; 5 for auto-increment
  bool required = false;
  std::string minimum;       // literals, empty = none; up to 50 characters each
  std::string maximum;
  std::string default_value;
  bool computed = false;
  std::string expression;    // up to 255 characters

  bool IsBlob() const { return type == kTypeBlob; }
  bool IsAutoIncrement() const { return type == kTypeInt32 && subtype == kSubtypeAutoInc; }
};

}  // namespace kestrel::engine
