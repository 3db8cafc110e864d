// kbtool import-ctb and import-md: another notes program's documents added
// to a knowledge base as new topics.
#include <chrono>
#include <ctime>
#include <memory>

#include "engine/EngineTable.h"
#include "import/cherry_document.h"
#include "import/markdown_folder.h"
#include "import/topic_writer.h"
#include "schema/topic_tree_reading.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_table.h"

namespace kestrel::tools {
namespace {

// Today in the local time zone as a date value: days since 30 December 1899.
double LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  using namespace std::chrono;
  const sys_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                     static_cast<unsigned>(local.tm_mday)};
  return static_cast<double>((day - sys_days{year{1899} / December / 30}).count());
}

// Reads the source, then adds it under --under; the report goes to `out`.
void ImportTopics(TCommandLine& line, std::ostream& out,
                  std::vector<import::TImportedTopic> (*read)(const std::filesystem::path&, import::TImportReport&)) {
  line.Require({"--under"}, {}, {"SOURCE"});
  import::TImportTarget target;
  target.under = line.IntegerValue("--under").value_or(schema::kRootValue);
  target.modified_day = LocalToday();
  import::TImportReport report;
  const std::vector<import::TImportedTopic> topics = read(line.Argument(0), report);

  std::unique_ptr<engine::TEngineTable> table = KnowledgeBaseTable(line.KnowledgeBase());
  table->Open();
  const schema::TTopicNodeList no_nodes;
  try {
    import::WriteImportedTopics(*table, no_nodes, target, topics, report);
  } catch (const import::EImportError&) {
    table->Close();
    throw;
  } catch (const std::exception& error) {
    table->Close();
    throw std::runtime_error(std::string(error.what()) + "\n" + std::to_string(report.topics_made) + " of " +
                             std::to_string(report.topics_read) + " topics were made before the failure.");
  }
  table->Close();
  out << report.Text();
}

}  // namespace

void ImportCherryTree(TCommandLine& line, std::ostream& out) {
  ImportTopics(line, out, &import::ReadCherryTreeDocument);
}

void ImportMarkdown(TCommandLine& line, std::ostream& out) { ImportTopics(line, out, &import::ReadMarkdownFolder); }

}  // namespace kestrel::tools
