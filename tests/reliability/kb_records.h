// What the reliability programs write into a knowledge base and read back.
//
// Every post they make carries its own proof in the topic fields:
//   ID        the record's key
//   Sequence  the record's version: 0 when made, one more at each edit
//   Status    the writer's stamp: writer number * 1000000 + its post counter
//   Parent    the writer that made the record (0: made by the driver)
//   Topic     "w<writer> #<counter>"
//   Content   a memo of a chosen length whose bytes follow from ID and version
// so a record read back tells which post wrote it last, and whether its memo
// is that post's memo.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"

namespace kestrel::reliability {

inline constexpr const char* kTableName = "KB.DAT";

// The memo of record `id` at `version`: `length` bytes.
std::string MemoText(int32_t id, int32_t version, size_t length);

// The engine codes of a lock another process holds for too long: the only
// failures the shared programs accept.
bool IsLockCode(int code);

// Opens the knowledge base in `directory` shared, with short lock waits.
void OpenShared(engine::TEngineTable& table, const std::string& directory);

// The fields of one post as written into the current record (Edit or Insert).
struct TPost {
  int32_t id = 0;
  int32_t version = 0;
  int32_t stamp = 0;
  int32_t writer = 0;
  size_t memo_length = 0;
};
void WritePost(engine::TEngineTable& table, const TPost& post);

// A record as read back.
struct TStoredRecord {
  int32_t version = 0;
  int32_t stamp = 0;
  size_t memo_length = 0;
  bool memo_matches = false;  // the memo is MemoText(id, version, its length)
};
using TStoredRecords = std::map<int32_t, TStoredRecord>;
// Every live record of the open table, in ID order.
TStoredRecords ReadRecords(engine::TEngineTable& table);
// Opens the table in `directory` exclusively and reads it.
TStoredRecords ReadRecords(engine::TFileSession& session, const std::string& directory);

// The table check's findings in one line each; empty when sound.
// A new empty directory under $TMPDIR (else /tmp) named after `program`;
// exits the program when none can be made.
std::string MakeScratchDirectory(const std::string& program);

std::string CheckTable(engine::TFileSession& session, const std::string& directory);

}  // namespace kestrel::reliability
