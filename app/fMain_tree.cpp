// The main window's tree commands: add, delete, demote and promote items,
// expand and collapse everything. The tree's binding carries out the adding,
// moving and deleting on the records; these handlers decide where, check
// their preconditions and write Status and Modified afterwards. A refusal is
// a message box and changes nothing; an engine error ends the command and
// reaches the window's error handler.
#include <QTreeWidgetItem>

#include "app/fMain.h"
#include "schema/topic_schema.h"

namespace kestrel::app {
namespace {

using tree::TTopicNode;

const QString kNewFolderCaption = QStringLiteral("New Folder");
const QString kSubFolderCaption = QStringLiteral("SubFolder");
const QString kNewTopicCaption = QStringLiteral("New Topic");

// Sets the window's CollapsingAll for its lifetime, also when a step throws.
class TCollapsingAll {
 public:
  explicit TCollapsingAll(TForm1& form) : form_(form) { form_.SetCollapsingAll(true); }
  ~TCollapsingAll() { form_.SetCollapsingAll(false); }
  TCollapsingAll(const TCollapsingAll&) = delete;
  TCollapsingAll& operator=(const TCollapsingAll&) = delete;

 private:
  TForm1& form_;
};

// The sibling directly before `node` (also among top-level nodes), or null.
TTopicNode* PreviousSibling(TTopicNode& node) {
  QTreeWidgetItem* up = node.parent();
  QTreeWidget* widget = node.treeWidget();
  const int index = up != nullptr ? up->indexOfChild(&node) : widget->indexOfTopLevelItem(&node);
  if (index <= 0) return nullptr;
  return TTopicNode::Of(up != nullptr ? up->child(index - 1) : widget->topLevelItem(index - 1));
}

// Collapses `item` and every level below it, the deepest first.
void CollapseRecursively(QTreeWidgetItem* item) {
  for (int i = 0; i < item->childCount(); ++i) CollapseRecursively(item->child(i));
  item->setExpanded(false);
}

QTreeWidgetItem* TopLevelAncestor(QTreeWidgetItem* item) {
  while (item->parent() != nullptr) item = item->parent();
  return item;
}

}  // namespace

void TForm1::AllExpandExecute() {
  tree::TTopicTree& topics = TopicTree();
  for (int i = 0; i < topics.topLevelItemCount(); ++i) {
    topics.Expand(TTopicNode::Of(topics.topLevelItem(i)), true);
  }
}

// A selected node hidden by the collapse gives the selection to the visible
// node above it, as a click on that node would.
void TForm1::AllCollapseExecute() {
  TCollapsingAll collapsing(*this);
  tree::TTopicTree& topics = TopicTree();
  for (int i = 0; i < topics.topLevelItemCount(); ++i) CollapseRecursively(topics.topLevelItem(i));
  if (TTopicNode* selected = topics.Selected(); selected != nullptr && selected->parent() != nullptr) {
    topics.SetSelected(TTopicNode::Of(TopLevelAncestor(selected)));
  }
}

void TForm1::AddFolderExecute() {
  TopicTree().Add(TopicTree().Selected(), kNewFolderCaption);
  TopicTree().viewport()->update();
  SetStatus(schema::kStatusEmpty);
}

void TForm1::AddSubFolderExecute() {
  TopicTree().AddChild(TopicTree().Selected(), kSubFolderCaption);
  SetStatus(schema::kStatusEmpty);
}

// Only a node whose record has the status "filled" takes topics below it.
void TForm1::AddTopicExecute() {
  TTopicNode* selected = TopicTree().Selected();
  if (selected == nullptr) return;
  const engine::TField& status = topic_table_.FieldByName(schema::kFieldStatus);
  if (status.IsNull() || status.AsInteger() != schema::kStatusFilled) {
    dialogs_.Message(this, QMessageBox::Critical, QStringLiteral("Error"),
                     QStringLiteral("You cannot add Topic to a Topic. Please select a Folder"),
                     QMessageBox::Ok);
    return;
  }
  TopicTree().AddChild(selected, kNewTopicCaption);
  topic_table_.Edit();
  topic_table_.FieldByName(schema::kFieldStatus).SetAsInteger(schema::kStatusEmpty);
  topic_table_.Post();
}

// The question comes first, even with nothing selected; for a node the
// command deletes it names the table that keeps its record.
void TForm1::DeleteItemExecute() {
  QString question = QStringLiteral("Delete Item ?");
  if (TTopicNode* selected = TopicTree().Selected(); selected != nullptr && selected->childCount() == 0) {
    if (const QString note = TopicTree().KeepingNote(selected); !note.isEmpty()) question += "\n\n" + note;
  }
  if (dialogs_.Message(this, QMessageBox::Question, QStringLiteral("Confirm"), question,
                       QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  DeleteMyItem();
}

// Unlike the tree's Delete key, the command takes leaves only: a subtree is
// never lost by one confirmation.
void TForm1::DeleteMyItem() {
  TTopicNode* selected = TopicTree().Selected();
  if (selected == nullptr) return;
  if (selected->childCount() > 0) {
    dialogs_.Message(this, QMessageBox::Critical, QStringLiteral("Error - Cannot delete"),
                     QStringLiteral("Sorry, this item has children. Please delete them first...."),
                     QMessageBox::Ok);
    return;
  }
  TopicTree().DeleteNode(selected);
}

void TForm1::ShowTreeMessage(const QString& text) {
  dialogs_.Message(this, QMessageBox::NoIcon, chrome::kApplicationTitle, text, QMessageBox::Ok);
}

void TForm1::DemoteItem() {
  tree::TTopicTree& topics = TopicTree();
  TTopicNode* selected = topics.Selected();
  if (selected == nullptr) {
    ShowTreeMessage(QStringLiteral("Select/create node first"));
    return;
  }
  TTopicNode* previous = PreviousSibling(*selected);
  if (previous == nullptr) {
    ShowTreeMessage(QStringLiteral("Can't demote. No older sibling."));
    return;
  }
  const int32_t key = selected->Key();
  topics.MoveTo(selected, previous, tree::naAddChild);
  topics.Expand(topics.FindNode(key), true);
}

// The promoted node ends up directly after its former parent: it moves
// before the parent, then the parent moves before it. Only the promoted
// node's record changes; the parent keeps its place in the level.
void TForm1::PromoteItem() {
  tree::TTopicTree& topics = TopicTree();
  TTopicNode* selected = topics.Selected();
  if (selected == nullptr) {
    ShowTreeMessage(QStringLiteral("Select/create node first"));
    return;
  }
  TTopicNode* parent = TTopicNode::Of(selected->parent());
  if (parent == nullptr) {
    ShowTreeMessage(QStringLiteral("Can't promote. No higher level."));
    return;
  }
  const int32_t key = selected->Key();
  const int32_t parent_key = parent->Key();
  topics.MoveTo(selected, parent, tree::naInsert);
  topics.MoveTo(topics.FindNode(parent_key), topics.FindNode(key), tree::naInsert);
  topics.Expand(topics.FindNode(parent_key), true);
  topics.Expand(topics.FindNode(key), true);
}

}  // namespace kestrel::app
