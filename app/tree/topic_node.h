// TTopicNode: one node of the topic tree widget, standing for one record of
// the topic table.
//
// A node holds the key of its record (the ID), its picture number (the
// Status; none for a null Status) and whether the user made it and its record
// is not stored yet. The caption is the item's text; the Parent last read
// from the record is kept in the tree's node list beside the key.
#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <optional>

#include "schema/topic_tree_reading.h"

namespace kestrel::tree {

class TTopicNode final : public QTreeWidgetItem, public schema::TTreeNode {
 public:
  // Items of other types (the placeholder of a move) are no nodes.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;

  explicit TTopicNode(int32_t key) : QTreeWidgetItem(kType), key_(key) {}
  // Leaves the widget while still a node: the widget's reports about the
  // removal (the current item changing) look at it.
  ~TTopicNode() override {
    if (QTreeWidgetItem* up = parent()) {
      up->removeChild(this);
    } else if (QTreeWidget* tree = treeWidget()) {
      tree->takeTopLevelItem(tree->indexOfTopLevelItem(this));
    }
  }
  TTopicNode(const TTopicNode&) = delete;
  TTopicNode& operator=(const TTopicNode&) = delete;

  int32_t Key() const { return key_; }
  QString Caption() const { return text(0); }
  std::optional<int32_t> Picture() const { return picture_; }
  // The picture drawn: the open book while selected, else Picture().
  std::optional<int32_t> ShownPicture() const { return shown_picture_; }
  bool Unstored() const { return unstored_; }

  // The node an item stands for, or null for an item that is no node.
  static TTopicNode* Of(QTreeWidgetItem* item) {
    return item != nullptr && item->type() == kType ? static_cast<TTopicNode*>(item) : nullptr;
  }
  static const TTopicNode* Of(const QTreeWidgetItem* item) {
    return item != nullptr && item->type() == kType ? static_cast<const TTopicNode*>(item) : nullptr;
  }

 private:
  friend class TTopicTree;

  int32_t key_;
  std::optional<int32_t> picture_;
  std::optional<int32_t> shown_picture_;
  bool unstored_ = false;
};

}  // namespace kestrel::tree
