/*
 * The CreateTopicTable overload that takes a session does the work, and the other functions supply
 * its arguments: the shared session instance, or a table name made from today's date. The table
 * object is local to that overload, so it is destroyed on the early return, on success and on an
 * exception alike.
 */
#include "schema/topic_table_creation.h"

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "schema/kept_records.h"
#include "schema/topic_schema.h"

namespace kestrel::schema {

bool CreateTopicTable(const std::string& directory, const std::string& table_name,
                      engine::TFileSession& session) {
  engine::TEngineTable table(session);
  table.SetDatabaseName(directory);
  table.SetTableName(table_name);
  table.SetExclusive(true);
  FillFieldDefs(table.FieldDefs());
  FillIndexDefs(table.IndexDefs());
  // Makes a repeated call harmless: a second call with the same directory and name returns false
  // before either step that writes.
  if (table.Exists()) return false;
  table.CreateTable();
  FillRestructureFieldDefs(table.RestructureFieldDefs());
  FillRestructureIndexDefs(table.RestructureIndexDefs());
  const TRestructureSettings& s = kRestructureSettings;
  table.RestructureTable(s.language_id, s.sort_id, s.version_word_a, s.version_word_b, s.encrypted,
                         std::string(s.password), std::string(s.description), s.blob_block_size, s.backup);
  return true;
}

bool CreateTopicTable(const std::string& directory, const std::string& table_name) {
  return CreateTopicTable(directory, table_name, engine::TFileSession::Instance());
}

std::string CreateUpdateTable(const std::string& directory, engine::TFileSession& session) {
  std::string name = TodaysTableName(kUpdateTableStem, session);
  // The result is ignored on purpose: when today's table exists already, it is kept and its name
  // is still returned.
  CreateTopicTable(directory, name, session);
  return name;
}

std::string CreateUpdateTable(const std::string& directory) {
  return CreateUpdateTable(directory, engine::TFileSession::Instance());
}

}  // namespace kestrel::schema
