/*
 * Keeps one SQLite connection and a table of prepared statements, and runs the topic operations of
 * the benchmark through them. Create has to come first: it opens the database, empties the
 * statement slots and builds the schema. The record operations then fetch a statement, bind, step
 * and reset it; the reads fold the columns into a TChecksum as they go. Failures surface as
 * std::runtime_error through Check, and Close ends the statements before the connection.
 */
#include "bench/sqlite_topic_store.h"

#include <filesystem>
#include <stdexcept>

namespace kestrel::bench {

namespace fs = std::filesystem;

namespace {

// Indexed by TStatement, so the order here must follow the enum: kSql[kCount], index 3, is the
// COUNT query. The two ten-column SELECTs must keep the same column order, because AddRow reads by
// position.
constexpr const char* kSql[] = {
    "INSERT INTO topics (ID, Parent, Topic, Status, Content, Sequence, Notes, Example, Code, Modified) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, NULL, ?8)",
    "SELECT ID, Parent, Topic, Status, Content, Sequence, Notes, Example, Code, Modified FROM topics "
    "WHERE ID = ?1",
    "SELECT ID, Parent, Topic, Status FROM topics ORDER BY Parent, Sequence",
    "SELECT COUNT(*) FROM topics WHERE Status = ?1",
    "UPDATE topics SET Status = ?1, Modified = ?2 WHERE ID = ?3",
    "UPDATE topics SET Content = ?1 WHERE ID = ?2",
    "DELETE FROM topics WHERE ID = ?1",
    "SELECT ID, Parent, Topic, Status, Content, Sequence, Notes, Example, Code, Modified FROM topics "
    "ORDER BY ID",
};

}  // namespace

TSqliteTopicStore::TSqliteTopicStore(std::string path) : path_(std::move(path)) {}

TSqliteTopicStore::~TSqliteTopicStore() { Close(); }

// Must run before another call on the connection replaces the message that sqlite3_errmsg returns.
void TSqliteTopicStore::Check(int code, const char* what) const {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  throw std::runtime_error(std::string("SQLite, ") + what + ": " +
                           (db_ ? sqlite3_errmsg(db_) : "no database"));
}

void TSqliteTopicStore::Execute(const char* sql) {
  Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), sql);
}

sqlite3_stmt* TSqliteTopicStore::Prepared(TStatement which) {
  // A reference to the slot, so that preparing fills the table and later calls reuse the handle.
  // The slots exist only once Create has sized the vector.
  sqlite3_stmt*& statement = statements_[which];
  if (statement == nullptr) Check(sqlite3_prepare_v2(db_, kSql[which], -1, &statement, nullptr), kSql[which]);
  return statement;
}

void TSqliteTopicStore::Run(sqlite3_stmt* statement, const char* what) {
  const int code = sqlite3_step(statement);
  // Reset comes before the check, so a failed write also leaves the statement ready for new
  // bindings; SQLite refuses to bind to one still in progress.
  sqlite3_reset(statement);
  // Check accepts SQLITE_ROW, so a row from a statement that should return none is turned into
  // SQLITE_MISUSE to make it throw.
  if (code != SQLITE_DONE) Check(code == SQLITE_ROW ? SQLITE_MISUSE : code, what);
}

void TSqliteTopicStore::Create() {
  Close();
  RemoveFiles();
  Check(sqlite3_open(path_.c_str(), &db_), "open");
  statements_.assign(kStatementCount, nullptr);
  // Before WAL is chosen, so that the WAL index never needs a shared mapping.
  if (exclusive_) Execute("PRAGMA locking_mode = EXCLUSIVE");
  Execute("PRAGMA journal_mode = WAL");
  Execute("PRAGMA synchronous = OFF");
  Execute(
      "CREATE TABLE topics (ID INTEGER PRIMARY KEY, Parent INTEGER, Topic TEXT, Status INTEGER, Content "
      "BLOB, "
      "Sequence INTEGER, Notes BLOB, Example BLOB, Code BLOB, Modified INTEGER)");
  // Matches the ORDER BY of the walk, so SQLite can follow the index instead of sorting.
  Execute("CREATE INDEX ParentTopic ON topics (Parent, Sequence)");
}

void TSqliteTopicStore::BeginBulk() { Execute("BEGIN"); }

void TSqliteTopicStore::EndBulk() { Execute("COMMIT"); }

void TSqliteTopicStore::Close() {
  // Statements go first because sqlite3_close refuses while any is left. Finalizing a null slot
  // does nothing, and nulling the handles lets Close run again, as it does from Create and the
  // destructor.
  for (sqlite3_stmt*& statement : statements_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

namespace {

constexpr const char* kSuffixes[] = {"", "-wal", "-shm"};

uint64_t SizeOrZero(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  // A missing file counts as 0, which is normal for the side files.
  return error ? 0 : size;
}

}  // namespace

uint64_t TSqliteTopicStore::FileBytes() const {
  uint64_t total = 0;
  for (const char* suffix : kSuffixes) total += SizeOrZero(path_ + suffix);
  return total;
}

std::string TSqliteTopicStore::FileSummary() const {
  std::string summary;
  for (const char* suffix : kSuffixes) {
    if (!summary.empty()) summary += ", ";
    // Skips the hyphen of the suffix, giving for example "database 4096, wal 0, shm 0".
    summary +=
        std::string(*suffix ? suffix + 1 : "database") + " " + std::to_string(SizeOrZero(path_ + suffix));
  }
  return summary;
}

void TSqliteTopicStore::RemoveFiles() {
  // fs::remove just returns false for a missing file, so this also works before the first Create.
  for (const char* suffix : kSuffixes) fs::remove(path_ + suffix);
}

void TSqliteTopicStore::Insert(const TTopicRecord& record) {
  sqlite3_stmt* s = Prepared(kInsert);
  sqlite3_bind_int(s, 1, record.id);
  sqlite3_bind_int(s, 2, record.parent);
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the record must stay alive
  // until Run has stepped the statement.
  sqlite3_bind_text(s, 3, record.topic.data(), static_cast<int>(record.topic.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 4, record.status);
  sqlite3_bind_blob(s, 5, record.content->data(), static_cast<int>(record.content->size()), SQLITE_STATIC);
  if (record.sequence) {
    sqlite3_bind_int(s, 6, *record.sequence);
  } else {
    // Bindings survive a reset; without this the previous record's sequence would be stored again.
    sqlite3_bind_null(s, 6);
  }
  sqlite3_bind_blob(s, 7, record.notes.data(), static_cast<int>(record.notes.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 8, record.modified);
  Run(s, "insert");
}

// Expects a statement standing on a row, and leaves stepping and resetting to the caller.
void TSqliteTopicStore::AddRow(sqlite3_stmt* row, TChecksum& sum, bool whole_memos) {
  auto add_integer = [&](int column) {
    if (sqlite3_column_type(row, column) == SQLITE_NULL) {
      sum.AddNull();
    } else {
      sum.Add(static_cast<uint32_t>(sqlite3_column_int(row, column)));
    }
  };
  auto add_memo = [&](int column) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(row, column));
    const int size = sqlite3_column_bytes(row, column);
    // Size 0 covers both NULL and an empty blob, so the two give the same checksum.
    if (size == 0) {
      sum.AddNull();
      return;
    }
    memo_.assign(bytes, bytes + size);
    if (whole_memos) {
      sum.AddBytes(memo_);
    } else {
      sum.AddMemoSample(memo_);
    }
  };
  add_integer(0);
  add_integer(1);
  // Braces evaluate left to right, so the text is fetched first and the byte count then refers to
  // its UTF-8 form.
  sum.AddText({reinterpret_cast<const char*>(sqlite3_column_text(row, 2)),
               static_cast<size_t>(sqlite3_column_bytes(row, 2))});
  add_integer(3);
  add_memo(4);
  add_integer(5);
  add_memo(6);
  add_memo(7);
  add_memo(8);
  add_integer(9);
}

uint64_t TSqliteTopicStore::Lookup(int32_t id) {
  sqlite3_stmt* s = Prepared(kLookup);
  sqlite3_bind_int(s, 1, id);
  const int code = sqlite3_step(s);
  if (code != SQLITE_ROW) {
    sqlite3_reset(s);
    // Throws for real errors; SQLITE_DONE passes and means that no row has this ID.
    Check(code, "lookup");
    throw std::runtime_error("SQLite: no record with ID " + std::to_string(id));
  }
  TChecksum sum;
  AddRow(s, sum, false);
  // Only after AddRow, since a reset invalidates the column pointers.
  sqlite3_reset(s);
  return sum.Value();
}

uint64_t TSqliteTopicStore::WalkTree() {
  sqlite3_stmt* s = Prepared(kWalk);
  TChecksum sum;
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) {
    sum.Add(static_cast<uint32_t>(sqlite3_column_int(s, 0)));
    sum.Add(static_cast<uint32_t>(sqlite3_column_int(s, 1)));
    sum.AddText({reinterpret_cast<const char*>(sqlite3_column_text(s, 2)),
                 static_cast<size_t>(sqlite3_column_bytes(s, 2))});
    sum.Add(static_cast<uint32_t>(sqlite3_column_int(s, 3)));
  }
  sqlite3_reset(s);
  // The loop ends on SQLITE_DONE or on an error alike; this tells them apart, so a partial sum is
  // not returned.
  Check(code, "walk");
  return sum.Value();
}

uint32_t TSqliteTopicStore::CountStatus(int32_t status) {
  sqlite3_stmt* s = Prepared(kCount);
  sqlite3_bind_int(s, 1, status);
  const int code = sqlite3_step(s);
  const uint32_t count = code == SQLITE_ROW ? static_cast<uint32_t>(sqlite3_column_int64(s, 0)) : 0;
  sqlite3_reset(s);
  Check(code, "count");
  return count;
}

// A count statement prepared earlier stays usable: SQLite prepares it again by itself after a
// schema change.
void TSqliteTopicStore::AddStatusIndex() { Execute("CREATE INDEX StatusIndex ON topics (Status)"); }

void TSqliteTopicStore::SetStatus(int32_t id, int32_t status, int32_t modified) {
  sqlite3_stmt* s = Prepared(kSetStatus);
  sqlite3_bind_int(s, 1, status);
  sqlite3_bind_int(s, 2, modified);
  sqlite3_bind_int(s, 3, id);
  Run(s, "update status");
  // An UPDATE that matches nothing still ends in SQLITE_DONE, so only the change count reveals an
  // unknown ID. A matched row counts even if its values stay the same.
  if (sqlite3_changes(db_) != 1) throw std::runtime_error("SQLite: no record with ID " + std::to_string(id));
}

void TSqliteTopicStore::ReplaceContent(int32_t id, std::span<const uint8_t> content) {
  sqlite3_stmt* s = Prepared(kSetContent);
  sqlite3_bind_blob(s, 1, content.data(), static_cast<int>(content.size()), SQLITE_STATIC);
  sqlite3_bind_int(s, 2, id);
  Run(s, "update content");
  if (sqlite3_changes(db_) != 1) throw std::runtime_error("SQLite: no record with ID " + std::to_string(id));
}

void TSqliteTopicStore::Delete(int32_t id) {
  sqlite3_stmt* s = Prepared(kDelete);
  sqlite3_bind_int(s, 1, id);
  Run(s, "delete");
  if (sqlite3_changes(db_) != 1) throw std::runtime_error("SQLite: no record with ID " + std::to_string(id));
}

// Reads in ID order with whole memos, where Lookup only samples them.
uint64_t TSqliteTopicStore::FullChecksum() {
  sqlite3_stmt* s = Prepared(kAll);
  TChecksum sum;
  int code;
  while ((code = sqlite3_step(s)) == SQLITE_ROW) AddRow(s, sum, true);
  sqlite3_reset(s);
  Check(code, "full read");
  return sum.Value();
}

}  // namespace kestrel::bench
