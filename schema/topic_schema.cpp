/*
 * One constant array of fields feeds both the creation list and the restructure list, so the two
 * describe the same columns in the same order. The index lists are written out separately for each
 * step and differ only in the compression argument. TopicIndexSlots fills the restructure lists
 * and runs them through the engine's builders, fields first, because index slots are built against
 * field definitions. The name functions check the date before they assemble any text.
 */
#include "schema/topic_schema.h"

#include <algorithm>
#include <stdexcept>

#include "engine/format/field_value.h"
#include "engine/types/definition_builder.h"

namespace kestrel::schema {

const std::array<TTopicField, 10>& TopicFields() {
  static constexpr std::array<TTopicField, 10> kFields = {{
      {kFieldId, engine::kFieldInteger, 0},
      {kFieldParent, engine::kFieldInteger, 0},
      {kFieldTopic, engine::kFieldString, kTopicSize},
      {kFieldStatus, engine::kFieldInteger, 0},
      {kFieldContent, engine::kFieldMemo, 0},
      {kFieldSequence, engine::kFieldInteger, 0},
      {kFieldNotes, engine::kFieldMemo, 0},
      {kFieldExample, engine::kFieldMemo, 0},
      {kFieldCode, engine::kFieldMemo, 0},
      {kFieldModified, engine::kFieldDate, 0},
  }};
  return kFields;
}

const std::array<std::string_view, 10>& MainWindowFieldOrder() {
  static constexpr std::array<std::string_view, 10> kOrder = {
      kFieldParent, kFieldSequence, kFieldTopic, kFieldStatus,  kFieldModified,
      kFieldId,     kFieldContent,  kFieldNotes, kFieldExample, kFieldCode,
  };
  return kOrder;
}

void FillFieldDefs(engine::TFieldDefs& defs) {
  defs.Clear();
  for (const TTopicField& field : TopicFields()) defs.Add(field.name, field.type, field.size, false);
}

void FillIndexDefs(engine::TIndexDefs& defs) {
  defs.Clear();
  defs.Add("", kFieldId, engine::kIndexPrimary | engine::kIndexUnique);
  defs.Add(kParentTopicIndex, kParentTopicFields, engine::kIndexCaseInsensitive);
}

void FillRestructureFieldDefs(engine::TRestructureFieldDefs& defs) {
  defs.Clear();
  uint16_t number = 0;
  for (const TTopicField& field : TopicFields()) {
    // The number is raised before it is passed, so ID gets 1 and Modified gets 10.
    defs.Add(field.name, field.type, field.size, false, "", "", "", "", ++number);
  }
}

void FillRestructureIndexDefs(engine::TRestructureIndexDefs& defs) {
  defs.Clear();
  defs.Add("", kFieldId, engine::kIndexPrimary | engine::kIndexUnique, kTopicCompression);
  defs.Add(kParentTopicIndex, kParentTopicFields, engine::kIndexCaseInsensitive, kTopicCompression);
}

std::vector<engine::TIndexSlot> TopicIndexSlots() {
  engine::TRestructureFieldDefs fields;
  FillRestructureFieldDefs(fields);
  engine::TRestructureIndexDefs indexes;
  FillRestructureIndexDefs(indexes);
  return engine::BuildIndexSlots(indexes, engine::BuildFieldDefs(fields));
}

std::string DatedTableName(std::string_view stem, int year, int month, int day, int copy) {
  if (!engine::IsValidDate(year, month, day)) {
    throw std::invalid_argument("No such date: " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                std::to_string(day));
  }
  std::string year_text = std::to_string(year);
  // Pads the year to four digits: 987 has three, so one zero goes in front and gives 0987. The min
  // keeps the unsigned subtraction from wrapping when the year is longer than four digits.
  year_text.insert(0, 4 - std::min<size_t>(4, year_text.size()), '0');
  std::string name =
      std::string(stem) + "-" + year_text + "-" + std::to_string(month) + "-" + std::to_string(day);
  // A copy of 1 or less adds nothing, so the first table of a day has the plain name.
  if (copy > 1) {
    name += '_';
    name += std::to_string(copy);
  }
  return name;
}

std::string UpdateTableName(int year, int month, int day) {
  return DatedTableName(kUpdateTableStem, year, month, day);
}

}  // namespace kestrel::schema
