#include "engine/cursor/index_choice.h"

#include <gtest/gtest.h>

namespace kestrel::engine {
namespace {

// The topic table's indexes and two more: a descending one that matches
// "Topic" exactly and must be passed over, and one on Topic;Status.
std::vector<TIndexChoiceEntry> List() {
  return {
      {0, "", "ID", false, false},
      {1, "ParentTopic", "Parent;Sequence", false, true},
      {2, "TopicDown", "Topic", true, false},
      {3, "TopicStatus", "Topic;Status", false, true},
      {4, "ParentExact", "Parent", false, false},
  };
}

TEST(IndexChoiceTest, IndexFieldNames) {
  struct TCase {
    const char* fields;
    bool found;
    int slot;
  } cases[] = {
      {"", true, 0},          {"id", true, 0}, {"Parent;Sequence", true, 1}, {"PARENT;sequence", true, 1},
      {"Parent", true, 4},  // the exact list before a longer one that begins with it
      {"Topic", true, 3},   // the descending exact match is skipped
      {"Par", false, 0},    // a prefix of a name is no field list
      {"Sequence", false, 0},
  };
  for (const TCase& c : cases) {
    const TIndexChoice choice = ChooseIndexForFields(List(), c.fields);
    EXPECT_EQ(choice.found, c.found) << c.fields;
    EXPECT_EQ(choice.slot, c.slot) << c.fields;
  }
  EXPECT_EQ(ChooseIndexForFields(List(), "Sequence").error, "No index for fields 'Sequence'");
}

TEST(IndexChoiceTest, LocateIndex) {
  const std::vector<TIndexChoiceEntry> list = List();
  const TIndexChoiceEntry& parent_topic = list[1];
  struct TCase {
    const char* fields;
    const TIndexChoiceEntry* current;
    bool case_insensitive;
    bool found;
    int slot;
  } cases[] = {
      {"id", &parent_topic, false, true, 0},          // the primary for the clone
      {"Parent", &parent_topic, true, true, 1},       // the current index begins with the field
      {"Parent", &parent_topic, false, true, 4},      // flags differ: the list's exact Parent
      {"Parent;Sequence", nullptr, false, false, 0},  // only a case-insensitive index: filter
      {"Topic", nullptr, false, false, 0},            // descending skipped, TopicStatus is case-insensitive
      {"Topic", nullptr, true, true, 3},
      {"id", nullptr, true, false, 0},  // no case-insensitive index on ID
  };
  for (const TCase& c : cases) {
    const TIndexChoice choice = ChooseLocateIndex(list, c.current, c.fields, c.case_insensitive);
    EXPECT_EQ(choice.found, c.found) << c.fields << " " << c.case_insensitive;
    EXPECT_EQ(choice.slot, c.slot) << c.fields;
  }
}

}  // namespace
}  // namespace kestrel::engine
