/*
 * Checks how the definition lists accept, refuse and keep entries, for both the create and the
 * restructure kind. Refusals run through ExpectAdd, which expects either a list grown by one or an
 * EDatabaseError with the given text and an unchanged count. The tables of cases build a new
 * seeded list for each case, so one outcome cannot influence the next. The last test keeps one
 * list throughout, which works because refused entries leave nothing behind.
 */
#include "engine/types/table_defs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/errors/database_error.h"

namespace kestrel::engine {
namespace {

// Runs `add` and expects `message` (empty: accepted); a refused entry
// leaves the list as it was.
template <typename TList>
void ExpectAdd(const char* name, TList& list, const std::function<void()>& add, const std::string& message) {
  const size_t before = list.Count();
  try {
    add();
    // Reached when `add` did not raise, so a case that expects a refusal fails here on its
    // non-empty message.
    EXPECT_EQ(message, "") << name;
    EXPECT_EQ(list.Count(), before + 1) << name;
  } catch (const EDatabaseError& e) {
    // The text is compared whole, so the quoted name must be trimmed but keep the caller's letter
    // case: " Topic " is reported as 'Topic', "tOPIC" as 'tOPIC'.
    EXPECT_EQ(e.what(), message) << name;
    EXPECT_EQ(list.Count(), before) << name;
  }
}

// One text fills the default, minimum, maximum and description alike. Cases that break two rules
// at once, such as an empty name with size 0, pin the order of the checks: name, duplicate, size.
TEST(TableDefsTest, RestructureFieldDefsAddChecks) {
  struct TCase {
    const char* name;
    const char* field;
    TFieldType type;
    int size;
    std::string text;
    const char* message;
  };
  const std::string fifty(50, 'x');
  const TCase cases[] = {
      {"string 250", "Caption", kFieldString, 250, "", ""},
      {"string 1", "Caption", kFieldString, 1, "", ""},
      {"string 0", "Caption", kFieldString, 0, "", "Invalid field size"},
      {"string 251", "Caption", kFieldString, 251, "", "Invalid field size"},
      {"fixed char needs a size", "Caption", kFieldFixedChar, 0, "", "Invalid field size"},
      {"wide string 250", "Caption", kFieldWideString, 250, "", ""},
      {"bytes 250", "Raw", kFieldBytes, 250, "", ""},
      {"bytes 0", "Raw", kFieldBytes, 0, "", "Invalid field size"},
      {"variable bytes 251", "Raw", kFieldVarBytes, 251, "", "Invalid field size"},
      {"BCD 0", "Amount", kFieldBcd, 0, "", ""},
      {"BCD 8", "Amount", kFieldBcd, 8, "", ""},
      {"BCD 9", "Amount", kFieldBcd, 9, "", "Invalid field size"},
      {"BCD -1", "Amount", kFieldBcd, -1, "", "Invalid field size"},
      {"integer 0", "Count", kFieldInteger, 0, "", ""},
      {"integer 4", "Count", kFieldInteger, 4, "", "Invalid field size"},
      {"memo 1", "Text", kFieldMemo, 1, "", "Invalid field size"},
      {"empty name", "", kFieldInteger, 0, "", "Field name missing"},
      {"blank name", "   ", kFieldInteger, 0, "", "Field name missing"},
      {"duplicate", "Topic", kFieldInteger, 0, "", "Duplicate field name 'Topic'"},
      {"duplicate in other case", "tOPIC", kFieldInteger, 0, "", "Duplicate field name 'tOPIC'"},
      {"duplicate with blanks", " Topic ", kFieldInteger, 0, "", "Duplicate field name 'Topic'"},
      {"name checked before size", "", kFieldString, 0, "", "Field name missing"},
      {"duplicate checked before size", "Topic", kFieldString, 0, "", "Duplicate field name 'Topic'"},
      {"texts of 50 characters", "Note", kFieldString, 10, fifty, ""},
      {"text of 51 characters", "Note", kFieldString, 10, fifty + "x", "Text too long for field 'Note'"},
  };
  for (const TCase& c : cases) {
    TRestructureFieldDefs list;
    // Gives the duplicate cases an entry to collide with.
    list.Add("Topic", kFieldString, 250, false, "", "", "", "", 3);
    ExpectAdd(
        c.name, list, [&] { list.Add(c.field, c.type, c.size, true, c.text, c.text, c.text, c.text, 7); },
        c.message);
  }
}

TEST(TableDefsTest, RestructureFieldDefsKeepWhatWasAdded) {
  TRestructureFieldDefs list;
  list.Add(" Amount ", kFieldBcd, 2, true, "1.50", "0", "99.99", "price", 4);
  list.Add("New", kFieldDate, 0, false, "", "", "", "", 0);
  ASSERT_EQ(list.Count(), 2u);
  // Refers into the list's vector, so it must not be used after the Clear further down.
  const TRestructureFieldDef& amount = list[0];
  EXPECT_EQ(amount.name, "Amount");
  EXPECT_EQ(amount.type, kFieldBcd);
  EXPECT_EQ(amount.size, 2);
  EXPECT_TRUE(amount.required);
  EXPECT_EQ(amount.default_value, "1.50");
  EXPECT_EQ(amount.minimum, "0");
  EXPECT_EQ(amount.maximum, "99.99");
  EXPECT_EQ(amount.description, "price");
  EXPECT_EQ(amount.field_number, 4);
  EXPECT_EQ(list.IndexOf("NEW"), 1);
  EXPECT_EQ(list.IndexOf("Old"), -1);
  list.Clear();
  EXPECT_TRUE(list.Empty());
  // Needs no expectation: a duplicate error raised here would leave the test body and fail the
  // test.
  list.Add("Amount", kFieldInteger, 0, false, "", "", "", "", 1);  // the name is free again
}

TEST(TableDefsTest, IndexDefsAddChecks) {
  struct TCase {
    const char* name;
    const char* index;
    int compression;
    const char* message;
  };
  const TCase cases[] = {
      {"new name", "ByTopic", 3, ""},
      {"compression 0", "ByTopic", 0, ""},
      {"duplicate", "ParentTopic", 3, "Duplicate index name 'ParentTopic'"},
      {"duplicate in other case", "PARENTTOPIC", 0, "Duplicate index name 'PARENTTOPIC'"},
      {"second primary name", "", 3, "Duplicate index name ''"},
      {"compression 4", "ByTopic", 4, "Invalid index compression for index 'ByTopic'"},
      {"compression -1", "ByTopic", -1, "Invalid index compression for index 'ByTopic'"},
  };
  for (const TCase& c : cases) {
    TRestructureIndexDefs list;
    // The empty name of the primary index counts as taken like another name, which is why the case
    // with a second empty name ends as a duplicate.
    list.Add("", "ID", kIndexPrimary | kIndexUnique, 3);
    list.Add("ParentTopic", "Parent;Sequence", kIndexCaseInsensitive, 3);
    ExpectAdd(
        c.name, list, [&] { list.Add(c.index, "Topic", 0, c.compression); }, c.message);
  }
  TIndexDefs create;
  create.Add("", "ID", kIndexPrimary | kIndexUnique);
  // The single blank is trimmed to an empty name and so collides with the primary index.
  ExpectAdd(
      "create list duplicate", create, [&] { create.Add(" ", "Topic", 0); }, "Duplicate index name ''");
}

TEST(TableDefsTest, FieldDefsCheckAsTheRestructureList) {
  TFieldDefs list;
  list.Add("ID", kFieldInteger, 0, false);
  ExpectAdd(
      "duplicate", list, [&] { list.Add("id", kFieldInteger, 0, false); }, "Duplicate field name 'id'");
  // Held in eight bits, 300 would become 300 - 256 = 44, a valid string size; the check has to see
  // the full int.
  ExpectAdd(
      "size cut into its byte", list, [&] { list.Add("Topic", kFieldString, 300, false); },
      "Invalid field size");
  ExpectAdd(
      "missing", list, [&] { list.Add("", kFieldString, 10, false); }, "Field name missing");
}

}  // namespace
}  // namespace kestrel::engine
