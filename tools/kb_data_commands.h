// The kbtool commands that read and change records, each in a file of its
// own (kb_list_json.cpp, kb_tree.cpp, kb_get.cpp, kb_put.cpp, kb_delete.cpp,
// kb_exchange.cpp, kb_search.cpp, kb_export.cpp, kb_import_notes.cpp). Every change goes through the table object in shared
// mode, except a put with --exclusive. Failures are exceptions; usage errors
// EUsageError.
#pragma once

#include <istream>
#include <ostream>

namespace kestrel::engine {
class TEngineTable;
}

namespace kestrel::tools {

class TCommandLine;

// The records of the open `table` in its order, as a JSON array of objects.
void ListJson(engine::TEngineTable& table, std::ostream& out);
void Tree(TCommandLine& line, std::ostream& out);
void Get(TCommandLine& line, std::ostream& out);
// `in` is read for the file name "-".
void Put(TCommandLine& line, std::istream& in, std::ostream& out);
void DeleteRecords(TCommandLine& line, std::ostream& out);
void ExportNew(TCommandLine& line, std::ostream& out);
void Import(TCommandLine& line, std::ostream& out);
// A CherryTree document, a folder of Markdown files: new topics, and the report.
void ImportCherryTree(TCommandLine& line, std::ostream& out);
void ImportMarkdown(TCommandLine& line, std::ostream& out);
// Prints every match; pages that cannot be read go to `err`, and the
// result is false then.
bool Search(TCommandLine& line, std::ostream& out, std::ostream& err);
// Write the tree, or the subtree of --subtree, into a new folder; pages that
// cannot be read go to `err`, and the result is false then.
bool ExportHtml(TCommandLine& line, std::ostream& out, std::ostream& err);
bool ExportMarkdown(TCommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace kestrel::tools
