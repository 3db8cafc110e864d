#include "engine/format/field_def_check.h"

#include <gtest/gtest.h>

#include "engine/testing/topic_table_fixture.h"

namespace kestrel::engine {
namespace {

using testing::Field;
using testing::TopicFields;

struct TCheckCase {
  const char* name;
  void (*change)(std::vector<TFieldDef>&);
  int code;
};

TEST(FieldDefCheckTest, RefusesBadDefinitionsAndChangesNothing) {
  const TCheckCase cases[] = {
      {"valid topic fields", [](std::vector<TFieldDef>&) {}, 0},
      {"blank name", [](std::vector<TFieldDef>& d) { d[0].name = "   "; }, 10038},
      {"31 characters", [](std::vector<TFieldDef>& d) { d[0].name = std::string(31, 'A'); }, 10038},
      {"starts with a digit", [](std::vector<TFieldDef>& d) { d[0].name = "1st"; }, 10038},
      {"duplicate in another case", [](std::vector<TFieldDef>& d) { d[1].name = "id"; }, 10038},
      {"duplicate field number", [](std::vector<TFieldDef>& d) { d[1].number = 1; }, 10000},
      {"type 0", [](std::vector<TFieldDef>& d) { d[0].type = 0; }, 10000},
      {"string size 251", [](std::vector<TFieldDef>& d) { d[2].size = 251; }, 10000},
      {"bytes size 0", [](std::vector<TFieldDef>& d) { d.push_back(Field(11, "Raw", kTypeBytes)); }, 10000},
      {"int default 1.5", [](std::vector<TFieldDef>& d) { d[3].default_value = "1.5"; }, 10006},
      {"int16 maximum beyond range",
       [](std::vector<TFieldDef>& d) {
         d.push_back(Field(11, "Small", kTypeInt16)), d[10].maximum = "40000";
       },
       10006},
      {"date minimum 2/30/2020", [](std::vector<TFieldDef>& d) { d[9].minimum = "2/30/2020"; }, 10006},
      {"boolean default YES",
       [](std::vector<TFieldDef>& d) {
         d.push_back(Field(11, "Flag", kTypeBoolean)), d[10].default_value = "YES";
       },
       10006},
      {"BCD with too many decimals",
       [](std::vector<TFieldDef>& d) {
         d.push_back(Field(11, "Amount", kTypeBcd)), d[10].scale = 2, d[10].default_value = "1.234";
       },
       10006},
      {"1025 fields",
       [](std::vector<TFieldDef>& d) {
         d.clear();
         for (int i = 0; i < 1025; ++i) d.push_back(Field(0, ("F" + std::to_string(i)).c_str(), kTypeInt32));
       },
       9492},
      {"33 blob fields",
       [](std::vector<TFieldDef>& d) {
         for (int i = 0; i < 29; ++i) d.push_back(Field(0, ("M" + std::to_string(i)).c_str(), kTypeBlob));
       },
       9498},
      {"record length 65536",
       [](std::vector<TFieldDef>& d) {
         // 9 + 10 fields of 306 bytes so far; 260 strings of 251 + 1 bytes pass 65535.
         for (int i = 0; i < 260; ++i)
           d.push_back(Field(0, ("S" + std::to_string(i)).c_str(), kTypeString, 0, 250));
       },
       9477},
  };
  for (const TCheckCase& c : cases) {
    std::vector<TFieldDef> defs = TopicFields();
    c.change(defs);
    const std::vector<TFieldDef> before = defs;
    const TFieldCheckResult result = CheckFieldDefs(defs, 512, TLiteralFormat::Fixed());
    EXPECT_EQ(result.code, c.code) << c.name;
    if (result.code != 0) {
      EXPECT_TRUE(defs == before) << c.name << ": refused definitions stay as given";
    }
  }
}

TEST(FieldDefCheckTest, KeywordsAndLiteralsOfTheFixedFormats) {
  struct TLiteralCase {
    uint8_t type;
    const char* text;
    bool valid;
  };
  const TLiteralCase cases[] = {
      {kTypeDate, "date", true},
      {kTypeDate, "NOW", false},
      {kTypeDate, "12/31/1999", true},
      {kTypeDate, "31/12/1999", false},
      {kTypeTime, "TIME", true},
      {kTypeTime, "1:30 PM", true},
      {kTypeTime, "13:30:15", true},
      {kTypeTime, "13:30 PM", false},
      {kTypeTimestamp, "Now", true},
      {kTypeTimestamp, "DATE", true},
      {kTypeTimestamp, "1/2/2003 4:05", true},
      {kTypeBoolean, "true", true},
      {kTypeBoolean, "False", true},
      {kTypeBoolean, "1", false},
      {kTypeFloat, "-1.5e3", true},
      {kTypeFloat, "1,5", false},
      {kTypeUInt16, "-1", false},
      {kTypeString, "anything", true},
      {kTypeBytes, "anything", true},
      {kTypeBlob, "x", false},
  };
  for (const TLiteralCase& c : cases) {
    TFieldDef def = Field(1, "F", c.type);
    EXPECT_EQ(TLiteralFormat::Fixed().IsValidLiteral(def, c.text), c.valid) << int(c.type) << " " << c.text;
  }
}

TEST(FieldDefCheckTest, ClearsScaleAndSizeWhereTheyHaveNoMeaning) {
  std::vector<TFieldDef> defs = {Field(1, " Amount ", kTypeBcd, 0, 7), Field(2, "Count", kTypeInt32, 0, 9),
                                 Field(3, "Raw", kTypeBytes, 0, 5)};
  defs[0].scale = 2;
  defs[1].scale = 3;
  defs[2].scale = 1;
  const TFieldCheckResult result = CheckFieldDefs(defs, 0, TLiteralFormat::Fixed());
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(defs[0].name, "Amount");
  EXPECT_EQ(defs[0].scale, 2);
  EXPECT_EQ(defs[0].size, 0);
  EXPECT_EQ(defs[1].scale, 0);
  EXPECT_EQ(defs[1].size, 0);
  EXPECT_EQ(defs[2].scale, 0);
  EXPECT_EQ(defs[2].size, 5);
  EXPECT_EQ(result.record_length, 9u + 9 + 5 + 6);
  EXPECT_EQ(CheckFieldDefs(defs, 63, TLiteralFormat::Fixed()).code, 9498);
}

}  // namespace
}  // namespace kestrel::engine
