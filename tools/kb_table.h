// The table object of a knowledge base named on kbtool's command line.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/EngineTable.h"

namespace kestrel::tools {

// The directory part of `path` as the table object's DatabaseName spells a
// directory ("" for the current one, else ending in "/"), and the file name.
struct TTablePath {
  std::string directory;
  std::string name;
};
TTablePath SplitTablePath(const std::string& path);

// Not yet open, shared unless told otherwise, on the Parent;Sequence index.
std::unique_ptr<engine::TEngineTable> KnowledgeBaseTable(const std::string& path);

// `text` kept on one line, apart from the fields beside it: tab, line feed,
// carriage return and backslash as \t, \n, \r and \\, the other control
// characters as EscapeControls gives them.
std::string OneLineText(std::string_view text);
// Every other control character (C0, DEL, C1) as \xNN or \u00NN, so that no
// caption can retitle or recolour the terminal it is printed on.
std::string EscapeControls(std::string_view text);

}  // namespace kestrel::tools
