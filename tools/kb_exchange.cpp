// kbtool export-new and import.
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "schema/update_exchange.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_table.h"

namespace kestrel::tools {

void ExportNew(TCommandLine& line, std::ostream& out) {
  line.Require({"--dir"}, {});
  const std::string directory = line.Value("--dir").value_or("./");
  // Checked before the table object is made, so a mistyped directory ends the command without
  // touching the knowledge base.
  if (!std::filesystem::is_directory(directory)) {
    throw std::runtime_error("There is no directory " + directory + "; nothing was exported.");
  }
  std::unique_ptr<engine::TEngineTable> topic = KnowledgeBaseTable(line.KnowledgeBase());
  engine::TEngineTable exchange;
  // The knowledge base table is handed over unopened here, whereas Import opens it before its
  // call.
  const schema::TExportResult result = schema::ExportNewRecords(
      *topic, exchange, line.Value("--dir").value_or("./"), engine::TFileSession::Instance());
  topic->Close();
  out << result.data_path << "\n";
}

void Import(TCommandLine& line, std::ostream& out) {
  line.Require({}, {"--dry-run"}, {"UPDATE (the update table's data file)"});
  std::unique_ptr<engine::TEngineTable> topic = KnowledgeBaseTable(line.KnowledgeBase());
  topic->Open();
  engine::TEngineTable exchange;
  // The update table is one path on the command line but two arguments below: "in/upd.dat" becomes
  // "in/" and "upd.dat".
  const TTablePath update = SplitTablePath(line.Argument(0));
  // A dry run takes the same path through the code and differs only in the mode passed, so its
  // report has the same form as that of a real import.
  const schema::TImportResult result = schema::ImportRecords(
      *topic, exchange, update.directory, update.name,
      line.Flag("--dry-run") ? schema::TImportMode::kDryRun : schema::TImportMode::kImport);
  topic->Close();
  out << schema::ImportReport(result);
}

}  // namespace kestrel::tools
