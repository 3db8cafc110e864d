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

namespace kestrel::testing {

inline void FillTopicDefs(engine::TEngineTable& table, bool topic_index) {
  engine::TFieldDefs& fields = table.FieldDefs();
  fields.Clear();
  fields.Add("ID", engine::kFieldInteger, 0, false);
  fields.Add("Parent", engine::kFieldInteger, 0, false);
  fields.Add("Topic", engine::kFieldString, 250, false);
  fields.Add("Status", engine::kFieldInteger, 0, false);
  fields.Add("Content", engine::kFieldMemo, 0, false);
  fields.Add("Sequence", engine::kFieldInteger, 0, false);
  fields.Add("Notes", engine::kFieldMemo, 0, false);
  fields.Add("Example", engine::kFieldMemo, 0, false);
  fields.Add("Code", engine::kFieldMemo, 0, false);
  fields.Add("Modified", engine::kFieldDate, 0, false);
  engine::TIndexDefs& indexes = table.IndexDefs();
  indexes.Clear();
  indexes.Add("", "ID", engine::kIndexPrimary | engine::kIndexUnique);
  indexes.Add("ParentTopic", "Parent;Sequence", engine::kIndexCaseInsensitive);
  if (topic_index) indexes.Add("TopicName", "Topic", engine::kIndexCaseInsensitive);
}

// Creates `name` in `directory` (on disk or in memory) and leaves `table`
// closed, named for it.
inline void CreateTopicTable(engine::TEngineTable& table, const std::string& directory,
                             const std::string& name, bool in_memory = false, bool topic_index = false) {
  table.SetDatabaseName(directory);
  table.SetTableName(name);
  table.SetInMemory(in_memory);
  FillTopicDefs(table, topic_index);
  table.CreateTable();
}

// Appends and posts one topic.
inline void AddTopic(engine::TEngineTable& table, int32_t id, int32_t parent, int32_t sequence,
                     const std::string& topic = "") {
  table.Append();
  table.FieldByName("ID").SetAsInteger(id);
  table.FieldByName("Parent").SetAsInteger(parent);
  table.FieldByName("Sequence").SetAsInteger(sequence);
  if (!topic.empty()) table.FieldByName("Topic").SetAsString(topic);
  table.Post();
}

}  // namespace kestrel::testing
