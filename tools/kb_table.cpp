/*
 * Turns a path from the command line into a configured table object, and makes stored text
 * printable on one terminal line. KnowledgeBaseTable splits its path with SplitTablePath and
 * leaves the access mode, opening and closing to its caller. OneLineText replaces the separators
 * and backslashes first and then hands its result to EscapeControls for the control characters
 * that remain.
 */
#include "tools/kb_table.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "schema/topic_schema.h"

namespace kestrel::tools {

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
      case '\\':
        result += "\\\\";
        break;
      default:
        result += c;
    }
  }
  // Must come last: the backslashes added here would be doubled by the loop above, and a tab would
  // turn into \x09 instead of \t.
  return EscapeControls(result);
}

std::string EscapeControls(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  char code[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    // C1 controls (U+0080..U+009F) are two bytes in UTF-8, C2 80..C2 9F.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                    static_cast<uint8_t>(text[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      result += code;
    } else if (c1) {
      std::snprintf(code, sizeof code, "\\u%04X", static_cast<uint8_t>(text[++i]));
      result += code;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace kestrel::tools
