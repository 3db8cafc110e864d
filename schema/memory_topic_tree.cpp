#include "schema/memory_topic_tree.h"

#include <algorithm>
#include <stdexcept>

namespace kestrel::schema {
namespace {

void WalkBelow(const std::vector<std::unique_ptr<TMemoryTreeNode>>& nodes, int depth,
               const std::function<void(const TMemoryTreeNode&, int)>& visit) {
  for (const auto& node : nodes) {
    visit(*node, depth);
    WalkBelow(node->Children(), depth + 1, visit);
  }
}

}  // namespace

TMemoryTreeNode& TMemoryTopicTree::Node(TTreeNode* node) { return static_cast<TMemoryTreeNode&>(*node); }

std::vector<std::unique_ptr<TMemoryTreeNode>>& TMemoryTopicTree::SiblingsOf(TMemoryTreeNode* parent) {
  return parent != nullptr ? parent->children_ : top_level_;
}

std::unique_ptr<TMemoryTreeNode> TMemoryTopicTree::Detach(TMemoryTreeNode& node) {
  auto& siblings = SiblingsOf(node.parent_);
  auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == &node; });
  if (at == siblings.end()) throw std::logic_error("the node is not in the tree");
  std::unique_ptr<TMemoryTreeNode> owned = std::move(*at);
  siblings.erase(at);
  owned->parent_ = nullptr;
  return owned;
}

TTreeNode* TMemoryTopicTree::CreateNode(TTreeNode* parent, int32_t key, const std::string& caption) {
  auto node = std::make_unique<TMemoryTreeNode>();
  node->key_ = key;
  node->caption_ = caption;
  node->parent_ = parent != nullptr ? &Node(parent) : nullptr;
  TMemoryTreeNode* made = node.get();
  SiblingsOf(made->parent_).push_back(std::move(node));
  return made;
}

void TMemoryTopicTree::MoveToLastChild(TTreeNode* node, TTreeNode* parent) {
  TMemoryTreeNode* new_parent = parent != nullptr ? &Node(parent) : nullptr;
  for (TMemoryTreeNode* at = new_parent; at != nullptr; at = at->parent_) {
    if (at == node) throw std::logic_error("a node cannot move below itself");
  }
  std::unique_ptr<TMemoryTreeNode> owned = Detach(Node(node));
  owned->parent_ = new_parent;
  SiblingsOf(new_parent).push_back(std::move(owned));
}

std::string TMemoryTopicTree::Caption(const TTreeNode* node) const {
  return static_cast<const TMemoryTreeNode&>(*node).caption_;
}

void TMemoryTopicTree::SetCaption(TTreeNode* node, const std::string& caption) {
  Node(node).caption_ = caption;
}

void TMemoryTopicTree::SetPicture(TTreeNode* node, std::optional<int32_t> picture) {
  Node(node).picture_ = picture;
}

void TMemoryTopicTree::FreeNode(TTreeNode* node) { Detach(Node(node)); }

TTreeNode* TMemoryTopicTree::ParentOf(const TTreeNode* node) const {
  return static_cast<const TMemoryTreeNode&>(*node).parent_;
}

void TMemoryTopicTree::Walk(const std::function<void(const TMemoryTreeNode& node, int depth)>& visit) const {
  WalkBelow(top_level_, 0, visit);
}

}  // namespace kestrel::schema
