// TCheckFinding: one problem a table check found, in the file it lies in, at
// a place (a record, a page, a block, a field) with what is wrong there.
#pragma once

#include <string>

namespace kestrel::engine {

struct TCheckFinding {
  std::string file;   // the file's name without its directory, e.g. "kb.IDX"
  std::string where;  // e.g. "index ParentTopic", "record 4 (ID 7) Notes", "block 1536"
  std::string what;

  // "file: where: what" on one line.
  std::string Line() const { return file + ": " + (where.empty() ? "" : where + ": ") + what; }
};

}  // namespace kestrel::engine
