// TTopicStore: the operations of the engine benchmark, one implementation
// on Kestrel's table object and one on SQLite, so both run the same calls
// in the same order. Every read returns a checksum of what it read.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "bench/topic_workload.h"

namespace kestrel::bench {

class TTopicStore {
 public:
  virtual ~TTopicStore() = default;

  // A new, empty table of the topic schema, left open; in the engine's
  // shared mode every write reaches the files before it returns. Nothing is
  // synced to the disk on either side.
  virtual void Create() = 0;
  // Writes between the two go in one batch: the engine's exclusive mode,
  // one SQLite transaction.
  virtual void BeginBulk() = 0;
  virtual void EndBulk() = 0;
  virtual void Close() = 0;
  // The table's files and their total size, when closed.
  virtual uint64_t FileBytes() const = 0;
  // Each file's name and size, for the report.
  virtual std::string FileSummary() const = 0;
  virtual void RemoveFiles() = 0;

  virtual void Insert(const TTopicRecord& record) = 0;
  // Finds the record by ID and reads all ten fields; throws when missing.
  virtual uint64_t Lookup(int32_t id) = 0;
  // ID, Parent, Topic and Status of every record in Parent;Sequence order.
  virtual uint64_t WalkTree() = 0;
  virtual uint32_t CountStatus(int32_t status) = 0;
  virtual void AddStatusIndex() = 0;
  virtual void SetStatus(int32_t id, int32_t status, int32_t modified) = 0;
  virtual void ReplaceContent(int32_t id, std::span<const uint8_t> content) = 0;
  virtual void Delete(int32_t id) = 0;
  // Every field of every record, whole memos included, in ID order; for
  // the check at the end, not timed.
  virtual uint64_t FullChecksum() = 0;
};

}  // namespace kestrel::bench
