// The dated tables that keep what an import replaces and what a delete
// removes, beside the knowledge base, so that importing them brings it back.
//
// Both are tables of the topic schema in the knowledge base's directory,
// named by the day of the engine session's local time:
//   DReplaced-y-m-d   one per import that replaces stored records: the first
//                     of DReplaced-y-m-d, DReplaced-y-m-d_2, _3, ... that
//                     does not exist yet, so each holds one import's losses.
//   DDeleted-y-m-d    appended to by every delete of the day. When it holds
//                     an ID being deleted already (a record deleted, brought
//                     back and deleted again, or a new record that got a
//                     deleted one's ID), the next of _2, _3, ... holding none
//                     of them takes the records: no kept record is ever
//                     overwritten.
// A record is copied whole: all ten fields through Value (memos as stored, a
// packed Content stays packed).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine {
class TEngineTable;
class TFileSession;
}  // namespace kestrel::engine

namespace kestrel::schema {

// The records could not be kept; the caller must change nothing.
class ERecordsNotKept : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The directory of the table's files as a directory name ("./" for the
// current one), for the tables kept beside it.
std::string TableDirectoryOf(const engine::TEngineTable& table);

// The data file of `table_name` in `directory`.
std::string KeptTablePath(const std::string& directory, const std::string& table_name);

// Today's dated table `stem` with the copy number `copy` (1: no suffix).
std::string TodaysTableName(std::string_view stem, engine::TFileSession& session, int copy = 1);

// The DReplaced table an import in `directory` writes into now.
std::string FreeReplacedTableName(const std::string& directory, engine::TFileSession& session);

// The DDeleted table that takes the records `ids` deleted now. Throws
// ERecordsNotKept when one of the day's tables cannot be read.
std::string DeletedTableFor(const std::string& directory, const std::vector<int32_t>& ids,
                            engine::TFileSession& session);

// Appends the records `ids` of the open table `topic` (found by ID; an ID no
// record has is passed over) to the table `table_name` of `directory`, made
// when missing; returns how many were kept. Moves `topic`'s cursor: each
// search posts a pending change first, so the kept record is the stored one.
// Throws ERecordsNotKept, naming the table and the cause.
uint32_t KeepRecords(engine::TEngineTable& topic, const std::vector<int32_t>& ids,
                     const std::string& directory, const std::string& table_name);

}  // namespace kestrel::schema
