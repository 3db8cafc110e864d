/*
 * Connects Qt's item editing with the table: the delegate turns a model index into a node and
 * leaves the record work to the tree. Qt calls createEditor, then setEditorData, and setModelData
 * on a commit; the last can write only while the edit mode begun by the first still holds.
 */
#include "app/tree/caption_delegate.h"

#include "engine/EngineTable.h"
#include "schema/topic_schema.h"

namespace kestrel::app::tree {

QWidget* TTopicTree::TCaptionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                                    const QModelIndex& index) const {
  auto* editor = new QLineEdit(parent);
  editor->setMaxLength(kCaptionEditLength);
  editor->setReadOnly(!tree_.BeginRename(TTopicNode::Of(tree_.itemFromIndex(index))));
  editor_ = editor;
  return editor;
}

void TTopicTree::TCaptionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  static_cast<QLineEdit*>(editor)->setText(tree_.RecordCaption(TTopicNode::Of(tree_.itemFromIndex(index))));
}

void TTopicTree::TCaptionDelegate::setModelData(QWidget* editor, QAbstractItemModel* /*model*/,
                                                const QModelIndex& index) const {
  tree_.ConfirmRename(TTopicNode::Of(tree_.itemFromIndex(index)), static_cast<QLineEdit*>(editor)->text());
}

void TTopicTree::TCaptionDelegate::CancelEditing() {
  // The guarded pointer turns null once the editor is deleted, so a late call does nothing.
  if (editor_ != nullptr) emit closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
}

bool TTopicTree::BeginRename(TTopicNode* node) {
  // Edit() acts on the table's current record, so a node standing for another one is refused.
  if (node == nullptr || !TableOpen() || table_->ReadOnly() || CurrentRecordNode() != node) return false;
  try {
    table_->Edit();
  } catch (const std::exception& error) {
    ShowError(error);
    return false;
  }
  return true;
}

QString TTopicTree::RecordCaption(TTopicNode* node) {
  if (node == nullptr) return {};
  // Field() reads the current record, which would give any other node a wrong caption.
  if (CurrentRecordNode() != node) return node->text(0);
  return QString::fromStdString(Field(schema::kFieldTopic).AsString());
}

void TTopicTree::ConfirmRename(TTopicNode* node, const QString& text) {
  if (node == nullptr) return;
  const engine::TTableState state = TableOpen() ? table_->State() : engine::TTableState::Inactive;
  if (CurrentRecordNode() == node &&
      (state == engine::TTableState::Edit || state == engine::TTableState::Insert)) {
    engine::TField& topic = Field(schema::kFieldTopic);
    if (QString::fromStdString(topic.AsString()) != text) {
      Reporting([&] { topic.SetAsString(text.toStdString()); });
    }
  }
  // Also reached after a failed assignment, since Reporting catches the exception: the node then
  // shows what the record holds.
  node->setText(0, RecordCaption(node));
}

void TTopicTree::CancelRename() {
  if (Renaming()) delegate_->CancelEditing();
}

}  // namespace kestrel::app::tree
