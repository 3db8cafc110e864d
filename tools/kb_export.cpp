// kbtool export-html and export-md.
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/EngineTable.h"
#include "export/topic_source.h"
#include "export/tree_export.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_record_id.h"
#include "tools/kb_table.h"

namespace kestrel::tools {
namespace {

using TFolderExport = exporting::TExportReport (*)(exporting::TTopicSource&, const std::filesystem::path&,
                                                   const exporting::TExportProgress&);

// The body of both export commands, which differ only in the function passed as `write`.
// Unreadable pages do not stop the export: they come back as problems in the report.
bool ExportFolder(TCommandLine& line, std::ostream& out, std::ostream& err, TFolderExport write) {
  line.Require({"--subtree"}, {}, {"DIR"});
  const std::optional<std::string> subtree_text = line.Value("--subtree");
  // The ID is parsed before the table is opened, so a malformed one is a usage error whatever the
  // state of the knowledge base. Without --subtree the value stays empty.
  const std::optional<int32_t> subtree =
      subtree_text ? std::optional<int32_t>(RecordId(*subtree_text)) : std::nullopt;
  std::unique_ptr<engine::TEngineTable> table = KnowledgeBaseTable(line.KnowledgeBase());
  table->SetReadOnly(true);
  table->Open();
  exporting::TTopicSource source(*table, subtree);
  const exporting::TExportReport report = write(source, line.Argument(0), {});
  table->Close();
  // Problems are printed only after the export has ended and the table is closed.
  for (const std::string& problem : report.problems) err << problem << "\n";
  out << report.topics << (report.topics == 1 ? " topic" : " topics") << " written to " << line.Argument(0)
      << "\n";
  // One problem is enough for false, even though the other topics were written and counted above.
  return report.problems.empty();
}

}  // namespace

bool ExportHtml(TCommandLine& line, std::ostream& out, std::ostream& err) {
  return ExportFolder(line, out, err, &exporting::ExportHtml);
}

bool ExportMarkdown(TCommandLine& line, std::ostream& out, std::ostream& err) {
  return ExportFolder(line, out, err, &exporting::ExportMarkdown);
}

}  // namespace kestrel::tools
