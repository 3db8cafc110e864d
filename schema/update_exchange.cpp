/*
 * Carries topic records between the knowledge base and a second table with its fields, in both
 * directions. The export walks the topic table under a filter and copies each record by field
 * name; the import walks the other table twice, first to plan and count, then to write, and saves
 * the records it will overwrite in between. Both build a TTableRestorer before they touch a table,
 * work inside a try block, and restore and rethrow on failure. The helpers read whichever record
 * the last First, Next or Locate made current, so the order of these calls matters.
 */
#include "schema/update_exchange.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string_view>

#include "base/text.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "schema/kept_records.h"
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
  // "" becomes "./", "out" becomes "out/", and a name that ends in either slash stays as it is.
  if (directory.empty()) return "./";
  if (directory.back() == '/' || directory.back() == '\\') return directory;
  return directory + "/";
}

// The data file the table object opens, for comparing tables; letter case
// is ignored because a table opens under a name that differs only in case.
std::string ComparablePath(const std::string& database_name, const std::string& table_name) {
  std::string directory;
  // A name without a colon or slash is no path: the directory stays empty and absolute() below
  // resolves the file against the current directory.
  if (database_name.find_first_of(":\\/") != std::string::npos) {
    directory = database_name;
    std::replace(directory.begin(), directory.end(), '\\', '/');
    directory = engine::TableDirectory(directory);
  }
  // weakly_canonical accepts a path whose file does not exist, which the export needs: it compares
  // before the day's table is created. It also removes "." and "..", so "./kb" and the full path
  // of the same file compare equal.
  return base::LowerAscii(
      std::filesystem::weakly_canonical(
          std::filesystem::absolute(directory + engine::TableFileName(table_name, ".DAT")))
          .string());
}

void RefuseSameTable(const TEngineTable& topic, const std::string& directory, const std::string& table_name) {
  // Callers run this before they create, open or empty anything, which is what makes the "nothing
  // was changed" of the message true.
  if (ComparablePath(topic.DatabaseName(), topic.TableName()) == ComparablePath(directory, table_name)) {
    throw std::runtime_error("The update table " + table_name +
                             " is the knowledge base itself; nothing was changed.");
  }
}

// Puts the tables back as the editor expects them after a failed exchange.
class TTableRestorer {
 public:
  // was_open_ is read here, so the object must be built before the exchange closes or opens the
  // topic table.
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
      // A copy that fails between Edit or Append and the posting leaves a half-filled record; it
      // is cancelled before Close so that it is not stored.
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
    // Outside the try block, so the controls come back even when closing or reopening a table
    // failed. The flag keeps the enabling paired with a disabling that took place.
    if (disabled_) topic_.EnableControls();
  }

 private:
  TEngineTable& topic_;
  TEngineTable& exchange_;
  bool was_open_;
  bool disabled_ = false;
};

void CopyNewRecords(TEngineTable& topic, TEngineTable& exchange, TExportResult& result) {
  // Expects an opened, empty exchange table. The ID is posted first, then the fields are set on
  // the same record; the last values are still pending until Append stores them and starts the
  // next record. After the last topic record one empty record is therefore left over for the
  // caller to drop.
  for (topic.First(); !topic.Eof(); topic.Next()) {
    exchange.Edit();
    exchange.FieldByName(kFieldId).SetValue(topic.FieldByName(kFieldId).Value());
    exchange.Post();
    // The count comes from the topic table but the index goes into the exchange table, which must
    // have at least as many fields. Values are matched by name, so the order of the fields may
    // differ.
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
  // Only names are compared. Further fields of the source are allowed, and a field of another type
  // passes here and can still fail while its value is copied.
  for (int i = 0; i < topic.FieldCount(); ++i) {
    const std::string& name = topic.Fields(i).Name();
    if (source.FindField(name) == nullptr) {
      throw std::runtime_error("The table " + source.TableName() + " has no field '" + name +
                               "' of the knowledge base; nothing was imported.");
    }
  }
}

// The record of the source's current ID is current in `topic`: whether the
// import leaves it as it is.
bool CopiedFieldsEqual(const TEngineTable& topic, const TEngineTable& source) {
  // Notes and Code are not compared, because the import leaves them alone in a known record: a
  // source that differs only there counts as unchanged.
  for (std::string_view name : kUpdatedFields) {
    if (!(topic.FieldByName(name).Value() == source.FieldByName(name).Value())) return false;
  }
  return true;
}

// A missing or unreadable date is never later.
bool Later(const engine::TValue& date, const engine::TValue& than) {
  double days = 0;
  double than_days = 0;
  // The order of the two checks decides the case where neither date is readable: the answer is
  // false. Equal dates are not later either.
  if (!date.ToDateTime(engine::TLiteralFormat::Fixed(), &days)) return false;
  if (!than.ToDateTime(engine::TLiteralFormat::Fixed(), &than_days)) return true;
  return days > than_days;
}

// An update that is no later edit of the same topic: another caption, and
// either not newer or under another parent as well.
bool LooksLikeAnotherTopic(const TEngineTable& topic, const TEngineTable& source) {
  // With the same caption the answer is no, whatever the date and parent. "Owls" against a newer
  // "Kestrels" under another parent is yes; "Crows" against a newer "Crows and rooks" under the
  // same parent is no.
  if (topic.FieldByName(kFieldTopic).Value() == source.FieldByName(kFieldTopic).Value()) return false;
  return !Later(source.FieldByName(kFieldModified).Value(), topic.FieldByName(kFieldModified).Value()) ||
         !(source.FieldByName(kFieldParent).Value() == topic.FieldByName(kFieldParent).Value());
}

// Counts what the import will do and returns the IDs of the stored records
// it will change, in source order; changes nothing.
std::vector<int32_t> PlanMerge(TEngineTable& topic, TEngineTable& source, TImportResult& result) {
  std::vector<int32_t> replaced;
  std::set<int32_t> seen;
  // The field object gives the value of the current record, so one lookup serves the whole walk.
  const engine::TField& source_id = source.FieldByName(kFieldId);
  for (source.First(); !source.Eof(); source.Next()) {
    if (source_id.IsNull()) {
      ++result.skipped;
      continue;
    }
    // A second source record of one ID updates what the first one wrote,
    // which the knowledge base did not hold before or has kept already.
    if (!seen.insert(source_id.AsInteger()).second) {
      // Two source records with the new ID 7 count as one appended and one updated. As the repeat
      // stops here, `replaced` holds no ID twice.
      ++result.updated;
      continue;
    }
    // A successful Locate also makes the stored record current, and the two comparisons below read
    // it.
    if (!topic.Locate("id", source_id.Value(), engine::kPartialKey)) {
      ++result.appended;
    } else if (CopiedFieldsEqual(topic, source)) {
      ++result.unchanged;
    } else {
      ++result.updated;
      replaced.push_back(source_id.AsInteger());
      if (LooksLikeAnotherTopic(topic, source)) {
        result.different_topics.push_back({source_id.AsInteger(), topic.FieldByName(kFieldTopic).AsString(),
                                           source.FieldByName(kFieldTopic).AsString()});
      }
    }
  }
  return replaced;
}

void MergeRecords(TEngineTable& topic, TEngineTable& source) {
  const engine::TField& source_id = source.FieldByName(kFieldId);
  for (source.First(); !source.Eof(); source.Next()) {
    if (source_id.IsNull()) continue;
    // Asked anew for each record instead of taken from the plan, so a repeated ID finds the record
    // its first occurrence appended. Moving on to the next record posts the pending one; there is
    // no Post inside the loop.
    if (topic.Locate("id", source_id.Value(), engine::kPartialKey)) {
      topic.Edit();
      for (std::string_view name : kUpdatedFields) {
        topic.FieldByName(name).SetValue(source.FieldByName(name).Value());
      }
    } else {
      topic.Append();
      for (int i = 0; i < topic.FieldCount(); ++i) {
        engine::TField& target = topic.Fields(i);
        target.SetValue(source.FieldByName(target.Name()).Value());
      }
    }
  }
  // The last record has no successor to post it. When no source record had an ID nothing is
  // pending, and Post is left out.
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
    result.table_name = TodaysTableName(kUpdateTableStem, session);
    // Must come before the table is created and emptied, or an export into the knowledge base
    // would wipe the records it is to copy.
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
    // No index name means the primary index, which gives the walk its ID order. The index is
    // switched while the table is closed, here and on the way back.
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
    // From here on a failure no longer enables the controls a second time, since the restorer has
    // noted this call.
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
                            const std::string& table_name, TImportMode mode) {
  const std::string folder = DirectoryName(directory);
  TTableRestorer restorer(topic, exchange);
  TImportResult result;
  result.dry_run = mode == TImportMode::kDryRun;
  try {
    RefuseSameTable(topic, folder, table_name);
    exchange.SetDatabaseName(folder);
    exchange.SetTableName(table_name);
    exchange.Open();
    // The restorer has already noted whether the table was open, so a failed import closes again
    // what was opened here.
    topic.Open();
    RequireTopicFields(topic, exchange);

    restorer.DisableControls();
    topic.First();
    const std::vector<int32_t> replaced = PlanMerge(topic, exchange, result);
    if (!replaced.empty()) {
      const std::string kept_directory = TableDirectoryOf(topic);
      // The name is chosen in a dry run too, so that the report can tell where the records would
      // go.
      result.replaced_table = FreeReplacedTableName(kept_directory, topic.Session());
      result.replaced_path = KeptTablePath(kept_directory, result.replaced_table);
      if (!result.dry_run) {
        try {
          KeepRecords(topic, replaced, kept_directory, result.replaced_table);
        } catch (const ERecordsNotKept& error) {
          // Thrown again as the same type, so callers can still tell this case, in which the merge
          // has not begun, from a merge that stopped halfway.
          throw ERecordsNotKept(std::string(error.what()) + "; nothing was imported.");
        }
      }
    }
    if (!result.dry_run) {
      topic.First();
      try {
        MergeRecords(topic, exchange);
      } catch (const std::exception& error) {
        // With no table of kept records there is nothing to point the user to, and the error goes
        // on unaltered.
        if (result.replaced_table.empty()) throw;
        throw std::runtime_error(std::string(error.what()) +
                                 "\nThe import stopped there; the records it replaced are kept in " +
                                 result.replaced_table + ", whose import brings them back.");
      }
    }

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

namespace {

// Gives "1 replaced record looks" but "2 replaced records look"; zero takes the plural.
std::string Counted(size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string ImportReport(const TImportResult& result) {
  std::string text = std::to_string(result.updated) + " updated, " + std::to_string(result.appended) +
                     " appended, " + std::to_string(result.unchanged) + " unchanged";
  if (result.skipped > 0) text += ", " + std::to_string(result.skipped) + " skipped (no ID)";
  text += "\n";
  if (!result.different_topics.empty()) {
    text += Counted(result.different_topics.size(), "replaced record looks", "replaced records look") +
            " like a different topic (ID: stored caption, then the imported one):\n";
    for (const TDifferentTopic& each : result.different_topics) {
      text += "  " + std::to_string(each.id) + ": \"" + each.stored_topic + "\" replaced by \"" +
              each.incoming_topic + "\"\n";
    }
  }
  if (result.dry_run) {
    text += "Dry run: nothing was changed.";
    // An empty replaced_table stands for "nothing replaced" in both modes. The path is given only
    // after a real import, as a dry run makes no file.
    text += result.replaced_table.empty()
                ? " No stored record would be replaced.\n"
                : " The replaced records would be kept in " + result.replaced_table + ".\n";
  } else if (result.replaced_table.empty()) {
    text += "No stored record was replaced.\n";
  } else {
    text += "The replaced records are kept in " + result.replaced_table + " (" + result.replaced_path +
            "); importing it brings them back.\n";
  }
  return text;
}

}  // namespace kestrel::schema
