#include "app/tree/topic_tree.h"

#include <QFont>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>

#include "app/tree/caption_delegate.h"
#include "base/text.h"
#include "engine/EngineTable.h"
#include "engine/controls_disabled.h"
#include "resources/pictures.h"
#include "richbar/dialogs/dialogs.h"
#include "schema/topic_schema.h"

namespace kestrel::app::tree {

namespace {

// Keeps a null field apart from a stored 0, which is a picture number of its own.
std::optional<int32_t> IntegerOrNull(const engine::TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

const std::string kIdField(schema::kFieldId);

}  // namespace

// Raises the tree's OnChanging before the current item changes, whoever
// changes it (a click, a key, the tree itself).
class TTopicTree::TChangingSelectionModel final : public QItemSelectionModel {
 public:
  TChangingSelectionModel(QAbstractItemModel* model, TTopicTree& tree)
      : QItemSelectionModel(model, &tree), tree_(tree) {}

  void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
    // The same index may still come with a new selection command, so it is passed on, but the
    // current item does not change and OnChanging is not raised.
    if (index == currentIndex()) {
      QItemSelectionModel::setCurrentIndex(index, command);
      return;
    }
    // The handler may store a record and so make the tree read the table
    // again: the index is held where a re-read cannot leave it dangling.
    const QPersistentModelIndex target(index);
    tree_.SelectionChanging(index);
    // A target that was valid and has vanished drops the change. An index invalid from the start
    // goes through, since that is how the current item is cleared.
    if (index.isValid() && !target.isValid()) return;
    QItemSelectionModel::setCurrentIndex(target, command);
  }

 private:
  TTopicTree& tree_;
};

TTopicTree::TTopicTree(richbar::dialogs::TDialogs& dialogs, QWidget* parent)
    : QTreeWidget(parent), dialogs_(dialogs), delegate_(new TCaptionDelegate(*this)) {
  setColumnCount(1);
  setHeaderHidden(true);
  setIndentation(kIndent);
  setFont(QFont(QStringLiteral("Arial"), 8));
  setIconSize(QSize(resources::kImageSize, resources::kImageSize));
  for (int picture = 0; picture < resources::kImageListCount; ++picture) {
    pattern_icons_.emplace_back(resources::PatternImage(picture));
  }
  QPixmap blank(resources::kImageSize, resources::kImageSize);
  blank.fill(Qt::transparent);
  blank_icon_ = QIcon(blank);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setItemDelegate(delegate_);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDragDropOverwriteMode(true);
  setDefaultDropAction(Qt::MoveAction);
  setAutoScroll(true);
  QItemSelectionModel* old_model = selectionModel();
  setSelectionModel(new TChangingSelectionModel(model(), *this));
  delete old_model;
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TTopicTree::CurrentNodeChanged);
}

TTopicTree::~TTopicTree() {
  if (table_ != nullptr) table_->DetachView(this);
  // Clearing the widget also clears the current index, which would otherwise call
  // CurrentNodeChanged during destruction.
  disconnect(selectionModel(), nullptr, this, nullptr);
  // Freeing the nodes with the widget touches no record and raises no event.
  busy_ = true;
  clear();
}

void TTopicTree::SetTable(engine::TEngineTable* table) {
  if (table_ != nullptr) table_->DetachView(this);
  table_ = table;
  if (table_ != nullptr) table_->AttachView(this);
  ReadTable();
}

// ---------------------------------------------------------------------------
// Lookups

engine::TField& TTopicTree::Field(std::string_view name) const { return table_->FieldByName(name); }

bool TTopicTree::TableOpen() const { return table_ != nullptr && table_->Active(); }

void TTopicTree::RequireOpenTable() const {
  if (!TableOpen()) throw std::runtime_error("The topic tree is bound to no open knowledge base.");
}

TTopicNode* TTopicTree::FindNode(int32_t key) {
  schema::TTopicNodeList::TEntry* entry = reader_.Nodes().Find(key);
  return entry != nullptr ? static_cast<TTopicNode*>(entry->node) : nullptr;
}

std::optional<int32_t> TTopicTree::ParentValue(const TTopicNode& node) const {
  const auto& entries = reader_.Nodes().Entries();
  // The binary search needs the entries sorted by key. An empty result means either that the node
  // is not listed or that its Parent is null.
  auto at = std::lower_bound(entries.begin(), entries.end(), node.Key(),
                             [](const schema::TTopicNodeList::TEntry& e, int32_t k) { return e.key < k; });
  if (at == entries.end() || at->key != node.Key()) return std::nullopt;
  return at->parent_value;
}

TTopicNode* TTopicTree::CurrentRecordNode() {
  if (!TableOpen()) return nullptr;
  const engine::TField& id = Field(schema::kFieldId);
  return id.IsNull() ? nullptr : FindNode(id.AsInteger());
}

TTopicNode* TTopicTree::StoredParentNode(int32_t key, std::optional<int32_t> parent_value) {
  // Null, the root value and the record's own key all mean the top level: record 7 with Parent 7
  // hangs under no node. A Parent that names no listed node gives null as well.
  if (!parent_value || *parent_value == schema::kRootValue || *parent_value == key) return nullptr;
  return FindNode(*parent_value);
}

bool TTopicTree::IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
  // The climb starts at the item itself, so a node counts as lying within itself.
  for (const QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
    if (at == ancestor) return true;
  }
  return false;
}

void TTopicTree::ShowPicture(TTopicNode& node) { node.SetPicture(node.Picture(), &node == currentItem()); }

void TTopicTree::ReportNodeChange(const TTopicNode& node, const QList<int>& roles) {
  // What Qt reports when an item's stored value changes: that one cell. A
  // node keeps no values with Qt, so emitDataChanged() would name no last
  // column and the views would repaint the whole pane on every change.
  const QModelIndex index = indexFromItem(&node);
  if (index.isValid()) emit model()->dataChanged(index, index, roles);
}

QIcon TTopicTree::PictureIcon(std::optional<int32_t> picture) const {
  const bool listed = picture && *picture >= 0 && *picture < static_cast<int>(pattern_icons_.size());
  return listed ? pattern_icons_[static_cast<size_t>(*picture)] : blank_icon_;
}

// ---------------------------------------------------------------------------
// The reader's hands

schema::TTreeNode* TTopicTree::CreateNode(schema::TTreeNode* parent, int32_t key,
                                          const std::string& caption) {
  auto* node = new TTopicNode(key, caption);
  node->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                 Qt::ItemIsDropEnabled);
  if (parent != nullptr) {
    static_cast<TTopicNode*>(parent)->addChild(node);
  } else {
    addTopLevelItem(node);
  }
  // Entering the widget is what reserves the room, so this must follow the insert. The flags set
  // above are kept.
  node->ReleaseColumnRoom();
  return node;
}

void TTopicTree::MoveToLastChild(schema::TTreeNode* node, schema::TTreeNode* parent) {
  auto* item = static_cast<TTopicNode*>(node);
  auto* new_parent = static_cast<TTopicNode*>(parent);
  Relocate(item, new_parent, new_parent != nullptr ? new_parent->childCount() : topLevelItemCount());
}

std::string TTopicTree::Caption(const schema::TTreeNode* node) const {
  return std::string(static_cast<const TTopicNode*>(node)->CaptionUtf8());
}

void TTopicTree::SetCaption(schema::TTreeNode* node, const std::string& caption) {
  static_cast<TTopicNode*>(node)->SetCaption(caption);
}

void TTopicTree::SetPicture(schema::TTreeNode* node, std::optional<int32_t> picture) {
  auto* item = static_cast<TTopicNode*>(node);
  item->SetPicture(picture, item == currentItem());
}

void TTopicTree::FreeNode(schema::TTreeNode* node) {
  // Deleting the current node makes Qt choose another one; the flag keeps that from raising events
  // or moving the table. The entry in the node list is not removed here.
  TFlag busy(busy_);
  delete static_cast<TTopicNode*>(node);
}

schema::TTreeNode* TTopicTree::ParentOf(const schema::TTreeNode* node) const {
  return TTopicNode::Of(static_cast<const TTopicNode*>(node)->parent());
}

std::vector<int32_t> TTopicTree::TopLevelKeys() const {
  std::vector<int32_t> keys;
  keys.reserve(static_cast<size_t>(topLevelItemCount()));
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (const TTopicNode* node = TTopicNode::Of(topLevelItem(i))) keys.push_back(node->Key());
  }
  return keys;
}

// ---------------------------------------------------------------------------
// Reading and following the table

void TTopicTree::ReadTable() {
  CancelRename();
  {
    TFlag busy(busy_);
    announced_.reset();
    out_of_step_ = false;
    if (table_ != nullptr) {
      // Read first: a post made during the reading shows as a change next time.
      read_changes_ = table_->ForeignChanges();
      read_own_changes_ = table_->OwnChanges();
      reader_.Read(*table_);
    } else {
      reader_.Nodes().Clear();
      clear();
    }
    // Whatever survived a reading has its record.
    for (auto& entry : reader_.Nodes().Entries()) static_cast<TTopicNode*>(entry.node)->unstored_ = false;
  }
  inserted_key_.reset();
  SelectCurrentRecordNode();
}

bool TTopicTree::ReadChangesOfOthers() {
  if (busy_ || moving_ || !TableOpen() || Renaming() || table_->State() != engine::TTableState::Browse ||
      table_->ControlsDisabled()) {
    return false;
  }
  const uint32_t changes = table_->ForeignChanges();
  if (changes == read_changes_) return false;
  const TTopicNode* selected = Selected();
  const int32_t selected_key = selected != nullptr ? selected->Key() : 0;
  const bool had_selection = selected != nullptr;
  const int vertical = verticalScrollBar()->value();
  const int horizontal = horizontalScrollBar()->value();
  // Every view reads the table anew, this tree among them (which notes the
  // changes it read); a failing refresh leaves them to the next check.
  table_->Refresh();
  selected = Selected();
  if (had_selection && selected != nullptr && selected->Key() == selected_key) {
    // The selected node is not scrolled into view: the user looks where they scrolled to.
    executeDelayedItemsLayout();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
  }
  return true;
}

void TTopicTree::SelectCurrentRecordNode() {
  if (!TableOpen() || table_->IsEmpty()) return;
  // No node of that key: the selection stays.
  if (TTopicNode* node = CurrentRecordNode()) SetSelected(node);
}

void TTopicTree::ActiveChanged() {
  if (!busy_) ReadTable();
}

void TTopicTree::StateChanged() {
  ShowAnnouncedPost();
  // The node of a record inserted and cancelled goes with the next report.
  if (table_ == nullptr || !table_->Active()) inserted_key_.reset();
}

void TTopicTree::DataSetChanged() {
  ShowAnnouncedPost();
  if (busy_ || !TableOpen()) return;
  const engine::TTableState state = table_->State();
  if (state == engine::TTableState::Edit || state == engine::TTableState::Insert) return;
  if (InStepWithTable()) {
    FollowOwnChanges();
  } else {
    ReadTable();
  }
}

bool TTopicTree::InStepWithTable() {
  // A filtered table shows only some records: the reading decides which.
  return !out_of_step_ && !table_->Filtered() && !table_->Exclusive() &&
         table_->OwnChanges() == read_own_changes_ &&
         table_->ForeignChanges() == read_changes_;
}

void TTopicTree::FollowOwnChanges() {
  CancelRename();
  {
    TFlag busy(busy_);
    if (inserted_key_) {
      if (TTopicNode* shown = FindNode(*inserted_key_); shown != nullptr && shown->unstored_) DropNode(shown);
    }
    reader_.ReadCurrent(*table_);
  }
  inserted_key_.reset();
  SelectCurrentRecordNode();
}

void TTopicTree::AboutToPost() {
  ShowAnnouncedPost();
  if (!TableOpen()) return;
  TAnnouncedPost post;
  post.own_changes_before = table_->OwnChanges();
  const engine::TField& id = Field(schema::kFieldId);
  post.key = IntegerOrNull(id);
  if (table_->State() == engine::TTableState::Edit) {
    // The record of an edit has a node already: a key without one is a
    // changed ID, whose old node a reading frees.
    const TTopicNode* node = post.key ? FindNode(*post.key) : nullptr;
    post.showable = node != nullptr && !node->Unstored();
  } else {
    post.showable = true;
    post.inserted = true;
  }
  post.showable = post.showable && !table_->Filtered() && !table_->Exclusive();
  if (post.key) {
    post.parent_value = IntegerOrNull(Field(schema::kFieldParent));
    post.caption = Field(schema::kFieldTopic).AsString();
    post.status = IntegerOrNull(Field(schema::kFieldStatus));
  }
  announced_ = std::move(post);
}

void TTopicTree::ShowAnnouncedPost() {
  if (!announced_ || !TableOpen()) return;
  const uint32_t now = table_->OwnChanges();
  // Not stored yet (or refused): it may still be.
  if (now == announced_->own_changes_before) return;
  const TAnnouncedPost post = std::move(*announced_);
  announced_.reset();
  // Stored, the only change since the tree was last in step: its node
  // follows. Anything else leaves the tree behind, to read the table next.
  if (!post.showable || post.own_changes_before != read_own_changes_ || now != read_own_changes_ + 1) return;
  read_own_changes_ = now;
  if (!post.key) return;
  TFlag busy(busy_);
  reader_.ReadOne(*post.key, post.parent_value, post.caption, post.status, post.inserted);
  if (TTopicNode* node = FindNode(*post.key)) node->unstored_ = false;
}

void TTopicTree::CountOwnChange() {
  if (TableOpen() && table_->OwnChanges() == read_own_changes_ + 1) ++read_own_changes_;
}

void TTopicTree::RecordMoved() {
  // This does not go round in circles: FollowSelection finds the record already current and does
  // not locate it again.
  if (!busy_) SelectCurrentRecordNode();
}

void TTopicTree::FieldChanged(engine::TField& field) {
  if (busy_ || !TableOpen()) return;
  if (base::EqualsIgnoringCase(field.Name(), schema::kFieldId)) {
    if (table_->State() == engine::TTableState::Insert && !field.IsNull())
      ShowInsertedRecord(field.AsInteger());
    return;
  }
  // The node of the record changed, not merely the selected one: a record
  // being inserted has no node until its ID is set.
  TTopicNode* node = CurrentRecordNode();
  if (node == nullptr) return;
  if (base::EqualsIgnoringCase(field.Name(), schema::kFieldTopic)) {
    node->SetCaption(field.AsString());
  } else if (base::EqualsIgnoringCase(field.Name(), schema::kFieldStatus)) {
    SetPicture(node, IntegerOrNull(field));
  } else if (base::EqualsIgnoringCase(field.Name(), schema::kFieldParent)) {
    RehangCurrentNode(*node, IntegerOrNull(field));
  }
}

// If the ID is first set to 12, a node 12 is made. If it then changes to 15 and no node 15 exists,
// inserted_key_ leads back to node 12, which is rekeyed instead of a second node being made. A key
// that already has a node just selects it.
void TTopicTree::ShowInsertedRecord(int32_t key) {
  TTopicNode* node = FindNode(key);
  if (node == nullptr && inserted_key_) {
    // The ID of the record being inserted changed again: its node follows.
    if (TTopicNode* shown = FindNode(*inserted_key_); shown != nullptr && shown->unstored_) {
      Rekey(*shown, key);
      node = shown;
    }
  }
  if (node == nullptr) {
    // Parent, Topic and Status may have been set before the ID, when FieldChanged had no node to
    // show them on, so they are read from the record now.
    const std::optional<int32_t> parent_value = IntegerOrNull(Field(schema::kFieldParent));
    node = MakeNode(StoredParentNode(key, parent_value), key,
                    QString::fromStdString(Field(schema::kFieldTopic).AsString()), parent_value);
    SetPicture(node, IntegerOrNull(Field(schema::kFieldStatus)));
  }
  // Set before the selection, because a handler of OnChanging may store the record and
  // StateChanged then clears the key. Assigned afterwards, the key would outlive the insert.
  inserted_key_ = key;
  SetSelected(node);
}

void TTopicTree::RehangCurrentNode(TTopicNode& node, std::optional<int32_t> parent_value) {
  // The caller found the node through this same list, so the entry exists. It takes the Parent as
  // stored, even when the node cannot be hung there.
  reader_.Nodes().Find(node.Key())->parent_value = parent_value;
  TTopicNode* target = StoredParentNode(node.Key(), parent_value);
  // A Parent inside the node's own subtree would close a loop. If 8 lies below 5 and the Parent of
  // 5 becomes 8, node 5 goes to the top level.
  if (target != nullptr && IsWithin(target, &node)) target = nullptr;
  // A node already under the right parent keeps its place among its siblings instead of moving to
  // the end.
  if (TTopicNode::Of(node.parent()) == target) return;
  MoveToLastChild(&node, target);
}

// ---------------------------------------------------------------------------
// Selection

void TTopicTree::SetSelected(TTopicNode* node) {
  if (node == nullptr) {
    setCurrentItem(nullptr);
    return;
  }
  // OnChanging may store a record and so make the tree read the table:
  // the node is found again by its key.
  const int32_t key = node->Key();
  if (node != currentItem()) setCurrentItem(node);
  if (TTopicNode* shown = FindNode(key)) scrollToItem(shown);
}

void TTopicTree::SelectionChanging(const QModelIndex& index) {
  if (busy_ || moving_) return;
  emit OnChanging(TTopicNode::Of(itemFromIndex(index)));
}

void TTopicTree::CurrentNodeChanged(const QModelIndex& current, const QModelIndex& previous) {
  // The current item has already changed here, so the previous node returns to its own picture.
  // Both pictures are updated even while busy or moving; only the table and the events are held
  // back.
  if (TTopicNode* node = TTopicNode::Of(itemFromIndex(previous))) ShowPicture(*node);
  TTopicNode* node = TTopicNode::Of(itemFromIndex(current));
  if (node != nullptr) ShowPicture(*node);
  if (busy_ || moving_) return;
  FollowSelection(node);
}

void TTopicTree::FollowSelection(TTopicNode* node) {
  if (node != nullptr && TableOpen() && table_->State() != engine::TTableState::Insert &&
      !table_->IsEmpty()) {
    const std::optional<int32_t> current = IntegerOrNull(Field(schema::kFieldId));
    // An empty ID compares unequal to every key, so a current record without an ID is left as
    // well.
    if (current != node->Key()) {
      // Locate posts a pending change first; a failing search leaves the
      // current record where it is.
      TFlag busy(busy_);
      try {
        table_->Locate(kIdField, engine::TValue::Integer(node->Key()), 0);
      } catch (const std::exception&) {
      }
    }
  }
  // Raised even when the record did not follow: for no node, during an insert or after a failed
  // search. A handler cannot assume that the current record is the node's.
  emit OnChange(node);
}

// ---------------------------------------------------------------------------
// Expanding

void TTopicTree::FullExpand() { expandAll(); }

void TTopicTree::FullCollapse() { collapseAll(); }

void TTopicTree::Expand(TTopicNode* node, bool recursive) {
  if (node == nullptr) return;
  if (recursive) {
    expandRecursively(indexFromItem(node));
  } else {
    node->setExpanded(true);
  }
}

bool TTopicTree::CaptionCutOff(const QTreeWidgetItem* item) const {
  if (item == nullptr) return false;
  const QRect rect = visualItemRect(item);
  // An item below a collapsed parent is not laid out and has no rectangle.
  if (!rect.isValid()) return false;
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // With an icon 16 wide, a margin of 3 and a text of 100 pixels, 16 + 6 + 4 + 100 gives 126. An
  // item starting at 80 in a viewport 200 wide would end at 206, so its caption is cut off.
  const int needed = iconSize().width() + 2 * margin + 4 + fontMetrics().horizontalAdvance(item->text(0));
  return rect.left() + needed > viewport()->width();
}

bool TTopicTree::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  QTreeWidgetItem* item = itemAt(help->pos());
  // CaptionCutOff returns false for a null item, so pointing at empty space hides the tooltip. The
  // rectangle passed below makes Qt hide it once the pointer leaves the item.
  if (CaptionCutOff(item)) {
    QToolTip::showText(help->globalPos(), item->text(0), viewport(), visualItemRect(item));
  } else {
    QToolTip::hideText();
  }
  return true;
}

// ---------------------------------------------------------------------------
// Errors

void TTopicTree::Reporting(const std::function<void()>& action) {
  // The error ends here and the caller goes on, which lets ConfirmRename rebuild the caption after
  // a failed write. Exceptions not derived from std::exception pass through.
  try {
    action();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TTopicTree::ShowError(const std::exception& error) {
  dialogs_.Message(this, QMessageBox::Critical, QStringLiteral("Kestrel"), QString::fromUtf8(error.what()),
                   QMessageBox::Ok);
}

}  // namespace kestrel::app::tree
