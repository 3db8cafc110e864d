// TTopicTree::TCaptionDelegate: the in-place editor of a node's caption.
//
// Renaming a node:
//   1. on start the editor shows the record's Topic and takes at most
//      kCaptionEditLength characters; the record goes into edit mode when
//      the table can be modified, else the editor ignores typing;
//   2. on confirming, a new text is written into Topic of the record in
//      edit mode, not posted: the next operation that posts or leaves the
//      record stores it; without edit mode the caption goes back to Topic;
//   3. on cancelling nothing changes;
//   4. finally the caption is rebuilt from the record.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include "app/tree/topic_tree.h"

namespace kestrel::app::tree {

class TTopicTree::TCaptionDelegate final : public QStyledItemDelegate {
 public:
  explicit TCaptionDelegate(TTopicTree& tree) : QStyledItemDelegate(&tree), tree_(tree) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

  // Closes the open editor without taking its text.
  void CancelEditing();

 private:
  TTopicTree& tree_;
  mutable QPointer<QLineEdit> editor_;
};

}  // namespace kestrel::app::tree
