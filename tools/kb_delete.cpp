// kbtool delete.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "schema/kept_records.h"
#include "tools/command_line.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_record_id.h"
#include "tools/kb_table.h"
#include "tools/kb_tree.h"

namespace kestrel::tools {
// Finds the node in the tree first, so that the whole set to delete is known before anything
// changes, then copies that set to a kept table and only after that deletes it record by record.
// There is no rollback: a failure in the delete loop leaves the records deleted so far gone.
void DeleteRecords(TCommandLine& line, std::ostream& out) {
  line.Require({}, {"--subtree"}, {"ID"});
  const int32_t id = RecordId(line.Argument(0));
  std::unique_ptr<engine::TEngineTable> table = KnowledgeBaseTable(line.KnowledgeBase());
  table->Open();
  // The records below are the ones the editor's tree shows below the node.
  const std::unique_ptr<schema::TMemoryTopicTree> tree = ReadTree(*table);
  const schema::TMemoryTreeNode* node = nullptr;
  tree->Walk([&](const schema::TMemoryTreeNode& each, int) {
    if (each.Key() == id) node = &each;
  });
  if (node == nullptr)
    throw std::runtime_error("The knowledge base has no record with ID " + std::to_string(id) + ".");
  // The count is of direct children: a node with 2 children and 5 grandchildren is refused with "2
  // child record(s)".
  if (!node->Children().empty() && !line.Flag("--subtree")) {
    throw std::runtime_error("Record " + std::to_string(id) + " has " +
                             std::to_string(node->Children().size()) +
                             " child record(s); nothing was deleted. --subtree deletes them with it.");
  }
  // Descendants come before their parent, so a delete that stops half-way leaves no record below
  // one already deleted.
  const std::vector<int32_t> keys = schema::TMemoryTopicTree::ChildrenFirst(*node);
  // Kept first, so that no record is deleted without a copy to import back.
  const std::string directory = schema::TableDirectoryOf(*table);
  std::string kept;
  try {
    kept = schema::DeletedTableFor(directory, keys, table->Session());
    schema::KeepRecords(*table, keys, directory, kept);
  } catch (const schema::ERecordsNotKept& error) {
    throw std::runtime_error(std::string(error.what()) + "; nothing was deleted.");
  }
  // ReadTree left the table in Parent;Sequence order; that order is dropped before the loop finds
  // each record by its ID.
  table->SetIndexFieldNames("");
  try {
    for (int32_t key : keys) {
      LocateRecord(*table, key);
      table->Delete();
      // Printed after the delete, so on a failure the output lists just the records already gone.
      out << key << "\n";
    }
  } catch (const std::exception& error) {
    throw std::runtime_error(
        std::string(error.what()) + "\nThe delete stopped there; the records are kept in " +
        schema::KeptTablePath(directory, kept) + ", whose import brings back those deleted.");
  }
  table->Close();
  out << "kept in " << schema::KeptTablePath(directory, kept) << "; importing it brings them back\n";
}

}  // namespace kestrel::tools
