// TMemoryTopicTree: a topic tree held in plain memory, the host kbtool and
// the tests read the table into; the editor's tree widget is the other host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "schema/topic_tree_reading.h"

namespace kestrel::schema {

class TMemoryTreeNode final : public TTreeNode {
 public:
  int32_t Key() const { return key_; }
  const std::string& Caption() const { return caption_; }
  std::optional<int32_t> Picture() const { return picture_; }
  TMemoryTreeNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TMemoryTreeNode>>& Children() const { return children_; }

 private:
  friend class TMemoryTopicTree;

  int32_t key_ = 0;
  std::string caption_;
  std::optional<int32_t> picture_;
  TMemoryTreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TMemoryTreeNode>> children_;
};

// Walks and freeing run without recursion, so a tree of any depth (a chain
// of a million records) neither overflows the stack nor takes it with it.
class TMemoryTopicTree final : public TTopicTreeHost {
 public:
  TMemoryTopicTree() = default;
  ~TMemoryTopicTree() override;
  TMemoryTopicTree(const TMemoryTopicTree&) = delete;
  TMemoryTopicTree& operator=(const TMemoryTopicTree&) = delete;

  TTreeNode* CreateNode(TTreeNode* parent, int32_t key, const std::string& caption) override;
  void MoveToLastChild(TTreeNode* node, TTreeNode* parent) override;
  std::string Caption(const TTreeNode* node) const override;
  void SetCaption(TTreeNode* node, const std::string& caption) override;
  void SetPicture(TTreeNode* node, std::optional<int32_t> picture) override;
  void FreeNode(TTreeNode* node) override;
  TTreeNode* ParentOf(const TTreeNode* node) const override;
  std::vector<int32_t> TopLevelKeys() const override;

  const std::vector<std::unique_ptr<TMemoryTreeNode>>& TopLevel() const { return top_level_; }
  // Every node in pre-order (a node before its children, children in order),
  // with its depth from 0 at the top level.
  void Walk(const std::function<void(const TMemoryTreeNode& node, int depth)>& visit) const;
  // The keys below `node` and its own, every node after the nodes below it
  // (the order in which their records can be deleted).
  static std::vector<int32_t> ChildrenFirst(const TMemoryTreeNode& node);

 private:
  static TMemoryTreeNode& Node(TTreeNode* node);
  std::vector<std::unique_ptr<TMemoryTreeNode>>& SiblingsOf(TMemoryTreeNode* parent);
  // Takes `node` out of its parent's (or the top level's) children.
  std::unique_ptr<TMemoryTreeNode> Detach(TMemoryTreeNode& node);
  // Frees `node` and its subtree level by level.
  static void Dismantle(std::unique_ptr<TMemoryTreeNode> node);

  std::vector<std::unique_ptr<TMemoryTreeNode>> top_level_;
};

}  // namespace kestrel::schema
