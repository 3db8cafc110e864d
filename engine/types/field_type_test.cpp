#include "engine/types/field_type.h"

#include <gtest/gtest.h>

#include "engine/format/field_def.h"

namespace kestrel::engine {
namespace {

TEST(FieldTypeTest, CodesOfTheEditorsKinds) {
  EXPECT_EQ(kFieldString, 1);
  EXPECT_EQ(kFieldInteger, 3);
  EXPECT_EQ(kFieldDate, 9);
  EXPECT_EQ(kFieldMemo, 16);
}

TEST(FieldTypeTest, EngineTypesAndBack) {
  struct TCase {
    TFieldType type;
    uint8_t engine_type;
    uint8_t subtype;
    TFieldType back;
  };
  const TCase cases[] = {
      {kFieldString, kTypeString, 0, kFieldString},
      {kFieldFixedChar, kTypeString, kSubtypeFixedChar, kFieldFixedChar},
      {kFieldWideString, kTypeString, kSubtypeWideString, kFieldWideString},
      {kFieldSmallInt, kTypeInt16, 0, kFieldSmallInt},
      {kFieldInteger, kTypeInt32, 0, kFieldInteger},
      {kFieldWord, kTypeUInt16, 0, kFieldWord},
      {kFieldBoolean, kTypeBoolean, 0, kFieldBoolean},
      {kFieldFloat, kTypeFloat, 0, kFieldFloat},
      {kFieldCurrency, kTypeFloat, kSubtypeMoney, kFieldCurrency},
      {kFieldBcd, kTypeBcd, 0, kFieldBcd},
      {kFieldDate, kTypeDate, 0, kFieldDate},
      {kFieldTime, kTypeTime, 0, kFieldTime},
      {kFieldDateTime, kTypeTimestamp, 0, kFieldDateTime},
      {kFieldBytes, kTypeBytes, 0, kFieldBytes},
      {kFieldVarBytes, kTypeVarBytes, 0, kFieldVarBytes},
      {kFieldAutoInc, kTypeInt32, kSubtypeAutoInc, kFieldAutoInc},
      {kFieldBlob, kTypeBlob, 0, kFieldBlob},
      {kFieldMemo, kTypeBlob, kSubtypeMemo, kFieldMemo},
      {kFieldGraphic, kTypeBlob, kSubtypeGraphic, kFieldGraphic},
      {kFieldFormattedMemo, kTypeBlob, kSubtypeFormattedMemo, kFieldFormattedMemo},
      {kFieldOle, kTypeBlob, 0, kFieldBlob},
      {kFieldOleSecond, kTypeBlob, 0, kFieldBlob},
      {kFieldTypedBinary, kTypeBlob, kSubtypeTypedBinary, kFieldTypedBinary},
      {kFieldCursor, kTypeCursor, 0, kFieldCursor},
      {kFieldLargeInt, kTypeInt64, 0, kFieldLargeInt},
      {kFieldAdt, kTypeAdt, 0, kFieldAdt},
      {kFieldArray, kTypeArray, 0, kFieldArray},
      {kFieldReference, kTypeReference, 0, kFieldReference},
      {kFieldDataSet, kTypeNestedTable, 0, kFieldDataSet},
  };
  for (const TCase& c : cases) {
    const TEngineTypePair pair = EngineTypeOf(c.type);
    EXPECT_EQ(pair.type, c.engine_type) << int{c.type};
    EXPECT_EQ(pair.subtype, c.subtype) << int{c.type};
    EXPECT_EQ(FieldTypeOf(c.engine_type, c.subtype), c.back) << int{c.type};
  }
}

TEST(FieldTypeTest, UnmappedCodesAreUnknown) {
  EXPECT_EQ(EngineTypeOf(kFieldUnknown).type, 0);
  EXPECT_EQ(EngineTypeOf(static_cast<TFieldType>(30)).type, 0);
  EXPECT_EQ(FieldTypeOf(kTypeUInt32, 0), kFieldUnknown);
  EXPECT_EQ(FieldTypeOf(kTypeExtended, 0), kFieldUnknown);
  EXPECT_EQ(FieldTypeOf(kTypeString, kSubtypeMemo), kFieldUnknown);
  EXPECT_EQ(FieldTypeOf(0, 0), kFieldUnknown);
  EXPECT_EQ(FieldTypeOf(16, 0), kFieldUnknown);
}

}  // namespace
}  // namespace kestrel::engine
