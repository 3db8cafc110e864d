// TFieldType: the field types of the table interface, with the codes that the
// definition lists take, and their engine type and subtype.
//
//   CODE TYPE             ENGINE TYPE / SUBTYPE   SIZE IN THE DEFINITION LISTS
//      0 unknown          none (type 0)           -
//      1 string           1                       characters, 1..250
//      2 16-bit integer   5                       0
//      3 integer          6 (signed 32-bit)       0
//      4 word             12 (unsigned 16-bit)    0
//      5 boolean          4                       0
//      6 float            7                       0
//      7 currency         7 / 21 money            0
//      8 BCD              8                       decimal places, 0..8
//      9 date             2                       0
//     10 time             10                      0
//     11 date-time        11 (timestamp)          0
//     12 bytes            9                       bytes, 1..250
//     13 variable bytes   15                      bytes, 1..250
//     14 auto-increment   6 / 29                  0
//     15 blob             3                       0
//     16 memo             3 / 22                  0
//     17 graphic          3 / 26                  0
//     18 formatted memo   3 / 24                  0
//     19 OLE              3                       0
//     20 OLE (second)     3                       0
//     21 typed binary     3 / 28                  0
//     22 cursor           17                      0
//     23 fixed char       1 / 31                  characters, 1..250
//     24 wide string      1 / 32                  characters, 1..250
//     25 large integer    18                      0
//     26 ADT              20                      0
//     27 array            21                      0
//     28 reference        22                      0
//     29 dataset          23                      0
//
// The codes are fixed: the editor's lists use 1, 3, 9 and 16, and the others
// keep the order around them. Fixed char and wide string are engine strings
// and take a size as string does.
#pragma once

#include <cstdint>

namespace kestrel::engine {

enum TFieldType : uint8_t {
  kFieldUnknown = 0,
  kFieldString = 1,
  kFieldSmallInt = 2,
  kFieldInteger = 3,
  kFieldWord = 4,
  kFieldBoolean = 5,
  kFieldFloat = 6,
  kFieldCurrency = 7,
  kFieldBcd = 8,
  kFieldDate = 9,
  kFieldTime = 10,
  kFieldDateTime = 11,
  kFieldBytes = 12,
  kFieldVarBytes = 13,
  kFieldAutoInc = 14,
  kFieldBlob = 15,
  kFieldMemo = 16,
  kFieldGraphic = 17,
  kFieldFormattedMemo = 18,
  kFieldOle = 19,
  kFieldOleSecond = 20,
  kFieldTypedBinary = 21,
  kFieldCursor = 22,
  kFieldFixedChar = 23,
  kFieldWideString = 24,
  kFieldLargeInt = 25,
  kFieldAdt = 26,
  kFieldArray = 27,
  kFieldReference = 28,
  kFieldDataSet = 29,
};

inline constexpr uint8_t kLastFieldType = kFieldDataSet;

struct TEngineTypePair {
  uint8_t type = 0;  // TEngineType; 0 for kFieldUnknown and codes above kLastFieldType
  uint8_t subtype = 0;
};

TEngineTypePair EngineTypeOf(TFieldType type);

// The field type of a stored definition's type and subtype; kFieldUnknown
// for a pair no field type maps to (the unsigned 32-bit and extended engine
// types among them). The two OLE kinds are stored as a plain blob and read
// back as kFieldBlob.
TFieldType FieldTypeOf(uint8_t engine_type, uint8_t engine_subtype);

// Whether the size of the definition lists is the declared size (string,
// fixed char, wide string, bytes, variable bytes).
bool HasDeclaredSize(TFieldType type);

// Whether `size` is a valid size of `type` in the definition lists: 1..250
// for the types with a declared size, 0..8 decimal places for BCD, 0 else.
bool IsValidFieldSize(TFieldType type, int size);

}  // namespace kestrel::engine
