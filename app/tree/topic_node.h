// TTopicNode: one node of the topic tree widget, standing for one record of
// the topic table.
//
// A node holds the key of its record (the ID), its caption (the Topic), its
// picture number (the Status; none for a null Status) and whether the user
// made it and its record is not stored yet. The Parent last read from the
// record is kept in the tree's node list beside the key.
//
// The tree holds one node per record, so a node is kept small: the caption
// and the picture live in the node's own members, not in QTreeWidgetItem's
// lists of per-column values. data() serves the caption for the display and
// edit roles and the picture's icon, from the tree's shared icons, for the
// decoration role; setData() with the display or edit role sets the caption.
// Every change of what is shown is reported to the views for the node's cell
// and the roles that changed, as a stored value's change would be. TTreeNode
// comes first among the bases so that the members fill the tail of
// QTreeWidgetItem's padding: the node takes 120 bytes.
#pragma once

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/tree/node_caption.h"
#include "schema/topic_tree_reading.h"

namespace kestrel::app::tree {

class TTopicNode final : public schema::TTreeNode, public QTreeWidgetItem {
 public:
  // Items of other types (the placeholder of a move) are no nodes.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  // The picture every selected node shows (an open book).
  static constexpr int32_t kSelectedPicture = 0;

  TTopicNode(int32_t key, std::string_view caption) : QTreeWidgetItem(kType), key_(key), caption_(caption) {}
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
  QString Caption() const;
  std::string_view CaptionUtf8() const { return caption_.View(); }
  std::optional<int32_t> Picture() const {
    return has_picture_ ? std::optional<int32_t>(picture_) : std::nullopt;
  }
  // The picture drawn: the open book while selected, else Picture().
  std::optional<int32_t> ShownPicture() const {
    return shows_selected_ ? std::optional<int32_t>(kSelectedPicture) : Picture();
  }
  bool Unstored() const { return unstored_; }

  QVariant data(int column, int role) const override;
  void setData(int column, int role, const QVariant& value) override;

  // The node an item stands for, or null for an item that is no node.
  static TTopicNode* Of(QTreeWidgetItem* item) {
    return item != nullptr && item->type() == kType ? static_cast<TTopicNode*>(item) : nullptr;
  }
  static const TTopicNode* Of(const QTreeWidgetItem* item) {
    return item != nullptr && item->type() == kType ? static_cast<const TTopicNode*>(item) : nullptr;
  }

 private:
  friend class TTopicTree;

  // Qt reserves room for an item's column values whenever the item enters a
  // tree widget, 64 bytes a node; the tree gives it back after every insert.
  void ReleaseColumnRoom();
  void SetCaption(std::string_view caption);
  // The picture, and whether the node shows the selected one instead.
  void SetPicture(std::optional<int32_t> picture, bool selected);
  // Tells the views which of the node's roles changed.
  void Changed(const QList<int>& roles);

  int32_t key_;
  TNodeCaption caption_;
  int32_t picture_ = 0;  // meaningful with has_picture_ only
  bool has_picture_ = false;
  bool shows_selected_ = false;
  bool unstored_ = false;
};

}  // namespace kestrel::app::tree
