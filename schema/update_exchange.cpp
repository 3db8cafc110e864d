#include "schema/update_exchange.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::schema {
namespace {

using engine::TEngineTable;

// The fields an import copies into a record the knowledge base has already.
constexpr std::array<std::string_view, 7> kUpdatedFields = {
    kFieldParent, kFieldTopic, kFieldContent, kFieldExample, kFieldSequence, kFieldModified, kFieldStatus};

// A directory as DatabaseName must spell it to be taken as one.
std::string DirectoryName(const std::string& directory) {
  if (directory.empty()) return "./";
  if (directory.back() == '/' || directory.back() == '\\') return directory;
  return directory + "/";
}

// The data file the table object opens, for comparing tables; letter case
// is ignored because a table opens under a name that differs only in case.
std::string ComparablePath(const std::string& database_name, const std::string& table_name) {
  std::string directory;
  if (database_name.find_first_of(":\\/") != std::string::npos) {
    directory = database_name;
    std::replace(directory.begin(), directory.end(), '\\', '/');
    directory = engine::TableDirectory(directory);
  }
  std::string path = std::filesystem::weakly_canonical(
                         std::filesystem::absolute(directory + engine::TableFileName(table_name, ".DAT")))
                         .string();
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  return path;
}

void RefuseSameTable(const TEngineTable& topic, const std::string& directory, const std::string& table_name) {
  if (ComparablePath(topic.DatabaseName(), topic.TableName()) == ComparablePath(directory, table_name)) {
    throw std::runtime_error("The update table " + table_name +
                             " is the knowledge base itself; nothing was changed.");
  }
}

// Puts the tables back as the editor expects them after a failed exchange.
class TTableRestorer {
 public:
  TTableRestorer(TEngineTable& topic, TEngineTable& exchange)
      : topic_(topic), exchange_(exchange), was_open_(topic.Active()) {}

  void DisableControls() {
    topic_.DisableControls();
    disabled_ = true;
  }
  void EnableControls() {
    topic_.EnableControls();
    disabled_ = false;
  }

  // Never throws: the failure being handled is the one to report.
  void Restore() noexcept {
    try {
      exchange_.Close();
      if (topic_.State() == engine::TTableState::Edit || topic_.State() == engine::TTableState::Insert) {
        topic_.Cancel();
      }
      topic_.Close();
      topic_.SetIndexFieldNames(std::string(kParentTopicFields));
      topic_.SetFilter("");
      topic_.SetFilterOptions(0);
      topic_.SetFiltered(false);
      if (was_open_) {
        topic_.Open();
        topic_.First();
      }
    } catch (...) {
    }
    if (disabled_) topic_.EnableControls();
  }

 private:
  TEngineTable& topic_;
  TEngineTable& exchange_;
  bool was_open_;
  bool disabled_ = false;
};

void CopyNewRecords(TEngineTable& topic, TEngineTable& exchange, TExportResult& result) {
  for (topic.First(); !topic.Eof(); topic.Next()) {
    exchange.Edit();
    exchange.FieldByName(kFieldId).SetValue(topic.FieldByName(kFieldId).Value());
    exchange.Post();
    for (int i = 0; i < topic.FieldCount(); ++i) {
      exchange.Edit();
      engine::TField& target = exchange.Fields(i);
      target.SetValue(topic.FieldByName(target.Name()).Value());
    }
    exchange.Append();
    ++result.records;
  }
}

void RequireTopicFields(const TEngineTable& topic, const TEngineTable& source) {
  for (int i = 0; i < topic.FieldCount(); ++i) {
    const std::string& name = topic.Fields(i).Name();
    if (source.FindField(name) == nullptr) {
      throw std::runtime_error("The table " + source.TableName() + " has no field '" + name +
                               "' of the knowledge base; nothing was imported.");
    }
  }
}

void MergeRecords(TEngineTable& topic, TEngineTable& source, TImportResult& result) {
  const engine::TField& source_id = source.FieldByName(kFieldId);
  for (source.First(); !source.Eof(); source.Next()) {
    if (source_id.IsNull()) {
      ++result.skipped;
      continue;
    }
    if (topic.Locate("id", source_id.Value(), engine::kPartialKey)) {
      topic.Edit();
      for (std::string_view name : kUpdatedFields) {
        topic.FieldByName(name).SetValue(source.FieldByName(name).Value());
      }
      ++result.updated;
    } else {
      topic.Append();
      for (int i = 0; i < topic.FieldCount(); ++i) {
        engine::TField& target = topic.Fields(i);
        target.SetValue(source.FieldByName(target.Name()).Value());
      }
      ++result.appended;
    }
  }
  if (topic.State() == engine::TTableState::Edit || topic.State() == engine::TTableState::Insert)
    topic.Post();
}

}  // namespace

TExportResult ExportNewRecords(TEngineTable& topic, TEngineTable& exchange, const std::string& directory,
                               engine::TFileSession& session) {
  const std::string folder = DirectoryName(directory);
  TTableRestorer restorer(topic, exchange);
  TExportResult result;
  try {
    const engine::TOsLocalTime today = session.Disk().LocalTime();
    result.table_name = UpdateTableName(today.year, today.month, today.day);
    RefuseSameTable(topic, folder, result.table_name);
    CreateTopicTable(folder, result.table_name, session);
    result.data_path =
        engine::TableDirectory(folder) + engine::TableFileName(result.table_name, engine::kDataExtension);
    exchange.SetDatabaseName(folder);
    exchange.SetTableName(result.table_name);
    exchange.Open();

    restorer.DisableControls();
    topic.SetFilter(std::string(kExportFilter));
    topic.SetFilterOptions(0);
    topic.SetFiltered(true);
    topic.Close();
    topic.SetIndexFieldNames("");
    topic.Open();
    topic.First();

    exchange.Close();
    exchange.EmptyTable();
    exchange.Open();
    CopyNewRecords(topic, exchange, result);

    topic.Close();
    topic.SetIndexFieldNames(std::string(kParentTopicFields));
    topic.SetFilter("");
    topic.SetFilterOptions(0);
    topic.SetFiltered(false);
    topic.Open();
    restorer.EnableControls();
    topic.First();
    // The empty record the last Append started is dropped here.
    exchange.Close();
  } catch (...) {
    restorer.Restore();
    throw;
  }
  return result;
}

TImportResult ImportRecords(TEngineTable& topic, TEngineTable& exchange, const std::string& directory,
                            const std::string& table_name) {
  const std::string folder = DirectoryName(directory);
  TTableRestorer restorer(topic, exchange);
  TImportResult result;
  try {
    RefuseSameTable(topic, folder, table_name);
    exchange.SetDatabaseName(folder);
    exchange.SetTableName(table_name);
    exchange.Open();
    topic.Open();
    RequireTopicFields(topic, exchange);

    restorer.DisableControls();
    topic.First();
    MergeRecords(topic, exchange, result);

    exchange.Close();
    topic.Close();
    topic.Open();
    topic.First();
    restorer.EnableControls();
  } catch (...) {
    restorer.Restore();
    throw;
  }
  return result;
}

}  // namespace kestrel::schema
