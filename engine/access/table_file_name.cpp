/*
 * Builds table file names and directory prefixes from text alone, without looking at the disk.
 */
#include "engine/access/table_file_name.h"

#include "base/text.h"

namespace kestrel::engine {

namespace {}  // namespace

std::string TableFileName(std::string_view name, std::string_view extension) {
  std::string_view base = base::TrimBlanks(name);
  const size_t separator = base.find_last_of("/\\");
  const size_t dot = base.find_last_of('.');
  // A dot before the last separator belongs to a directory: "db.v1/T" keeps its whole base and
  // becomes "db.v1/T.DAT".
  if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) {
    base = base.substr(0, dot);
  }
  std::string result(base);
  result += extension;
  return result;
}

std::string TableDirectory(std::string_view directory) {
  std::string result(directory);
  if (!result.empty() && result.back() != '/' && result.back() != '\\') result += '/';
  return result;
}

}  // namespace kestrel::engine
