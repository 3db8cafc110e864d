// Making the table of a knowledge base or of an update table: the one
// routine behind the New command and the export's dated update table.
//
// On a fresh exclusive table object for `directory` and `table_name`:
//   1. FieldDefs and IndexDefs := the ten topic fields and the two indexes;
//   2. when the table exists, stop: nothing in it changes;
//   3. CreateTable;
//   4. RestructureTable from the restructure lists (field numbers 1..10, both
//      indexes with compression 3) with kRestructureSettings: language and
//      sort id 0, version words 1 and 0, not encrypted, no password or
//      description, blob block size 512, the replaced files deleted.
// The table object is freed in every case; engine failures propagate.
#pragma once

#include <string>

namespace kestrel::engine {
class TFileSession;
}

namespace kestrel::schema {

// Returns whether the table was made (false: it existed already).
bool CreateTopicTable(const std::string& directory, const std::string& table_name,
                      engine::TFileSession& session);
bool CreateTopicTable(const std::string& directory, const std::string& table_name);

// The dated update table "DUpdate-y-m-d" of today (the session's local time)
// in `directory`; returns its name.
std::string CreateUpdateTable(const std::string& directory, engine::TFileSession& session);
std::string CreateUpdateTable(const std::string& directory);

}  // namespace kestrel::schema
