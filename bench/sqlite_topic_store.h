// The benchmark's topic store on SQLite: the same ten columns, ID as the
// integer primary key, an index on (Parent, Sequence), WAL with
// synchronous=OFF so that, like the engine, it never forces the disk.
// Shared locking by default; with SetExclusive, locking_mode=EXCLUSIVE (the
// first access keeps its locks until close, the WAL index in heap memory),
// the peer of the engine's exclusive mode.
// Statements are prepared once; each write outside a bulk batch is its own
// transaction.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/topic_store.h"

namespace kestrel::bench {

class TSqliteTopicStore final : public TTopicStore {
 public:
  explicit TSqliteTopicStore(std::string path);
  ~TSqliteTopicStore() override;

  // Takes effect at the next Create.
  void SetExclusive(bool on) { exclusive_ = on; }

  void Create() override;
  void BeginBulk() override;
  void EndBulk() override;
  void Close() override;
  uint64_t FileBytes() const override;
  std::string FileSummary() const override;
  void RemoveFiles() override;

  void Insert(const TTopicRecord& record) override;
  uint64_t Lookup(int32_t id) override;
  uint64_t WalkTree() override;
  uint32_t CountStatus(int32_t status) override;
  void AddStatusIndex() override;
  void SetStatus(int32_t id, int32_t status, int32_t modified) override;
  void ReplaceContent(int32_t id, std::span<const uint8_t> content) override;
  void Delete(int32_t id) override;
  uint64_t FullChecksum() override;

 private:
  enum TStatement {
    kInsert,
    kLookup,
    kWalk,
    kCount,
    kSetStatus,
    kSetContent,
    kDelete,
    kAll,
    kStatementCount
  };

  void Execute(const char* sql);
  void Check(int code, const char* what) const;
  sqlite3_stmt* Prepared(TStatement which);
  // Steps a write statement to its end and resets it.
  void Run(sqlite3_stmt* statement, const char* what);
  void AddRow(sqlite3_stmt* row, TChecksum& sum, bool whole_memos);

  std::string path_;
  bool exclusive_ = false;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
  std::vector<uint8_t> memo_;
};

}  // namespace kestrel::bench
