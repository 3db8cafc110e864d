/*
 * Writes posts whose memo can be computed again from the ID and version, so reading back needs no
 * saved copy to compare with. WritePost stores such a memo through MemoText, and ReadRecords
 * builds it again from the stored fields and notes whether the two agree. The remaining helpers
 * open the table, run the table check and make the directory a run works in.
 */
#include "tests/reliability/kb_records.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/check/table_check.h"
#include "engine/errors/error_codes.h"

namespace kestrel::reliability {

using engine::TEngineTable;

// The head comes first, then letters that step on from id + version: (3, 2, 8) gives "3v2:ghij". A
// shorter length gives a prefix of the same text.
std::string MemoText(int32_t id, int32_t version, size_t length) {
  const std::string head = std::to_string(id) + "v" + std::to_string(version) + ":";
  std::string text;
  text.reserve(length);
  for (size_t i = 0; text.size() < length; ++i) {
    text += i == 0 ? head : std::string(1, static_cast<char>('a' + (id + version + i) % 26));
  }
  // Cuts only when the head alone is longer than length: (3, 2, 3) gives "3v2".
  text.resize(length);
  return text;
}

bool IsLockCode(int code) { return code == engine::kErrRecordLocked || code == engine::kErrLockFailure; }

void OpenShared(TEngineTable& table, const std::string& directory) {
  table.SetDatabaseName(directory + "/");
  table.SetTableName(kTableName);
  table.SetExclusive(false);
  table.SetLockRetryCount(3);
  table.SetLockWaitTime(5);
  table.Open();
}

// Only fills fields: the caller calls Append or Edit before it and Post after it.
void WritePost(TEngineTable& table, const TPost& post) {
  table.FieldByName("ID").SetAsInteger(post.id);
  table.FieldByName("Sequence").SetAsInteger(post.version);
  table.FieldByName("Status").SetAsInteger(post.stamp);
  table.FieldByName("Parent").SetAsInteger(post.writer);
  // The remainder drops the writer's part of the stamp: 2000017 from writer 2 becomes "w2 #17".
  table.FieldByName("Topic").SetAsString("w" + std::to_string(post.writer) + " #" +
                                         std::to_string(post.stamp % 1000000));
  table.FieldByName("Content").SetAsString(MemoText(post.id, post.version, post.memo_length));
}

TStoredRecords ReadRecords(TEngineTable& table) {
  TStoredRecords records;
  table.SetIndexFieldNames("ID");
  for (table.First(); !table.Eof(); table.Next()) {
    TStoredRecord record;
    const int32_t id = table.FieldByName("ID").AsInteger();
    record.version = table.FieldByName("Sequence").AsInteger();
    record.stamp = table.FieldByName("Status").AsInteger();
    const std::string memo = table.FieldByName("Content").AsString();
    record.memo_length = memo.size();
    // Built at the length just read, so a memo cut short still matches; callers must compare
    // memo_length as well.
    record.memo_matches = memo == MemoText(id, record.version, memo.size());
    records[id] = record;
  }
  return records;
}

TStoredRecords ReadRecords(engine::TFileSession& session, const std::string& directory) {
  TEngineTable table(session);
  table.SetDatabaseName(directory + "/");
  table.SetTableName(kTableName);
  table.SetExclusive(true);
  table.Open();
  return ReadRecords(table);
}

std::string CheckTable(engine::TFileSession& session, const std::string& directory) {
  const engine::TTableCheckReport report =
      engine::TTableCheck::CheckPath(session, directory + "/" + kTableName);
  std::string lines;
  for (const engine::TCheckFinding& finding : report.findings) {
    lines += finding.Line() + "\n";
  }
  return lines;
}

std::string MakeScratchDirectory(const std::string& program) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kestrel-" + program + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern must be writable and then holds the real path.
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

}  // namespace kestrel::reliability
