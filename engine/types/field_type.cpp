#include "engine/types/field_type.h"

#include <array>

#include "engine/format/field_def.h"
#include "engine/format/field_def_check.h"

namespace kestrel::engine {

namespace {

constexpr std::array<TEngineTypePair, kLastFieldType + 1> kEngineTypes = {{
    {0, 0},                              // unknown
    {kTypeString, kSubtypeNone},         // string
    {kTypeInt16, kSubtypeNone},          // 16-bit integer
    {kTypeInt32, kSubtypeNone},          // integer
    {kTypeUInt16, kSubtypeNone},         // word
    {kTypeBoolean, kSubtypeNone},        // boolean
    {kTypeFloat, kSubtypeNone},          // float
    {kTypeFloat, kSubtypeMoney},         // currency
    {kTypeBcd, kSubtypeNone},            // BCD
    {kTypeDate, kSubtypeNone},           // date
    {kTypeTime, kSubtypeNone},           // time
    {kTypeTimestamp, kSubtypeNone},      // date-time
    {kTypeBytes, kSubtypeNone},          // bytes
    {kTypeVarBytes, kSubtypeNone},       // variable bytes
    {kTypeInt32, kSubtypeAutoInc},       // auto-increment
    {kTypeBlob, kSubtypeNone},           // blob
    {kTypeBlob, kSubtypeMemo},           // memo
    {kTypeBlob, kSubtypeGraphic},        // graphic
    {kTypeBlob, kSubtypeFormattedMemo},  // formatted memo
    {kTypeBlob, kSubtypeNone},           // OLE
    {kTypeBlob, kSubtypeNone},           // OLE (second)
    {kTypeBlob, kSubtypeTypedBinary},    // typed binary
    {kTypeCursor, kSubtypeNone},         // cursor
    {kTypeString, kSubtypeFixedChar},    // fixed char
    {kTypeString, kSubtypeWideString},   // wide string
    {kTypeInt64, kSubtypeNone},          // large integer
    {kTypeAdt, kSubtypeNone},            // ADT
    {kTypeArray, kSubtypeNone},          // array
    {kTypeReference, kSubtypeNone},      // reference
    {kTypeNestedTable, kSubtypeNone},    // dataset
}};

constexpr uint8_t kMaxBcdScale = 8;

}  // namespace

TEngineTypePair EngineTypeOf(TFieldType type) {
  return type <= kLastFieldType ? kEngineTypes[type] : TEngineTypePair{};
}

TFieldType FieldTypeOf(uint8_t engine_type, uint8_t engine_subtype) {
  if (engine_type == 0) return kFieldUnknown;
  // The first field type of a pair wins, so a plain blob reads as blob, not OLE.
  for (uint8_t code = 1; code <= kLastFieldType; ++code) {
    if (kEngineTypes[code].type == engine_type && kEngineTypes[code].subtype == engine_subtype) {
      return static_cast<TFieldType>(code);
    }
  }
  return kFieldUnknown;
}

bool HasDeclaredSize(TFieldType type) {
  return type == kFieldString || type == kFieldFixedChar || type == kFieldWideString || type == kFieldBytes ||
         type == kFieldVarBytes;
}

bool IsValidFieldSize(TFieldType type, int size) {
  if (HasDeclaredSize(type)) return size >= 1 && size <= kMaxDeclaredSize;
  if (type == kFieldBcd) return size >= 0 && size <= kMaxBcdScale;
  return size == 0;
}

}  // namespace kestrel::engine
