/*
 * Holds the schema lists against a separately written fixture of the topic table and against fixed
 * numbers for offsets, key lengths and names. Creation and restructure lists go through the same
 * engine builders, and both results are compared with the same expectations, so a change made to
 * only one of them fails here. The remaining tests cover the main window's field order and the
 * dated table names.
 */
#include "schema/topic_schema.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/format/field_def_check.h"
#include "engine/format/key_builder.h"
#include "engine/testing/topic_table_fixture.h"
#include "engine/types/definition_builder.h"

namespace kestrel::schema {
namespace {

using engine::TFieldDef;
using engine::TIndexSlot;

// Stored definitions of both lists, through the checks that creation runs.
std::vector<TFieldDef> Checked(std::vector<TFieldDef> defs) {
  // The list comes in as a copy and is returned after the check, so callers compare the
  // definitions as they stand after it.
  const engine::TFieldCheckResult result = engine::CheckFieldDefs(defs, 512, engine::TLiteralFormat::Fixed());
  EXPECT_EQ(result.code, 0);
  // The ten offsets tested below account for this length: the first field starts at 9, nine fields
  // take 5 bytes each and Topic takes 252, and 9 + 45 + 252 = 306.
  EXPECT_EQ(result.record_length, 306u);
  // The four memo fields: Content, Notes, Example and Code.
  EXPECT_EQ(result.blob_field_count, 4);
  return defs;
}

TEST(TopicSchemaTest, FieldDefinitionsAreThoseOfTheTopicTable) {
  engine::TFieldDefs create;
  FillFieldDefs(create);
  engine::TRestructureFieldDefs restructure;
  FillRestructureFieldDefs(restructure);
  const std::vector<TFieldDef> expected = testing::TopicFields();
  const std::vector<TFieldDef> from_create = Checked(engine::BuildFieldDefs(create));
  const std::vector<TFieldDef> from_restructure = Checked(engine::BuildFieldDefs(restructure));
  // Stops the test on a size mismatch, since the loops below index from_create by the expected
  // size.
  ASSERT_EQ(from_create.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(from_create[i], expected[i]) << expected[i].name;
    EXPECT_EQ(from_restructure[i], expected[i]) << expected[i].name;
  }
  // Topic is the one wide step, from 19 to 271; its neighbours lie 5 bytes apart.
  const uint16_t offsets[] = {9, 14, 19, 271, 276, 281, 286, 291, 296, 301};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(from_create[i].offset, offsets[i]) << expected[i].name;
}

TEST(TopicSchemaTest, IndexSlotsWithTheirKeyLengths) {
  const std::vector<TFieldDef> fields = testing::TopicFields();
  engine::TIndexDefs create;
  FillIndexDefs(create);
  engine::TRestructureIndexDefs restructure;
  FillRestructureIndexDefs(restructure);
  const std::vector<TIndexSlot> created = engine::BuildIndexSlots(create, fields);
  const std::vector<TIndexSlot> restructured = engine::BuildIndexSlots(restructure, fields);
  ASSERT_EQ(created.size(), 2u);
  ASSERT_EQ(restructured.size(), 2u);

  struct TExpected {
    const char* name;
    bool unique, case_insensitive;
    std::vector<uint16_t> numbers;
    uint16_t key_length;
  };
  // The field numbers follow the creation order: 1 is ID, and 2 and 6 are Parent and Sequence, the
  // two parts of the ParentTopic key.
  const TExpected expected[] = {{"", true, false, {1}, 5}, {"ParentTopic", false, true, {2, 6}, 14}};
  for (int slot_number = 0; slot_number < 2; ++slot_number) {
    const TExpected& e = expected[slot_number];
    // Both lists must give the same slot and the same key length; compression is compared after
    // this loop because there they differ.
    for (const TIndexSlot& slot : {created[slot_number], restructured[slot_number]}) {
      EXPECT_EQ(slot.name, e.name);
      EXPECT_EQ(slot.unique, e.unique) << e.name;
      EXPECT_EQ(slot.case_insensitive, e.case_insensitive) << e.name;
      EXPECT_FALSE(slot.descending) << e.name;
      ASSERT_EQ(slot.field_count, e.numbers.size()) << e.name;
      for (size_t k = 0; k < e.numbers.size(); ++k) EXPECT_EQ(slot.field_numbers[k], e.numbers[k]) << e.name;
      engine::TKeyLayout layout;
      ASSERT_EQ(engine::MakeKeyLayout(slot, slot_number, fields, false, &layout).code, 0) << e.name;
      EXPECT_EQ(layout.key_length, e.key_length) << e.name;
    }
    EXPECT_EQ(created[slot_number].compression, 0) << e.name;
    EXPECT_EQ(restructured[slot_number].compression, 3) << e.name;
    // Only the compression tells the two apart, which makes the restructure an index rebuild.
    TIndexSlot recompressed = created[slot_number];
    recompressed.compression = 3;
    EXPECT_EQ(recompressed, restructured[slot_number]) << e.name;
  }
}

TEST(TopicSchemaTest, MainWindowOrderHoldsEveryFieldOnce) {
  const auto& order = MainWindowFieldOrder();
  EXPECT_EQ(order.front(), kFieldParent);
  EXPECT_EQ(order[1], kFieldSequence);
  for (const TTopicField& field : TopicFields()) {
    // Ten distinct names, each found exactly once in an array of ten, leave no room for a stray or
    // repeated name.
    EXPECT_EQ(std::count(order.begin(), order.end(), field.name), 1) << field.name;
  }
}

TEST(TopicSchemaTest, UpdateTableNameHasNoLeadingZeros) {
  struct TCase {
    int year, month, day;
    const char* name;
  };
  // Covers one-digit and two-digit months and days, a leap day, and a year that needs padding.
  const TCase cases[] = {
      {2001, 1, 5, "DUpdate-2001-1-5"},     {2000, 3, 21, "DUpdate-2000-3-21"},
      {1999, 12, 31, "DUpdate-1999-12-31"}, {2024, 2, 29, "DUpdate-2024-2-29"},
      {987, 10, 1, "DUpdate-0987-10-1"},
  };
  for (const TCase& c : cases) EXPECT_EQ(UpdateTableName(c.year, c.month, c.day), c.name);
  // 2023 is not a leap year, so 29 February is refused, as is month 13.
  EXPECT_THROW(UpdateTableName(2023, 2, 29), std::invalid_argument);
  EXPECT_THROW(UpdateTableName(2023, 13, 1), std::invalid_argument);
  EXPECT_EQ(DatedTableName(kReplacedTableStem, 2001, 1, 5), "DReplaced-2001-1-5");
  // Passing copy 1 gives the same form of name as leaving it out; only a higher copy adds a
  // suffix.
  EXPECT_EQ(DatedTableName(kDeletedTableStem, 2001, 1, 5, 1), "DDeleted-2001-1-5");
  EXPECT_EQ(DatedTableName(kDeletedTableStem, 2001, 1, 5, 12), "DDeleted-2001-1-5_12");
}

}  // namespace
}  // namespace kestrel::schema
