// Test support: topic tables made and filled through TEngineTable.
//
// The topic fields in creation order with the primary index on ID and the
// case-insensitive ParentTopic index on Parent;Sequence; optionally a
// case-insensitive index TopicName on Topic.
#pragma once

#include <cstdint>
#include <string>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"

namespace kestrel::engine::test_support {

inline void FillTopicDefs(TEngineTable& table, bool topic_index) {
  TFieldDefs& fields = table.FieldDefs();
  fields.Clear();
  fields.Add("ID", kFieldInteger, 0, false);
  fields.Add("Parent", kFieldInteger, 0, false);
  fields.Add("Topic", kFieldString, 250, false);
  fields.Add("Status", kFieldInteger, 0, false);
  fields.Add("Content", kFieldMemo, 0, false);
  fields.Add("Sequence", kFieldInteger, 0, false);
  fields.Add("Notes", kFieldMemo, 0, false);
  fields.Add("Example", kFieldMemo, 0, false);
  fields.Add("Code", kFieldMemo, 0, false);
  fields.Add("Modified", kFieldDate, 0, false);
  TIndexDefs& indexes = table.IndexDefs();
  indexes.Clear();
  indexes.Add("", "ID", kIndexPrimary | kIndexUnique);
  indexes.Add("ParentTopic", "Parent;Sequence", kIndexCaseInsensitive);
  if (topic_index) indexes.Add("TopicName", "Topic", kIndexCaseInsensitive);
}

// Creates `name` in `directory` (on disk or in memory) and leaves `table`
// closed, named for it.
inline void CreateTopicTable(TEngineTable& table, const std::string& directory, const std::string& name,
                             bool in_memory = false, bool topic_index = false) {
  table.SetDatabaseName(directory);
  table.SetTableName(name);
  table.SetInMemory(in_memory);
  FillTopicDefs(table, topic_index);
  table.CreateTable();
}

// Appends and posts one topic.
inline void AddTopic(TEngineTable& table, int32_t id, int32_t parent, int32_t sequence,
                     const std::string& topic = "") {
  table.Append();
  table.FieldByName("ID").SetAsInteger(id);
  table.FieldByName("Parent").SetAsInteger(parent);
  table.FieldByName("Sequence").SetAsInteger(sequence);
  if (!topic.empty()) table.FieldByName("Topic").SetAsString(topic);
  table.Post();
}

}  // namespace kestrel::engine::test_support
