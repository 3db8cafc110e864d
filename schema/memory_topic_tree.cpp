/*
 * Keeps a topic tree in which each node owns its children and points back to its parent, with the
 * top level as a list of its own. The lists hold owning pointers to nodes on the heap, so a node
 * pointer handed out stays valid through moves, until that node or one above it is freed. Moving
 * and freeing a node both begin with Detach, and whole subtrees are handled with an explicit
 * stack.
 */
#include "schema/memory_topic_tree.h"

#include <algorithm>
#include <stdexcept>

namespace kestrel::schema {

TMemoryTopicTree::~TMemoryTopicTree() {
  for (auto& node : top_level_) Dismantle(std::move(node));
}

void TMemoryTopicTree::Dismantle(std::unique_ptr<TMemoryTreeNode> node) {
  std::vector<std::unique_ptr<TMemoryTreeNode>> pending;
  pending.push_back(std::move(node));
  while (!pending.empty()) {
    std::unique_ptr<TMemoryTreeNode> next = std::move(pending.back());
    pending.pop_back();
    // With its children moved out, next is destroyed alone at the end of the turn; otherwise each
    // destructor would run those of its children, nested as deep as the tree.
    for (auto& child : next->children_) pending.push_back(std::move(child));
  }
}

TMemoryTreeNode& TMemoryTopicTree::Node(TTreeNode* node) { return static_cast<TMemoryTreeNode&>(*node); }

std::vector<std::unique_ptr<TMemoryTreeNode>>& TMemoryTopicTree::SiblingsOf(TMemoryTreeNode* parent) {
  return parent != nullptr ? parent->children_ : top_level_;
}

std::unique_ptr<TMemoryTreeNode> TMemoryTopicTree::Detach(TMemoryTreeNode& node) {
  auto& siblings = SiblingsOf(node.parent_);
  auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == &node; });
  if (at == siblings.end()) throw std::logic_error("the node is not in the tree");
  // Ownership is taken before the erase, which would otherwise destroy the node with its subtree.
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
  // Checked before anything is detached, so a refused move leaves the tree as it was. Placed below
  // itself, the node would be owned by its own subtree and out of reach from the top level.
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

void TMemoryTopicTree::FreeNode(TTreeNode* node) { Dismantle(Detach(Node(node))); }

std::vector<int32_t> TMemoryTopicTree::TopLevelKeys() const {
  std::vector<int32_t> keys;
  keys.reserve(top_level_.size());
  for (const auto& node : top_level_) keys.push_back(node->Key());
  return keys;
}

TTreeNode* TMemoryTopicTree::ParentOf(const TTreeNode* node) const {
  return static_cast<const TMemoryTreeNode&>(*node).parent_;
}

void TMemoryTopicTree::Walk(const std::function<void(const TMemoryTreeNode& node, int depth)>& visit) const {
  // Each entry: a list of siblings and the next one of them to visit.
  std::vector<std::pair<const std::vector<std::unique_ptr<TMemoryTreeNode>>*, size_t>> stack = {
      {&top_level_, 0}};
  while (!stack.empty()) {
    // Both names refer into the stack: next++ is thereby remembered for the return to this list,
    // but emplace_back may move the entries, so it comes last.
    auto& [siblings, next] = stack.back();
    if (next == siblings->size()) {
      stack.pop_back();
      continue;
    }
    const TMemoryTreeNode& node = *(*siblings)[next++];
    // The stack holds one list per level, so a top-level node is visited at size 1, which is depth
    // 0.
    visit(node, static_cast<int>(stack.size()) - 1);
    stack.emplace_back(&node.children_, 0);
  }
}

std::vector<int32_t> TMemoryTopicTree::ChildrenFirst(const TMemoryTreeNode& node) {
  // The reverse of a pre-order that takes the children last to first.
  std::vector<int32_t> keys;
  // For N with children A and B, and A1 below A, the nodes are taken as N, B, A, A1 and returned
  // as A1, A, B, N.
  std::vector<const TMemoryTreeNode*> pending = {&node};
  while (!pending.empty()) {
    const TMemoryTreeNode* next = pending.back();
    pending.pop_back();
    keys.push_back(next->key_);
    for (const auto& child : next->children_) pending.push_back(child.get());
  }
  return {keys.rbegin(), keys.rend()};
}

}  // namespace kestrel::schema
