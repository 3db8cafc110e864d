/*
 * Chooses the dated table for records about to be replaced or deleted, and copies records into
 * such a table. These are separate steps: FreeReplacedTableName and DeletedTableFor only work out
 * a name, and KeepRecords then makes the table if needed and fills it. Both searches try copy
 * numbers from 1 upward and reserve nothing, so until a table is made or filled, asking again on
 * the same day finds the same name.
 */
#include "schema/kept_records.h"

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::schema {
namespace {

using engine::TEngineTable;

const std::string kIdField(kFieldId);

bool TableExists(const std::string& directory, const std::string& table_name, engine::TFileSession& session) {
  TEngineTable table(session);
  table.SetDatabaseName(directory);
  table.SetTableName(table_name);
  return table.Exists();
}

// A table that does not exist holds none of the IDs, which lets DeletedTableFor settle on a name
// not yet in use.
bool HoldsAnyOf(const std::string& directory, const std::string& table_name, const std::vector<int32_t>& ids,
                engine::TFileSession& session) {
  TEngineTable table(session);
  table.SetDatabaseName(directory);
  table.SetTableName(table_name);
  if (!table.Exists()) return false;
  table.Open();
  for (int32_t id : ids) {
    if (table.Locate(kIdField, engine::TValue::Integer(id), 0)) return true;
  }
  return false;
}

}  // namespace

// A database name without a colon, slash or backslash, be it empty or a plain word such as kb, is
// not taken for a path and stands for the current directory.
std::string TableDirectoryOf(const TEngineTable& table) {
  const std::string& name = table.DatabaseName();
  if (name.find_first_of(":\\/") == std::string::npos) return "./";
  return engine::TableDirectory(name);
}

std::string KeptTablePath(const std::string& directory, const std::string& table_name) {
  return engine::TableDirectory(directory) + engine::TableFileName(table_name, engine::kDataExtension);
}

std::string TodaysTableName(std::string_view stem, engine::TFileSession& session, int copy) {
  const engine::TOsLocalTime today = session.Disk().LocalTime();
  return DatedTableName(stem, today.year, today.month, today.day, copy);
}

std::string FreeReplacedTableName(const std::string& directory, engine::TFileSession& session) {
  for (int copy = 1;; ++copy) {
    std::string name = TodaysTableName(kReplacedTableStem, session, copy);
    if (!TableExists(directory, name, session)) return name;
  }
}

std::string DeletedTableFor(const std::string& directory, const std::vector<int32_t>& ids,
                            engine::TFileSession& session) {
  // Declared outside the try block so that the error can name the table being looked at.
  std::string name;
  try {
    for (int copy = 1;; ++copy) {
      name = TodaysTableName(kDeletedTableStem, session, copy);
      if (!HoldsAnyOf(directory, name, ids, session)) return name;
    }
  } catch (const std::exception& error) {
    throw ERecordsNotKept("The records could not be kept in " + name + " (" + error.what() + ")");
  }
}

uint32_t KeepRecords(TEngineTable& topic, const std::vector<int32_t>& ids, const std::string& directory,
                     const std::string& table_name) {
  uint32_t kept = 0;
  try {
    // The result is ignored because a table that is already there is simply appended to.
    CreateTopicTable(directory, table_name, topic.Session());
    TEngineTable keeper(topic.Session());
    keeper.SetDatabaseName(directory);
    keeper.SetTableName(table_name);
    keeper.Open();
    for (int32_t id : ids) {
      if (!topic.Locate(kIdField, engine::TValue::Integer(id), 0)) continue;
      keeper.Append();
      for (int i = 0; i < keeper.FieldCount(); ++i) {
        engine::TField& target = keeper.Fields(i);
        // Fields are matched by name, so the two tables need not have them in the same order.
        target.SetValue(topic.FieldByName(target.Name()).Value());
      }
      keeper.Post();
      ++kept;
    }
    keeper.Close();
  } catch (const std::exception& error) {
    throw ERecordsNotKept("The records could not be kept in " + table_name + " (" + error.what() + ")");
  }
  return kept;
}

}  // namespace kestrel::schema
