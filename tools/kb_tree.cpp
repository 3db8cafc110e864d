// kbtool tree.
#include "tools/kb_tree.h"

#include "engine/EngineTable.h"
#include "engine/table_read_hold.h"
#include "schema/topic_schema.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_table.h"

namespace kestrel::tools {

// Changes the order of the caller's table and leaves it changed, so a caller that needs another
// order must set it again. The hold lasts until the return, when the tree is complete.
std::unique_ptr<schema::TMemoryTopicTree> ReadTree(engine::TEngineTable& table) {
  table.SetIndexFieldNames(std::string(schema::kParentTopicFields));
  auto tree = std::make_unique<schema::TMemoryTopicTree>();
  schema::TTopicTreeReader reader(*tree);
  // One consistent picture: no post of another process lands in the tree.
  const engine::TTableReadHold hold(table);
  reader.Read(table);
  return tree;
}

void Tree(TCommandLine& line, std::ostream& out) {
  line.Require({}, {});
  std::unique_ptr<engine::TEngineTable> table = KnowledgeBaseTable(line.KnowledgeBase());
  table->SetReadOnly(true);
  table->Open();
  std::unique_ptr<schema::TMemoryTopicTree> tree = ReadTree(*table);
  // The tree is in memory by now, so a slow reader of the output does not keep the table open.
  table->Close();
  tree->Walk([&](const schema::TMemoryTreeNode& node, int depth) {
    // Two spaces per level: a node at depth 3 is indented by 6.
    out << std::string(2 * static_cast<size_t>(depth), ' ') << OneLineText(node.Caption()) << " ["
        << node.Key() << "]\n";
  });
}

}  // namespace kestrel::tools
