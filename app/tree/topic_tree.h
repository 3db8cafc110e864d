// TTopicTree: the tree of folders and topics bound to the open topic table.
//
// Every record of the table is one node; a record's Parent names the node it
// hangs under. The tree is not only a view: adding, moving, copying,
// renaming and deleting nodes are carried out on the records by the tree
// itself.
//
// What the tree does with the table:
//   1. it reads the whole table (TTopicTreeReader) when the table opens or
//      closes and on a dataset-changed report while it is not busy, the
//      table is neither inserting nor editing, and the nodes may not show
//      what the table holds (see below); then it selects the node of the
//      current record;
//   2. a record moved report selects the node of the current record; a
//      field changed report shows a new Topic, Status or Parent of the
//      current record on its node at once, and while a record is inserted
//      a node for it appears as soon as its ID is set;
//   3. selecting a node makes its record current (Locate by ID; errors of
//      the search are ignored), except while the table inserts a record;
//   4. AddChild / Add insert a record for the new node (ID by the new-key
//      rule, Parent, Topic); MoveTo stores the new Parent of the moved node's
//      record (its own ID at the top level); DeleteNode deletes the records
//      of the node and of every node below it, children first, after it
//      copied them whole into the day's DDeleted table beside the knowledge
//      base (schema/kept_records.h), so that importing it brings them back;
//      when that copy fails it deletes nothing.
// The busy flag is set while the tree itself changes or reads the table:
// the table's reports are ignored then.
//
// A dataset-changed report reads the whole table only when the tree may not
// show what the table holds. The tree remembers the table's ForeignChanges
// and OwnChanges at its last reading; each post of this table object is
// announced to the views before it stores (AboutToPost), and the tree keeps
// the record as announced. Once the post has stored (OwnChanges one more
// than the tree accounts for), the record's node is brought in step with it
// alone (TTopicTreeReader::ReadOne). The report then finds both numbers as
// accounted and reads nothing; anything else (another process's post, a
// delete that is not the tree's, an Open, a filter, a post whose record
// changed its ID) makes it read the table.
//
// Events: OnChanging(node) before the selection changes (the main window
// stores the page it shows first), OnChange(node) after it and after the
// record followed. Neither is raised by a move.
//
// Failures: AddChild, Add, MoveTo and DeleteNode throw the table's errors to
// the caller (the node of a failed insert is removed first). Operations the
// user starts inside the widget (the Delete key, a rename, a drop) show the
// error in a message box through TDialogs instead.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tree/topic_node.h"
#include "engine/table_view.h"
#include "schema/topic_tree_reading.h"

namespace kestrel::engine {
class TEngineTable;
class TField;
}  // namespace kestrel::engine

namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::app::tree {

// Where MoveTo puts a node, relative to the destination.
enum TNodeAttachMode {
  naAdd = 0,            // last child of the destination's parent
  naAddFirst = 1,       // first child of the destination's parent
  naAddChild = 2,       // last child of the destination
  naAddChildFirst = 3,  // first child of the destination
  naInsert = 4,         // directly before the destination
};

// What a drop of the dragged node on a target does (also the pointer shown).
enum class TDropKind { kRefused, kMove, kCopy };

class TTopicTree final : public QTreeWidget, public schema::TTopicTreeHost, public engine::TTableView {
  Q_OBJECT

 public:
  static constexpr int kIndent = 19;
  // The display width of the Topic field object: the in-place editor takes
  // no more characters.
  static constexpr int kCaptionEditLength = 29;
  // The picture every selected node shows (an open book).
  static constexpr int kSelectedPicture = TTopicNode::kSelectedPicture;

  explicit TTopicTree(richbar::dialogs::TDialogs& dialogs, QWidget* parent = nullptr);
  ~TTopicTree() override;

  // Binds the tree to `table` (null unbinds) and reads it. The table must
  // outlive the binding.
  void SetTable(engine::TEngineTable* table);
  engine::TEngineTable* Table() const { return table_; }

  // A new node with a record of its own: the last child of `node` (top level
  // for null) / the last child of `node`'s parent. The new node is selected
  // and its record is current.
  TTopicNode* AddChild(TTopicNode* node, const QString& caption);
  TTopicNode* Add(TTopicNode* node, const QString& caption);
  // Moves `node` with its subtree; nothing when `destination` is `node` or
  // lies below it. OnChanging and OnChange stay silent.
  void MoveTo(TTopicNode* node, TTopicNode* destination, TNodeAttachMode mode);
  // Removes `node` with its subtree and deletes their records, children
  // first, once they are kept in the day's DDeleted table.
  void DeleteNode(TTopicNode* node);
  // The sentence a delete's question adds: which table will keep the
  // records of `node`'s subtree. Empty when nothing stored would be deleted
  // or the day's tables cannot be read (the delete then says why).
  QString KeepingNote(TTopicNode* node);

  // Reads the table again when another process has posted since the tree
  // last read it (the table's ForeignChanges differ), keeping the
  // selection, the expanded nodes and the scroll position. Does nothing
  // while the tree or the table is busy: the table not browsing (a record
  // being edited or inserted), a rename under way, the controls disabled.
  // Returns whether it read; the table's errors propagate.
  bool ReadChangesOfOthers();

  void FullExpand();
  void FullCollapse();
  void Expand(TTopicNode* node, bool recursive);

  TTopicNode* Selected() const { return TTopicNode::Of(currentItem()); }
  // Selects like a click: OnChanging, the record made current, OnChange.
  void SetSelected(TTopicNode* node);
  TTopicNode* FindNode(int32_t key);
  // The Parent last read from (or stored into) the node's record.
  std::optional<int32_t> ParentValue(const TTopicNode& node) const;
  bool Busy() const { return busy_; }
  bool Renaming() const { return state() == QAbstractItemView::EditingState; }
  // Whether the pane cuts the item's caption off (the tooltip shows it whole).
  bool CaptionCutOff(const QTreeWidgetItem* item) const;
  // The icon of a picture number; for none or a number beyond the pictures a
  // blank of the same size, so that every caption starts in the same column.
  QIcon PictureIcon(std::optional<int32_t> picture) const;
  // Whether `icon` is the blank of a node without a picture.
  bool IsBlankPicture(const QIcon& icon) const { return icon.cacheKey() == blank_icon_.cacheKey(); }

  // Drag and drop: whether `target` takes `dragged` (copy: Ctrl held), and
  // the drop itself. Refused for no target, the dragged node itself and its
  // descendants.
  TDropKind DropKind(const TTopicNode* dragged, const QTreeWidgetItem* target, bool copy) const;
  void DropOn(TTopicNode* target, TTopicNode* dragged, bool copy);
  // The data a drag of `node` carries (the caller owns it), and the node a
  // drag's data names when this tree began the drag.
  QMimeData* DragData(const TTopicNode& node) const;
  TTopicNode* DraggedNode(const QMimeData* data);

  // TTopicTreeHost: the reader's hands on the widget.
  schema::TTreeNode* CreateNode(schema::TTreeNode* parent, int32_t key, const std::string& caption) override;
  void MoveToLastChild(schema::TTreeNode* node, schema::TTreeNode* parent) override;
  std::string Caption(const schema::TTreeNode* node) const override;
  void SetCaption(schema::TTreeNode* node, const std::string& caption) override;
  void SetPicture(schema::TTreeNode* node, std::optional<int32_t> picture) override;
  void FreeNode(schema::TTreeNode* node) override;
  schema::TTreeNode* ParentOf(const schema::TTreeNode* node) const override;
  std::vector<int32_t> TopLevelKeys() const override;

  // TTableView: the table's reports.
  void ActiveChanged() override;
  void StateChanged() override;
  void DataSetChanged() override;
  void RecordMoved() override;
  void FieldChanged(engine::TField& field) override;
  void AboutToPost() override;

 signals:
  void OnChanging(kestrel::app::tree::TTopicNode* node);
  void OnChange(kestrel::app::tree::TTopicNode* node);
  // A drop was accepted: `dragged` goes onto `target` next.
  void OnDragDrop(kestrel::app::tree::TTopicNode* target, kestrel::app::tree::TTopicNode* dragged);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  QStringList mimeTypes() const override;
  void startDrag(Qt::DropActions supported_actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class TTopicNode;
  class TCaptionDelegate;
  class TChangingSelectionModel;
  struct TFieldCopy;

  // Sets a flag for the life of the guard.
  class TFlag {
   public:
    explicit TFlag(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~TFlag() { flag_ = was_; }
    TFlag(const TFlag&) = delete;
    TFlag& operator=(const TFlag&) = delete;

   private:
    bool& flag_;
    bool was_;
  };

  engine::TField& Field(std::string_view name) const;
  bool TableOpen() const;
  void RequireOpenTable() const;
  // The node of the current record's ID, or null.
  TTopicNode* CurrentRecordNode();
  // The node a record of `key` with `parent_value` hangs under by the
  // reading's rule (null: top level).
  TTopicNode* StoredParentNode(int32_t key, std::optional<int32_t> parent_value);
  static bool IsWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor);
  void ShowPicture(TTopicNode& node);
  // Tells the views that these roles of the node's cell changed.
  void ReportNodeChange(const TTopicNode& node, const QList<int>& roles);

  void ReadTable();
  // Whether the nodes show what the table holds: no one else has posted
  // since the tree last read it and every change of this table object has
  // been shown.
  bool InStepWithTable();
  // A dataset-changed report while in step: only the current record's node
  // may show an edit that was cancelled, and the node of a record inserted
  // and cancelled goes.
  void FollowOwnChanges();
  // Shows the announced post once it has stored.
  void ShowAnnouncedPost();
  // A change of the tree's own that it has shown already (a delete).
  void CountOwnChange();
  void SelectCurrentRecordNode();
  void CurrentNodeChanged(const QModelIndex& current, const QModelIndex& previous);
  void SelectionChanging(const QModelIndex& index);
  void FollowSelection(TTopicNode* node);

  // Takes `item` out of the tree and puts it at `index` among the children
  // of `parent` (the top level for null), keeping the current item and the
  // expanded nodes of its subtree. OnChanging and OnChange stay silent.
  void Relocate(QTreeWidgetItem* item, QTreeWidgetItem* parent, int index);
  void PlaceBefore(QTreeWidgetItem* item, QTreeWidgetItem* before);
  // Stores `parent_value` in the Parent of the record `key`, the current
  // record current again afterwards.
  void StoreParent(int32_t key, int32_t parent_value);

  // A node whose record is not stored yet, entered in the node list at once
  // (`key` is new to the list).
  TTopicNode* MakeNode(TTopicNode* parent, int32_t key, const QString& caption,
                       std::optional<int32_t> parent_value);
  void DropNode(TTopicNode* node);
  TTopicNode* InsertNode(TTopicNode* parent, const QString& caption);
  void Rekey(TTopicNode& node, int32_t key);
  void DeleteRecord(const TTopicNode& node);
  // Copies the records `keys` into the day's DDeleted table and returns its
  // name ("" for no keys); throws when they cannot be kept, before anything
  // is deleted.
  std::string KeepDeletedRecords(const std::vector<int32_t>& keys);
  void ShowInsertedRecord(int32_t key);
  void RehangCurrentNode(TTopicNode& node, std::optional<int32_t> parent_value);

  TTopicNode* CopySubtree(TTopicNode* dragged, TTopicNode* target);
  TTopicNode* CopyNode(const TTopicNode& source, TTopicNode* copy_parent);
  // The fields of the record `key` but ID and Parent (empty when not found).
  std::vector<TFieldCopy> ReadFields(int32_t key, std::string& caption);
  void CopyFieldsInto(int32_t key, const std::vector<TFieldCopy>& fields);

  // Renaming in place: whether the record of `node` went into edit mode.
  bool BeginRename(TTopicNode* node);
  QString RecordCaption(TTopicNode* node);
  void ConfirmRename(TTopicNode* node, const QString& text);
  void CancelRename();

  // Runs `action`; an error is shown in a message box.
  void Reporting(const std::function<void()>& action);
  void ShowError(const std::exception& error);

  richbar::dialogs::TDialogs& dialogs_;
  // The status pictures, painted once and shared by every node: an icon of
  // its own per node would cost a painting and some 4 KB each.
  std::vector<QIcon> pattern_icons_;
  QIcon blank_icon_;
  engine::TEngineTable* table_ = nullptr;
  schema::TTopicTreeReader reader_{*this};
  TCaptionDelegate* delegate_;
  bool busy_ = false;
  bool moving_ = false;
  // The key of the node shown for a record being inserted by someone else.
  std::optional<int32_t> inserted_key_;
  // The table's ForeignChanges read just before the tree last read the table.
  uint32_t read_changes_ = 0;
  // The table's OwnChanges that the nodes show: at the last reading, and
  // one more for each post shown since.
  uint32_t read_own_changes_ = 0;
  // A post announced by the table, as the record will be stored.
  struct TAnnouncedPost {
    uint32_t own_changes_before = 0;
    // Whether showing this record alone keeps the tree in step: not when
    // an edit changed the record's ID, or the table is filtered.
    bool showable = false;
    bool inserted = false;
    std::optional<int32_t> key;
    std::optional<int32_t> parent_value;
    std::string caption;
    std::optional<int32_t> status;
  };
  std::optional<TAnnouncedPost> announced_;
  // Set when a node shows what its record does not (a move that could not
  // be stored): the next report reads the table.
  bool out_of_step_ = false;
};

}  // namespace kestrel::app::tree
