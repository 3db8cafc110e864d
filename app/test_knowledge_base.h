// Knowledge bases for the editor's tests: a topic table made as the New
// command makes it, filled with `count` records whose fields say their
// number: ID i + 1, Parent 0, Sequence i, Topic "Topic i", Status 2,
// Example "Example i", Notes "Notes i".
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::app {

inline constexpr const char* kTestTableName = "KB.DAT";

inline std::string DirectoryOf(const QTemporaryDir& dir) { return dir.path().toStdString() + "/"; }

inline void MakeKnowledgeBase(const std::string& directory, int count, engine::TFileSession& session) {
  schema::CreateTopicTable(directory, kTestTableName, session);
  engine::TEngineTable table(session);
  table.SetDatabaseName(directory);
  table.SetTableName(kTestTableName);
  table.Open();
  for (int i = 0; i < count; ++i) {
    table.Append();
    table.FieldByName("ID").SetAsInteger(i + 1);
    table.FieldByName("Parent").SetAsInteger(0);
    table.FieldByName("Sequence").SetAsInteger(i);
    table.FieldByName("Topic").SetAsString("Topic " + std::to_string(i));
    table.FieldByName("Status").SetAsInteger(schema::kStatusEmpty);
    table.FieldByName("Example").SetAsString("Example " + std::to_string(i));
    table.FieldByName("Notes").SetAsString("Notes " + std::to_string(i));
    table.Post();
  }
}

// Copies the three files of the test table from one directory to another.
inline void CopyKnowledgeBase(const QString& from, const QString& to) {
  for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
    const QString name = QStringLiteral("KB") + QLatin1String(extension);
    QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name));
  }
}

// A field of the record with `id`, read through a table object of its own.
inline std::string StoredField(const std::string& directory, int id, const char* field,
                               engine::TFileSession& session) {
  engine::TEngineTable table(session);
  table.SetDatabaseName(directory);
  table.SetTableName(kTestTableName);
  table.Open();
  if (!table.Locate("ID", engine::TValue::Integer(id), 0)) return "<missing>";
  return table.FieldByName(field).AsString();
}

}  // namespace kestrel::app
