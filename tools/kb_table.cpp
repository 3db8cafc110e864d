/*
 * Turns a path from the command line into a configured table object and escapes text for
 * line-based output. KnowledgeBaseTable gets its directory and name from SplitTablePath and leaves
 * Open to the caller, who can first set read-only, exclusive or another index.
 */
#include "tools/kb_table.h"

#include <filesystem>

#include "schema/topic_schema.h"

namespace kestrel::tools {

// "data/kb.dat" gives "data/" and "kb.dat"; a bare "kb.dat" leaves the directory empty.
TTablePath SplitTablePath(const std::string& path) {
  const std::filesystem::path file(path);
  TTablePath parts;
  parts.name = file.filename().string();
  // A DatabaseName without a "/" would name the current directory.
  if (file.has_parent_path()) parts.directory = file.parent_path().string() + "/";
  return parts;
}

std::unique_ptr<engine::TEngineTable> KnowledgeBaseTable(const std::string& path) {
  const TTablePath parts = SplitTablePath(path);
  auto table = std::make_unique<engine::TEngineTable>();
  table->SetDatabaseName(parts.directory);
  table->SetTableName(parts.name);
  table->SetIndexFieldNames(std::string(schema::kParentTopicFields));
  return table;
}

std::string OneLineText(std::string_view text) {
  std::string result;
  for (char c : text) {
    switch (c) {
      case '\t':
        result += "\\t";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      // Escaped too, so that a backslash followed by "n" in the text differs from a line feed.
      case '\\':
        result += "\\\\";
        break;
      default:
        result += c;
    }
  }
  return result;
}

}  // namespace kestrel::tools
