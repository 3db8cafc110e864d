#include "engine/types/definition_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/errors/database_error.h"
#include "engine/format/field_def_check.h"

namespace kestrel::engine {
namespace {

TEST(DefinitionBuilderTest, FieldDefinitionsFromTheRestructureList) {
  TRestructureFieldDefs list;
  list.Add("Name", kFieldFixedChar, 20, true, "none", "", "", "who", 3);
  list.Add("Amount", kFieldBcd, 2, false, "1.50", "0", "99.99", "", 1);
  list.Add("Raw", kFieldVarBytes, 16, false, "", "", "", "", 9);
  list.Add("Stamp", kFieldDateTime, 0, false, "NOW", "", "", "", 2);
  list.Add("Number", kFieldAutoInc, 0, false, "", "", "", "", 0);
  const std::vector<TFieldDef> defs = BuildFieldDefs(list);
  ASSERT_EQ(defs.size(), 5u);

  TFieldDef name;
  name.number = 3;
  name.name = "Name";
  name.type = kTypeString;
  name.subtype = kSubtypeFixedChar;
  name.size = 20;
  name.required = true;
  name.default_value = "none";
  name.description = "who";
  EXPECT_EQ(defs[0], name);

  TFieldDef amount;
  amount.number = 1;
  amount.name = "Amount";
  amount.type = kTypeBcd;
  amount.scale = 2;  // BCD's size is its decimal places
  amount.default_value = "1.50";
  amount.minimum = "0";
  amount.maximum = "99.99";
  EXPECT_EQ(defs[1], amount);

  EXPECT_EQ(defs[2].size, 16);
  EXPECT_EQ(defs[2].number, 9);
  EXPECT_EQ(defs[3].type, kTypeTimestamp);
  EXPECT_EQ(defs[3].size, 0);
  EXPECT_TRUE(defs[4].IsAutoIncrement());

  // The built definitions pass the create checks, which lay them out.
  std::vector<TFieldDef> checked = defs;
  EXPECT_EQ(CheckFieldDefs(checked, 512, TLiteralFormat::Fixed()).code, 0);
}

TEST(DefinitionBuilderTest, CreateListNumbersFieldsByPosition) {
  TFieldDefs list;
  list.Add("A", kFieldBytes, 4, true);
  list.Add("B", kFieldCurrency, 0, false);
  const std::vector<TFieldDef> defs = BuildFieldDefs(list);
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].number, 1);
  EXPECT_EQ(defs[0].size, 4);
  EXPECT_TRUE(defs[0].required);
  EXPECT_EQ(defs[1].number, 2);
  EXPECT_EQ(defs[1].type, kTypeFloat);
  EXPECT_EQ(defs[1].subtype, kSubtypeMoney);
}

std::vector<TFieldDef> Fields() {
  TRestructureFieldDefs list;
  // Numbers as a restructure carries them: the old fields' numbers.
  list.Add("Alpha", kFieldString, 10, false, "", "", "", "", 7);
  list.Add("Beta", kFieldInteger, 0, false, "", "", "", "", 2);
  list.Add("Gamma", kFieldDate, 0, false, "", "", "", "", 5);
  return BuildFieldDefs(list);
}

TEST(DefinitionBuilderTest, IndexFlagsFromOptions) {
  struct TCase {
    const char* name;
    bool first;
    uint8_t options;
    bool descending, case_insensitive, unique;
  };
  const TCase cases[] = {
      {"primary without bits is unique", true, 0, false, false, true},
      {"primary descending", true, kIndexPrimary | kIndexDescending, true, false, true},
      {"secondary plain", false, 0, false, false, false},
      {"secondary unique", false, kIndexUnique, false, false, true},
      {"secondary marked primary", false, kIndexPrimary, false, false, true},
      {"secondary case-insensitive", false, kIndexCaseInsensitive, false, true, false},
      {"secondary all bits", false, 15, true, true, true},
  };
  for (const TCase& c : cases) {
    TRestructureIndexDefs list;
    if (!c.first) list.Add("", "Beta", kIndexPrimary, 0);
    list.Add(c.first ? "" : "Second", "Alpha", c.options, 2);
    const std::vector<TIndexSlot> slots = BuildIndexSlots(list, Fields());
    const TIndexSlot& slot = slots.back();
    EXPECT_EQ(slot.descending, c.descending) << c.name;
    EXPECT_EQ(slot.case_insensitive, c.case_insensitive) << c.name;
    EXPECT_EQ(slot.unique, c.unique) << c.name;
    EXPECT_EQ(slot.compression, 2) << c.name;
    for (uint8_t d : slot.field_descending) EXPECT_EQ(d, c.descending ? 1 : 0) << c.name;
    EXPECT_EQ(slot.key_length, 0) << c.name << ": left to the index file";
  }
}

TEST(DefinitionBuilderTest, KeyFieldsByNameGiveTheirFieldNumbers) {
  struct TCase {
    const char* fields;
    std::vector<uint16_t> numbers;
  };
  const TCase cases[] = {
      {"Gamma;Alpha", {5, 7}},
      {"gamma ; ALPHA;", {5, 7}},
      {"", {}},
      {"Beta;Beta", {2, 2}},
  };
  for (const TCase& c : cases) {
    TRestructureIndexDefs list;
    list.Add("", c.fields, 0, 0);
    const TIndexSlot slot = BuildIndexSlots(list, Fields()).front();
    ASSERT_EQ(slot.field_count, c.numbers.size()) << c.fields;
    for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(slot.field_numbers[i], c.numbers[i]) << c.fields;
  }

  // Seventeen names: the 17th is not looked at, so its being no field does not matter.
  std::string many;
  for (int i = 0; i < 16; ++i) many += "Alpha;";
  TIndexDefs create;
  create.Add("", many + "Nothing", 0);
  const TIndexSlot slot = BuildIndexSlots(create, Fields()).front();
  EXPECT_EQ(slot.field_count, 16);
  EXPECT_EQ(slot.compression, 0);
}

TEST(DefinitionBuilderTest, UnknownKeyFieldIsNamed) {
  TRestructureIndexDefs restructure;
  restructure.Add("", "Alpha", 0, 3);
  restructure.Add("ByDelta", "Beta; Delta", 0, 3);
  try {
    BuildIndexSlots(restructure, Fields());
    FAIL() << "a key field that is no field was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'Delta' not found");
  }
  TIndexDefs create;
  create.Add("", "Epsilon", 0);
  EXPECT_THROW(BuildIndexSlots(create, Fields()), EDatabaseError);
}

}  // namespace
}  // namespace kestrel::engine
