// Test support: the files of an empty topic table, built by hand.
//
// The topic table has ten fields: ID int32, Parent int32, Topic string 250,
// Status int32, Content memo, Sequence int32, Notes, Example and Code memos,
// Modified date. Its empty data file is 127 + 10 * 768 = 7807 bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_handler.h"
#include "engine/format/data_header.h"
#include "engine/format/field_def.h"
#include "engine/format/scrambler.h"
#include "engine/index/index_file.h"

namespace kestrel::testing {

inline engine::TFieldDef Field(uint16_t number, const char* name, uint8_t type, uint8_t subtype = 0,
                               uint8_t size = 0) {
  engine::TFieldDef def;
  def.number = number;
  def.name = name;
  def.type = type;
  def.subtype = subtype;
  def.size = size;
  return def;
}

// An index definition over `fields` (1-based field numbers); the index file
// computes its key length when the definition is stored.
inline engine::TIndexSlot IndexSlotDef(const std::string& name, std::initializer_list<uint16_t> fields,
                                       bool unique = false, bool case_insensitive = false,
                                       uint8_t compression = engine::kCompressNone) {
  engine::TIndexSlot def;
  def.name = name;
  def.unique = unique;
  def.case_insensitive = case_insensitive;
  def.compression = compression;
  for (uint16_t number : fields) def.field_numbers[def.field_count++] = number;
  return def;
}

inline std::vector<engine::TFieldDef> TopicFields() {
  std::vector<engine::TFieldDef> defs = {
      Field(1, "ID", engine::kTypeInt32),
      Field(2, "Parent", engine::kTypeInt32),
      Field(3, "Topic", engine::kTypeString, 0, 250),
      Field(4, "Status", engine::kTypeInt32),
      Field(5, "Content", engine::kTypeBlob, engine::kSubtypeMemo),
      Field(6, "Sequence", engine::kTypeInt32),
      Field(7, "Notes", engine::kTypeBlob, engine::kSubtypeMemo),
      Field(8, "Example", engine::kTypeBlob, engine::kSubtypeMemo),
      Field(9, "Code", engine::kTypeBlob, engine::kSubtypeMemo),
      Field(10, "Modified", engine::kTypeDate),
  };
  engine::ComputeRecordLayout(defs);
  return defs;
}

struct TTopicTableOptions {
  bool encrypted = false;
  std::string password;
  uint16_t language_id = 0;
};

inline std::vector<uint8_t> TopicDataFile(const TTopicTableOptions& options = {}) {
  const std::vector<engine::TFieldDef> defs = TopicFields();
  engine::TDataHeader header;
  header.SetRecordLength(306);
  header.SetFieldCount(10);
  header.SetBlobFieldCount(4);
  header.SetBlobBlockSize(512);
  header.SetVersionWordA(1);
  header.SetEncrypted(options.encrypted);
  header.SetPassword(options.password);
  header.SetLanguageId(options.language_id);
  std::vector<uint8_t> bytes(engine::kDataHeaderSize);
  header.Encode(bytes.data());
  const std::vector<uint8_t> block = engine::EncodeFieldDefs(defs, options.encrypted);
  bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

// A new index file: no primary or secondary index yet, "Sys Deleted" in slot 31.
inline std::vector<uint8_t> EmptyIndexFile(bool encrypted = false) {
  std::vector<uint8_t> bytes(engine::kIndexHeaderSize);
  engine::TIndexHeader::New().Encode(bytes.data(), false);
  if (encrypted) engine::Scramble(bytes.data(), bytes.size(), engine::kDataSeeds);
  return bytes;
}

inline std::vector<uint8_t> EmptyBlobFile(bool encrypted = false) {
  std::vector<uint8_t> bytes(512);
  bytes[8] = 3;
  base::PutLE32(&bytes[13], 512);  // end of blocks: no block yet
  if (encrypted) engine::Scramble(bytes.data(), bytes.size(), engine::kDataSeeds);
  return bytes;
}

inline void WriteFile(engine::TFileSession& session, const std::string& path, bool in_memory,
                      const std::vector<uint8_t>& bytes) {
  engine::TFileHandler file(session);
  file.SetFileName(path);
  file.SetInMemory(in_memory);
  file.SetExclusive(true);
  file.Create();
  if (!bytes.empty()) file.WriteAt(0, bytes.data(), bytes.size());
  file.Close();
}

inline std::vector<uint8_t> ReadFile(engine::TFileSession& session, const std::string& path, bool in_memory) {
  engine::TFileHandler file(session);
  file.SetFileName(path);
  file.SetInMemory(in_memory);
  file.Open();
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  file.ReadAt(0, bytes.data(), bytes.size());
  file.Close();
  return bytes;
}

// Writes "<base>.DAT" with `data` and an empty index and blob file beside it.
inline void WriteTopicTable(engine::TFileSession& session, const std::string& base, bool in_memory,
                            const std::vector<uint8_t>& data, bool encrypted = false) {
  WriteFile(session, base + ".DAT", in_memory, data);
  WriteFile(session, base + ".IDX", in_memory, EmptyIndexFile(encrypted));
  WriteFile(session, base + ".BLB", in_memory, EmptyBlobFile(encrypted));
}

}  // namespace kestrel::testing
