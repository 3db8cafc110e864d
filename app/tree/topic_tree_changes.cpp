// The tree's changes to the table: adding a node with its record, moving a
// node (its record's Parent), deleting nodes with their records (kept first
// in the day's DDeleted table), and the Delete key.
#include <QKeyEvent>
#include <stdexcept>

#include "app/tree/topic_tree.h"
#include "engine/EngineTable.h"
#include "engine/controls_disabled.h"
#include "richbar/dialogs/dialogs.h"
#include "schema/kept_records.h"
#include "schema/topic_schema.h"

namespace kestrel::app::tree {

namespace {

const std::string kIdField(schema::kFieldId);

// The nodes of the subtree of `node`, every node after the nodes below it.
std::vector<TTopicNode*> ChildrenFirst(TTopicNode* node) {
  // An explicit stack replaces recursion. Each item is pushed twice: first with false to list its
  // children, then with true to be output once they are done. For A with children B and C, where D
  // hangs under B, the result is D, B, C, A.
  std::vector<TTopicNode*> order;
  std::vector<std::pair<QTreeWidgetItem*, bool>> stack = {{node, false}};
  while (!stack.empty()) {
    auto [item, children_listed] = stack.back();
    stack.pop_back();
    if (children_listed) {
      if (TTopicNode* n = TTopicNode::Of(item)) order.push_back(n);
      continue;
    }
    stack.push_back({item, true});
    // Pushed from last to first, so that the first child is popped first and siblings come out in
    // the order shown.
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back({item->child(i), false});
  }
  return order;
}

// The keys of the nodes whose records are stored, in the order given.
std::vector<int32_t> StoredKeys(const std::vector<TTopicNode*>& nodes) {
  std::vector<int32_t> keys;
  for (const TTopicNode* n : nodes) {
    if (!n->Unstored()) keys.push_back(n->Key());
  }
  return keys;
}

}  // namespace

// ---------------------------------------------------------------------------
// Adding

TTopicNode* TTopicTree::MakeNode(TTopicNode* parent, int32_t key, const QString& caption,
                                 std::optional<int32_t> parent_value) {
  auto* node = static_cast<TTopicNode*>(CreateNode(parent, key, caption.toStdString()));
  // Set until the record has been posted; while it is set, a move writes nothing to the table and
  // a delete does not search for a stored record.
  node->unstored_ = true;
  try {
    reader_.Nodes().Insert(key, node).parent_value = parent_value;
  } catch (...) {
    // The node list did not take the node, so it is only deleted. DropNode would also remove
    // whatever entry stands under this key.
    TFlag busy(busy_);
    delete node;
    throw;
  }
  ShowPicture(*node);
  return node;
}

// Takes back a node that MakeNode entered. The node must have no children: deleting an item
// deletes its children too, and their entries in the node list would be left pointing at freed
// memory.
void TTopicTree::DropNode(TTopicNode* node) {
  TFlag busy(busy_);
  reader_.Nodes().Remove(node->Key());
  delete node;
}

// Gives a node another key and enters it in the node list again with the same Parent value. A key
// held by another node throws before anything is changed, so the node can still be dropped under
// its old key.
void TTopicTree::Rekey(TTopicNode& node, int32_t key) {
  if (node.Key() == key) return;
  if (FindNode(key) != nullptr) {
    throw std::runtime_error("The ID " + std::to_string(key) + " belongs to another topic already.");
  }
  // Read first, because removing the entry also loses the Parent value stored in it.
  const std::optional<int32_t> parent_value = ParentValue(node);
  reader_.Nodes().Remove(node.Key());
  node.key_ = key;
  reader_.Nodes().Insert(key, &node).parent_value = parent_value;
}

TTopicNode* TTopicTree::AddChild(TTopicNode* node, const QString& caption) {
  return InsertNode(node, caption);
}

TTopicNode* TTopicTree::Add(TTopicNode* node, const QString& caption) {
  return InsertNode(node != nullptr ? TTopicNode::Of(node->parent()) : nullptr, caption);
}

TTopicNode* TTopicTree::InsertNode(TTopicNode* parent, const QString& caption) {
  RequireOpenTable();
  // A new top-level record gets kRootValue as its Parent, unlike one moved to the top level, which
  // names itself.
  const int32_t parent_value = parent != nullptr ? parent->Key() : schema::kRootValue;
  TTopicNode* node = MakeNode(parent, schema::NewTopicKey(*table_, reader_.Nodes()), caption, parent_value);
  // Two levels of cleanup: the inner handler cancels the record while the table's controls are
  // still disabled, then the outer one removes the node. Either way the error reaches the caller.
  try {
    TFlag busy(busy_);
    engine::TControlsDisabled disabled(*table_);
    try {
      table_->Append();
      Field(schema::kFieldParent).SetAsInteger(parent_value);
      // An empty caption is stored as a single space.
      Field(schema::kFieldTopic).SetAsString(caption.isEmpty() ? std::string(" ") : caption.toStdString());
      engine::TField& id = Field(schema::kFieldId);
      if (id.IsNull()) {
        id.SetAsInteger(node->Key());
      } else {
        Rekey(*node, id.AsInteger());  // something filled the ID: the record's key wins
      }
      // The post may settle on another key; the callback then moves the node to it, so that node
      // and record keep the same ID.
      schema::PostNewTopic(*table_, reader_.Nodes(), [&](int32_t key) { Rekey(*node, key); });
    } catch (...) {
      // The node goes, so its half-built record must not be posted later.
      if (table_->State() == engine::TTableState::Insert) table_->Cancel();
      throw;
    }
    // The caption is read back from the field, so the node shows what the record holds, such as
    // the space stored for an empty caption.
    node->SetCaption(Field(schema::kFieldTopic).AsString());
    node->unstored_ = false;
  } catch (...) {
    DropNode(node);
    throw;
  }
  // Selecting runs the handlers of OnChanging and OnChange, which may alter the tree. The node is
  // therefore looked up again by its key instead of returning the old pointer, and the result can
  // be null.
  const int32_t key = node->Key();
  SetSelected(node);
  return FindNode(key);
}

// ---------------------------------------------------------------------------
// Moving

void TTopicTree::Relocate(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index) {
  TFlag moving(moving_);
  QTreeWidgetItem* current = currentItem();
  // Qt forgets which items are expanded once they leave the tree, so the expanded ones of the
  // subtree are noted before the item is taken out.
  std::vector<QTreeWidgetItem*> expanded;
  std::vector<TTopicNode*> nodes;
  std::vector<QTreeWidgetItem*> walk = {item};
  while (!walk.empty()) {
    QTreeWidgetItem* at = walk.back();
    walk.pop_back();
    if (at->isExpanded()) expanded.push_back(at);
    if (TTopicNode* node = TTopicNode::Of(at)) nodes.push_back(node);
    for (int i = 0; i < at->childCount(); ++i) walk.push_back(at->child(i));
  }
  if (QTreeWidgetItem* old_parent = item->parent()) {
    // The index was counted with the item still in place, so taking it out from before that
    // position shifts the target by one. Moving A before C in A, B, C gives index 2, lowered to 1,
    // and the result is B, A, C.
    if (old_parent == parent && old_parent->indexOfChild(item) < index) --index;
    old_parent->removeChild(item);
  } else {
    const int at = indexOfTopLevelItem(item);
    if (parent == nullptr && at < index) --index;
    takeTopLevelItem(at);
  }
  if (parent != nullptr) {
    parent->insertChild(index, item);
  } else {
    insertTopLevelItem(index, item);
  }
  // Inserting reserved column room in every item of the subtree.
  for (TTopicNode* node : nodes) node->ReleaseColumnRoom();
  for (QTreeWidgetItem* at : expanded) at->setExpanded(true);
  // Taking out the current item or one above it makes Qt choose another current item; this puts
  // the former one back while the moving flag is still set.
  if (current != nullptr && currentItem() != current) setCurrentItem(current);
}

void TTopicTree::PlaceBefore(QTreeWidgetItem* item, QTreeWidgetItem* before) {
  QTreeWidgetItem* parent = before->parent();
  Relocate(item, parent, parent != nullptr ? parent->indexOfChild(before) : indexOfTopLevelItem(before));
}

void TTopicTree::MoveTo(TTopicNode* node, TTopicNode* destination, TNodeAttachMode mode) {
  if (node == nullptr || destination == nullptr || IsWithin(destination, node)) return;
  {
    TFlag moving(moving_);
    switch (mode) {
      case naAddChild:
      case naAddChildFirst: {
        // Moved before a placeholder child, which never reaches the table.
        auto placeholder = std::make_unique<QTreeWidgetItem>();
        if (mode == naAddChild) {
          destination->addChild(placeholder.get());
        } else {
          destination->insertChild(0, placeholder.get());
        }
        PlaceBefore(node, placeholder.get());
        break;
      }
      case naInsert:
        PlaceBefore(node, destination);
        break;
      case naAdd:
      case naAddFirst: {
        QTreeWidgetItem* parent = destination->parent();
        // The count includes the node itself when it already hangs under this parent; Relocate
        // then lowers the index by one, which makes it the last child.
        const int last = parent != nullptr ? parent->childCount() : topLevelItemCount();
        Relocate(node, parent, mode == naAdd ? last : 0);
        break;
      }
    }
    if (QTreeWidgetItem* parent = node->parent()) parent->setExpanded(true);
  }
  TTopicNode* new_parent = TTopicNode::Of(node->parent());
  // A move among the same siblings ends here: only the parent is stored, not the position. The
  // comparison is between nodes, not numbers, because a top-level record may hold either the root
  // value or its own ID.
  if (new_parent == StoredParentNode(node->Key(), ParentValue(*node))) return;
  // A record moved to the top level names itself as its parent.
  const int32_t parent_value = new_parent != nullptr ? new_parent->Key() : node->Key();
  reader_.Nodes().Find(node->Key())->parent_value = parent_value;
  if (node->Unstored() || !TableOpen()) return;
  StoreParent(node->Key(), parent_value);
}

void TTopicTree::StoreParent(int32_t key, int32_t parent_value) {
  TFlag busy(busy_);
  engine::TControlsDisabled disabled(*table_);
  std::optional<int32_t> remembered;
  const engine::TField& id = Field(schema::kFieldId);
  // The search is needed only when another record is current. That record's ID is remembered so
  // that go_back can return to it; with an empty table or a null ID there is nothing to return to.
  if (table_->IsEmpty() || id.IsNull() || id.AsInteger() != key) {
    if (!table_->IsEmpty() && !id.IsNull()) remembered = id.AsInteger();
    if (!table_->Locate(kIdField, engine::TValue::Integer(key), 0)) {
      throw std::runtime_error("The record of ID " + std::to_string(key) +
                               " is no longer in the knowledge base; the move was not stored.");
    }
  }
  auto go_back = [&] {
    if (remembered) table_->Locate(kIdField, engine::TValue::Integer(*remembered), 0);
  };
  try {
    table_->Edit();
    Field(schema::kFieldParent).SetAsInteger(parent_value);
    table_->Post();
  } catch (...) {
    // The stored record stays as it was; the node stays where it was moved
    // until the tree next reads the table.
    out_of_step_ = true;
    table_->Cancel();
    // An error on the way back is dropped, so that the caller gets the one that stopped the move.
    try {
      go_back();
    } catch (const std::exception&) {
    }
    throw;
  }
  go_back();
}

// ---------------------------------------------------------------------------
// Deleting

void TTopicTree::DeleteRecord(const TTopicNode& node) {
  if (node.Unstored()) {
    // Its record is the one being inserted, if any: it must not be posted later.
    const engine::TField& id = Field(schema::kFieldId);
    // Only an insert whose ID is this node's is cancelled; a record being inserted for another
    // topic is left alone.
    if (table_->State() == engine::TTableState::Insert && !id.IsNull() && id.AsInteger() == node.Key()) {
      table_->Cancel();
    }
    return;
  }
  bool found = false;
  try {
    found = table_->Locate(kIdField, engine::TValue::Integer(node.Key()), 0);
  } catch (const std::exception&) {
    return;  // a failing search leaves the record alone
  }
  if (!found) return;
  // The search may have stored a pending change of the current record first.
  ShowAnnouncedPost();
  // Delete works on the current record, so it must follow the successful search directly.
  table_->Delete();
  // Counts the delete as already shown, so that the next dataset-changed report does not read the
  // whole table because of it.
  CountOwnChange();
}

std::string TTopicTree::KeepDeletedRecords(const std::vector<int32_t>& keys) {
  if (keys.empty()) return {};
  const std::string directory = schema::TableDirectoryOf(*table_);
  try {
    std::string kept = schema::DeletedTableFor(directory, keys, table_->Session());
    schema::KeepRecords(*table_, keys, directory, kept);
    // The name is returned so that DeleteNode can say where the records are if a later delete
    // fails.
    return kept;
  } catch (const schema::ERecordsNotKept& error) {
    throw std::runtime_error(std::string(error.what()) + "; nothing was deleted.");
  }
}

QString TTopicTree::KeepingNote(TTopicNode* node) {
  if (node == nullptr || !TableOpen()) return {};
  const std::vector<int32_t> keys = StoredKeys(ChildrenFirst(node));
  if (keys.empty()) return {};
  std::string kept;
  try {
    kept = schema::DeletedTableFor(schema::TableDirectoryOf(*table_), keys, table_->Session());
  } catch (const schema::ERecordsNotKept&) {
    return {};
  }
  // Counts the stored records below the node. Three keys with the node's own among them give 2; if
  // the node itself is unstored, all three lie below it.
  const qsizetype below = static_cast<qsizetype>(keys.size()) - (node->Unstored() ? 0 : 1);
  const QString what =
      below == 0 ? QStringLiteral("The item") : QStringLiteral("The item and the %1 below it").arg(below);
  return QStringLiteral("%1 can be brought back with Import from %2.")
      .arg(what, QString::fromStdString(kept));
}

void TTopicTree::DeleteNode(TTopicNode* node) {
  if (node == nullptr) return;
  // Must be asked before the delete, while both the node and the current item still exist.
  const bool selection_inside = IsWithin(currentItem(), node);
  const std::vector<TTopicNode*> order = ChildrenFirst(node);
  if (TableOpen()) {
    try {
      TFlag busy(busy_);
      engine::TControlsDisabled disabled(*table_);
      // A record being inserted for a node of the subtree is dropped first:
      // the searches of the copy would post it.
      for (const TTopicNode* n : order) {
        if (n->Unstored()) DeleteRecord(*n);
      }
      // Every stored record of the subtree is copied before the first one is deleted; an error
      // here leaves them all in the table.
      const std::string kept = KeepDeletedRecords(StoredKeys(order));
      try {
        for (const TTopicNode* n : order) {
          if (!n->Unstored()) DeleteRecord(*n);
        }
      } catch (const std::exception& error) {
        throw std::runtime_error(std::string(error.what()) +
                                 "\nThe delete stopped there; the records are kept in " + kept +
                                 ", whose import brings back those deleted.");
      }
    } catch (...) {
      // Some records may be gone already: the tree shows what is stored.
      ReadTable();
      throw;
    }
  }
  {
    TFlag busy(busy_);
    // All entries go before the delete, since deleting the node frees its whole subtree and the
    // keys could no longer be read.
    for (const TTopicNode* n : order) reader_.Nodes().Remove(n->Key());
    delete node;
  }
  // The current item was replaced while the busy flag was set, so the record of the newly selected
  // node is made current here, once the flag is cleared.
  if (selection_inside) FollowSelection(Selected());
}

void TTopicTree::keyPressEvent(QKeyEvent* event) {
  // During a rename the Delete key belongs to the editor and must not delete the topic.
  if (event->key() != Qt::Key_Delete || Renaming()) {
    QTreeWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  TTopicNode* node = Selected();
  if (node == nullptr) return;
  QString question = QStringLiteral("Do you want to delete the item \"%1\"").arg(node->text(0));
  if (const QString note = KeepingNote(node); !note.isEmpty()) question += "\n\n" + note;
  if (dialogs_.Message(this, QMessageBox::Question, QStringLiteral("Kestrel"), question,
                       QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Cancel) {
    return;
  }
  // The key press has no caller that could handle the table's errors, so they are shown in a
  // message box.
  Reporting([&] { DeleteNode(node); });
}

}  // namespace kestrel::app::tree
