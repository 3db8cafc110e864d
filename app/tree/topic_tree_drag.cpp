// Drag and drop within the tree: a drop moves the dragged node with its
// subtree under the target, or copies the subtree there with Ctrl held.
//
// A copy makes the nodes in pre-order (a node before its children), each
// with a new key and a record of its own in two steps: first Append with
// Parent, Topic and ID, Post; then Locate, Edit, every other field of the
// source record, Post. A field that cannot be copied is skipped and a failing
// second step leaves the copy with ID, Parent and Topic only; a failing first
// step removes that copy's node and stops the copy with the error.
#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <unordered_map>

#include "app/tree/topic_tree.h"
#include "base/memory_stream.h"
#include "base/text.h"
#include "engine/EngineTable.h"
#include "engine/controls_disabled.h"
#include "resources/pictures.h"
#include "schema/topic_schema.h"

namespace kestrel::app::tree {

namespace {

// The drag's data: the tree's address in hex, a blank and the dragged
// node's key; only the tree that began the drag takes the drop.
const QString kNodeMimeType = QStringLiteral("application/x-kestrel-topic-node");

const std::string kIdField(schema::kFieldId);

void SetCursor(QDrag& drag, const QCursor& cursor, Qt::DropAction action) {
  // Shape cursors have no pixmap: the platform's cursor of that shape shows.
  if (!cursor.pixmap().isNull()) drag.setDragCursor(cursor.pixmap(), action);
}

}  // namespace

struct TTopicTree::TFieldCopy {
  std::string name;
  bool blob = false;
  engine::TValue value;
  std::vector<uint8_t> bytes;  // a memo's whole content
};

TDropKind TTopicTree::DropKind(const TTopicNode* dragged, const QTreeWidgetItem* target, bool copy) const {
  const TTopicNode* node = TTopicNode::Of(target);
  if (dragged == nullptr || node == nullptr || IsWithin(node, dragged)) return TDropKind::kRefused;
  return copy ? TDropKind::kCopy : TDropKind::kMove;
}

void TTopicTree::DropOn(TTopicNode* target, TTopicNode* dragged, bool copy) {
  if (DropKind(dragged, target, copy) == TDropKind::kRefused) return;
  emit OnDragDrop(target, dragged);
  TTopicNode* shown = dragged;
  if (copy) {
    shown = CopySubtree(dragged, target);
  } else {
    if (dragged->parent() == target) return;
    MoveTo(dragged, target, naAddChild);
  }
  SetSelected(shown);
}

TTopicNode* TTopicTree::CopySubtree(TTopicNode* dragged, TTopicNode* target) {
  RequireOpenTable();
  // The sources are listed before the first copy is made, so a copy under
  // the dragged node's own parent is never copied again.
  std::vector<std::pair<TTopicNode*, TTopicNode*>> sources;  // node, its parent among the sources
  std::vector<std::pair<QTreeWidgetItem*, TTopicNode*>> stack = {{dragged, nullptr}};
  while (!stack.empty()) {
    auto [item, parent] = stack.back();
    stack.pop_back();
    TTopicNode* node = TTopicNode::Of(item);
    if (node == nullptr) continue;
    sources.emplace_back(node, parent);
    for (int i = node->childCount() - 1; i >= 0; --i) stack.emplace_back(node->child(i), node);
  }
  std::unordered_map<const TTopicNode*, TTopicNode*> copies;
  TTopicNode* first = nullptr;
  for (const auto& [source, parent] : sources) {
    TTopicNode* copy = CopyNode(*source, parent != nullptr ? copies.at(parent) : target);
    copies[source] = copy;
    if (first == nullptr) first = copy;
  }
  return first;
}

TTopicNode* TTopicTree::CopyNode(const TTopicNode& source, TTopicNode* copy_parent) {
  TFlag busy(busy_);
  engine::TControlsDisabled disabled(*table_);
  std::string caption(source.CaptionUtf8());
  const std::vector<TFieldCopy> fields = ReadFields(source.Key(), caption);
  TTopicNode* copy = MakeNode(copy_parent, schema::NewTopicKey(*table_, reader_.Nodes()),
                              QString::fromStdString(caption), copy_parent->Key());
  try {
    table_->Append();
    Field(schema::kFieldParent).SetAsInteger(copy_parent->Key());
    Field(schema::kFieldTopic).SetAsString(caption);
    Field(schema::kFieldId).SetAsInteger(copy->Key());
    schema::PostNewTopic(*table_, reader_.Nodes(), [&](int32_t key) { Rekey(*copy, key); });
  } catch (...) {
    if (table_->State() == engine::TTableState::Insert) table_->Cancel();
    DropNode(copy);
    throw;
  }
  copy->unstored_ = false;
  CopyFieldsInto(copy->Key(), fields);
  for (const TFieldCopy& field : fields) {
    int64_t status = 0;
    if (base::EqualsIgnoringCase(field.name, schema::kFieldStatus) && field.value.ToInteger(&status)) {
      SetPicture(copy, static_cast<int32_t>(status));
    }
  }
  return copy;
}

std::vector<TTopicTree::TFieldCopy> TTopicTree::ReadFields(int32_t key, std::string& caption) {
  std::vector<TFieldCopy> fields;
  try {
    if (!table_->Locate(kIdField, engine::TValue::Integer(key), 0)) return fields;
  } catch (const std::exception&) {
    return fields;
  }
  caption = Field(schema::kFieldTopic).AsString();
  for (int i = 0; i < table_->FieldCount(); ++i) {
    const engine::TField& field = table_->Fields(i);
    if (base::EqualsIgnoringCase(field.Name(), schema::kFieldId) || base::EqualsIgnoringCase(field.Name(), schema::kFieldParent)) continue;
    TFieldCopy copy;
    copy.name = field.Name();
    try {
      copy.blob = field.IsBlob();
      if (copy.blob) {
        base::TMemoryStream stream;
        field.SaveToStream(stream);
        copy.bytes.assign(stream.Bytes().begin(), stream.Bytes().end());
      } else {
        copy.value = field.Value();
      }
    } catch (const std::exception&) {
      continue;  // a field that cannot be read is not copied
    }
    fields.push_back(std::move(copy));
  }
  return fields;
}

void TTopicTree::CopyFieldsInto(int32_t key, const std::vector<TFieldCopy>& fields) {
  try {
    if (!table_->Locate(kIdField, engine::TValue::Integer(key), 0)) return;
    table_->Edit();
    for (const TFieldCopy& copy : fields) {
      try {
        engine::TField& field = Field(copy.name);
        if (copy.blob) {
          base::TMemoryStream stream(copy.bytes);
          field.LoadFromStream(stream);
        } else {
          field.SetValue(copy.value);
        }
      } catch (const std::exception&) {
        // this field is skipped; the others are copied
      }
    }
    table_->Post();
  } catch (const std::exception&) {
    // The copy keeps ID, Parent and Topic only.
    table_->Cancel();
  }
}

// ---------------------------------------------------------------------------
// The widget's drag and drop

QStringList TTopicTree::mimeTypes() const { return {kNodeMimeType}; }

QMimeData* TTopicTree::DragData(const TTopicNode& node) const {
  auto* data = new QMimeData;
  data->setData(kNodeMimeType, QByteArray::number(reinterpret_cast<quintptr>(this), 16) + ' ' +
                                   QByteArray::number(node.Key()));
  return data;
}

TTopicNode* TTopicTree::DraggedNode(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kNodeMimeType)) return nullptr;
  const QList<QByteArray> parts = data->data(kNodeMimeType).split(' ');
  bool tree_ok = false;
  bool key_ok = false;
  if (parts.size() != 2 || parts[0].toULongLong(&tree_ok, 16) != reinterpret_cast<quintptr>(this) ||
      !tree_ok) {
    return nullptr;  // dragged from another tree or program
  }
  const int32_t key = parts[1].toInt(&key_ok);
  return key_ok ? FindNode(key) : nullptr;
}

void TTopicTree::startDrag(Qt::DropActions /*supported_actions*/) {
  // The node selected when the drag began; none without the focus.
  TTopicNode* node = hasFocus() ? Selected() : nullptr;
  if (node == nullptr) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragData(*node));
  drag->setPixmap(node->icon(0).pixmap(iconSize()));
  SetCursor(*drag, resources::DragCursor(), Qt::MoveAction);
  SetCursor(*drag, resources::CopyCursor(), Qt::CopyAction);
  SetCursor(*drag, resources::NoDropCursor(), Qt::IgnoreAction);
  drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void TTopicTree::dragEnterEvent(QDragEnterEvent* event) {
  if (DraggedNode(event->mimeData()) == nullptr) {
    event->ignore();
    return;
  }
  QTreeWidget::dragEnterEvent(event);
  event->accept();
}

void TTopicTree::dragMoveEvent(QDragMoveEvent* event) {
  TTopicNode* dragged = DraggedNode(event->mimeData());
  if (dragged == nullptr) {
    event->ignore();
    return;
  }
  QTreeWidget::dragMoveEvent(event);  // scrolling near the edges, the target highlighted
  const bool copy = event->modifiers().testFlag(Qt::ControlModifier);
  // The drop action picks the pointer: drag, copy or no-drop cursor.
  const TDropKind kind = DropKind(dragged, itemAt(event->position().toPoint()), copy);
  if (kind == TDropKind::kRefused) {
    event->ignore();
    return;
  }
  event->setDropAction(kind == TDropKind::kCopy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
}

void TTopicTree::dropEvent(QDropEvent* event) {
  stopAutoScroll();
  setState(QAbstractItemView::NoState);
  viewport()->update();
  TTopicNode* dragged = DraggedNode(event->mimeData());
  TTopicNode* target = TTopicNode::Of(itemAt(event->position().toPoint()));
  const bool copy = event->modifiers().testFlag(Qt::ControlModifier);
  if (DropKind(dragged, target, copy) == TDropKind::kRefused) {
    event->ignore();
    return;
  }
  event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
  event->accept();
  Reporting([&] { DropOn(target, dragged, copy); });
}

}  // namespace kestrel::app::tree
