// TTopicSource: the topics an export writes, read from an open knowledge
// base. The tree is read once, as the editor reads it (Parent;Sequence
// order, one consistent picture); the pages of each topic are read when the
// export comes to it, one record at a time under read access of its own, so
// that a long export keeps no other process from posting for long and holds
// one topic's pages in memory at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/rtf/rtf_document.h"
#include "schema/memory_topic_tree.h"

namespace kestrel::engine {
class TEngineTable;
}

namespace kestrel::exporting {

struct TTopicPages {
  int32_t id = 0;
  std::string caption;
  std::optional<int32_t> status;
  std::optional<std::string> modified;  // "YYYY-MM-DD"
  content::rtf::TDocument tutor;
  content::rtf::TDocument notes;
  content::rtf::TDocument example;
  // A line for each page that could not be read; the page is left empty.
  std::vector<std::string> problems;
};

class TTopicSource {
 public:
  // `table` open; `subtree`: only that topic and those below it, else the
  // whole tree. std::runtime_error when the tree has no topic `subtree`.
  TTopicSource(engine::TEngineTable& table, std::optional<int32_t> subtree);

  // The top of what is exported: the subtree's node, or the top-level nodes.
  const std::vector<const schema::TMemoryTreeNode*>& Roots() const { return roots_; }
  size_t Count() const { return count_; }

  // Every exported node in pre-order with its depth (0 for the roots), without recursion.
  void Walk(const std::function<void(const schema::TMemoryTreeNode& node, int depth)>& visit) const;

  // The pages of the node's record. A record deleted since the tree was read
  // gives its caption and empty pages, with a problem saying so.
  TTopicPages Read(const schema::TMemoryTreeNode& node);

 private:
  engine::TEngineTable& table_;
  schema::TMemoryTopicTree tree_;
  std::vector<const schema::TMemoryTreeNode*> roots_;
  size_t count_ = 0;
};

}  // namespace kestrel::exporting
