// Test support: a topic table opened through TDataFile with its indexes
// defined, and topic records built through the record API.
//
// Indexes: the primary on ID (or none, a primary without fields) and the
// secondary ParentTopic on Parent;Sequence, case-insensitive, not unique, as
// the editor's restructure makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/format/field_value.h"
#include "engine/format/index_slot.h"
#include "engine/testing/topic_table_fixture.h"

namespace kestrel::testing {

inline constexpr int kParentTopicSlot = 1;
inline constexpr int kTopicId = 0, kTopicParent = 1, kTopicTopic = 2, kTopicContent = 4, kTopicSequence = 5;

inline engine::TIndexSlot IndexDef(const std::string& name, std::initializer_list<uint16_t> fields,
                                   bool unique) {
  return IndexSlotDef(name, fields, unique, !name.empty(), engine::kCompressBoth);
}

// Writes the table files of `base` and defines its indexes.
inline void CreateTopicTable(engine::TFileSession& session, const std::string& base, bool in_memory,
                             bool primary, const TTopicTableOptions& options = {}) {
  if (options.encrypted) session.Passwords().Add(options.password);
  WriteTopicTable(session, base, in_memory, TopicDataFile(options), options.encrypted);
  engine::TDataFile file(session);
  file.SetFileName(base);
  file.SetInMemory(in_memory);
  file.SetExclusive(true);
  file.Open();
  file.IndexFile().AddPrimaryDefinition(primary ? IndexDef("", {1}, true) : IndexDef("", {}, true));
  file.IndexFile().AddSecondaryDefinition(IndexDef("ParentTopic", {2, 6}, false));
  file.Close();
}

inline void SetInt(const engine::TDataFile& file, int field, uint8_t* record, int32_t value) {
  uint8_t bytes[4];
  base::PutLE32(bytes, static_cast<uint32_t>(value));
  file.SetField(file.FieldDefs()[field], record, bytes);
}

inline int32_t GetInt(const engine::TDataFile& file, int field, const uint8_t* record) {
  uint8_t bytes[4] = {};
  if (!file.GetField(file.FieldDefs()[field], record, bytes)) return -1;
  return static_cast<int32_t>(base::GetLE32(bytes));
}

// A new topic record with ID, Parent and Sequence set.
inline std::vector<uint8_t> TopicRecord(const engine::TDataFile& file, int32_t id, int32_t parent,
                                        int32_t sequence) {
  std::vector<uint8_t> record(file.RecordBufferLength());
  file.InitRecordBuffer(record.data());
  SetInt(file, kTopicId, record.data(), id);
  SetInt(file, kTopicParent, record.data(), parent);
  SetInt(file, kTopicSequence, record.data(), sequence);
  return record;
}

}  // namespace kestrel::testing
