/*
 * Tests the topic tree widget with real table files in a temporary directory. A table object and
 * the tree bound to it are shared by a fixture; a test stores records, binds the tree, then acts
 * on the tree, the table or the widget's events and compares what the tree shows, which record is
 * current and what the files hold. The files are read through a second table object, so a change
 * that is not posted yet does not count as stored. A derived fixture goes further and compares the
 * tree after a post with a reading of the table from scratch. Records have to be stored and the
 * tree bound before nodes can be looked up, and tests with several cases take a new table for each
 * case where the cases must not build on one another.
 */
#include "app/tree/topic_tree.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/tree/node_caption.h"
#include "base/memory_stream.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/child_process.h"
#include "engine/testing/temp_dir.h"
#include "schema/kept_records.h"
#include "schema/memory_topic_tree.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"
#include "testing/fake_dialogs.h"
#include "testing/screenshot.h"

namespace kestrel::app::tree {
namespace {

using testing::TFakeDialogs;
using std::nullopt;
using std::optional;

// One record to store before a test. An empty optional is stored as null, while a Status left out
// of the braces is 2: {2, 1, 1, "two"} gets picture 2, whereas {3, 3, 1, "names itself", nullopt}
// has a null Status and so no picture.
struct TRecord {
  int32_t id;
  optional<int32_t> parent;
  optional<int32_t> sequence;
  std::string topic;
  optional<int32_t> status = 2;
};

// A record as stored in the files, read by a table object of its own.
struct TStored {
  optional<int32_t> parent;
  std::string topic;
  optional<int32_t> status;
  optional<int32_t> sequence;
  // A record whose Content was never set reads as the empty text here, so null and empty are not
  // told apart.
  std::string content;
  // Modified enters the comparison only as null or not null; a date that changes but stays set
  // goes unnoticed by operator==.
  bool modified_null = true;
  bool operator==(const TStored&) const = default;
};

// Google Test finds this function by argument-dependent lookup when an assertion on TStored fails,
// so it has to stay in the namespace of TStored. Without it a failing comparison would not name
// the field that differs.
void PrintTo(const TStored& stored, std::ostream* os) {
  auto text = [](optional<int32_t> v) { return v ? std::to_string(*v) : std::string("null"); };
  *os << "{Parent " << text(stored.parent) << ", Topic \"" << stored.topic << "\", Status "
      << text(stored.status) << ", Sequence " << text(stored.sequence) << ", Content \"" << stored.content
      << "\", Modified " << (stored.modified_null ? "null" : "set") << "}";
}

// The record of a node the tree added: ID, Parent and Topic only.
TStored Added(int32_t parent, std::string topic) {
  // Sequence, Content and Modified keep their defaults of null, empty and null. Comparing with
  // this record therefore also proves that the tree wrote none of those fields.
  TStored stored;
  stored.parent = parent;
  stored.topic = std::move(topic);
  stored.status = nullopt;
  return stored;
}

// Null is asked for first so that it becomes nullopt and cannot pass for a number; the tests rely
// on that to tell a null Status from picture 0.
optional<int32_t> IntegerOrNull(const engine::TField& field) {
  if (field.IsNull()) return nullopt;
  return field.AsInteger();
}

// The counterpart of IntegerOrNull: nullopt clears the field rather than storing a number. The
// order tests need real nulls, because a null Sequence sorts before 1.
void SetOrClear(engine::TField& field, optional<int32_t> value) {
  if (value) {
    field.SetAsInteger(*value);
  } else {
    field.Clear();
  }
}

const std::string kId(schema::kFieldId);

// Each test gets a fixture object of its own, and with it a new directory, table file and tree.
// SetUp leaves the table closed and the tree unbound; Open() does both, so a test can first change
// the table name with UseTable().
class TopicTreeTest : public ::testing::Test {
 protected:
  // A failed assertion in SetUp makes Google Test skip the test body, so no test runs without its
  // table file. The fields are declared while the table is still closed.
  void SetUp() override {
    ASSERT_TRUE(schema::CreateTopicTable(dir_.Path() + "/", "kb.dat", session_));
    // The main window's table object: its fields declared in its order.
    for (std::string_view name : schema::MainWindowFieldOrder()) table_.DeclareField(std::string(name));
    Configure(table_);
    // The geometry tests rest on this size: a caption of 120 letters is wider than the pane, and
    // below the six rows of kFamily there is still empty space to drop on.
    tree_.resize(260, 320);
    tree_.show();
  }

  // Every table object of these tests goes through here, so the additional ones see the same file
  // in the same order and with the same lock settings. The name comes from table_name_ at the time
  // of the call; an object configured before UseTable() stays with the former file.
  void Configure(engine::TEngineTable& table) {
    table.SetDatabaseName(dir_.Path() + "/");
    table.SetTableName(table_name_);
    // This order decides where a reading places siblings: by Sequence within the same Parent,
    // nulls first. The expected texts of Shown() depend on it.
    table.SetIndexFieldNames(std::string(schema::kParentTopicFields));
    // A locked record fails at once instead of after the retries.
    table.SetLockRetryCount(0);
    table.SetLockWaitTime(0);
  }

  // A new knowledge base of that name for the table object.
  void UseTable(const std::string& name) {
    // The tree lets go of the table first, so it takes no part in the change of files; Open()
    // binds it again.
    tree_.SetTable(nullptr);
    table_.Close();
    // The member is changed along with the table object's own name because Stored() and
    // StoreElsewhere() configure their table objects from it.
    table_name_ = name;
    ASSERT_TRUE(schema::CreateTopicTable(dir_.Path() + "/", name, session_));
    table_.SetTableName(name);
  }

  // Stores `records` and binds the tree to the open table.
  void Open(const std::vector<TRecord>& records) {
    // The records are stored while the tree is not bound, so the tree meets them all in one
    // reading and its handling of single inserts plays no part in the starting state.
    table_.Open();
    for (const TRecord& record : records) {
      table_.Append();
      table_.FieldByName(schema::kFieldId).SetAsInteger(record.id);
      SetOrClear(table_.FieldByName(schema::kFieldParent), record.parent);
      SetOrClear(table_.FieldByName(schema::kFieldSequence), record.sequence);
      SetOrClear(table_.FieldByName(schema::kFieldStatus), record.status);
      table_.FieldByName(schema::kFieldTopic).SetAsString(record.topic);
      table_.Post();
    }
    // After the loop the record stored last would be current. First() makes the starting record
    // depend on the table's order instead of the order of the list.
    table_.First();
    tree_.SetTable(&table_);
  }

  // Closing frees the nodes and loses an edit that was not posted; opening builds the tree anew in
  // table order. Refresh() differs in that nodes already there keep their places.
  void Reopen() {
    table_.Close();
    table_.Open();
  }

  // One line per node, two blanks per level: "key caption".
  std::string Shown() const {
    std::string text;
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    // Items are pushed last to first, so the stack hands them out in display order and a node's
    // children come directly after it.
    for (int i = tree_.topLevelItemCount() - 1; i >= 0; --i) stack.emplace_back(tree_.topLevelItem(i), 0);
    while (!stack.empty()) {
      auto [item, depth] = stack.back();
      stack.pop_back();
      const TTopicNode* node = TTopicNode::Of(item);
      // An item that is no TTopicNode prints as "?". The move test looks for that sign to find a
      // placeholder left in the tree.
      text += std::string(2 * depth, ' ') + (node ? std::to_string(node->Key()) : "?") + " " +
              item->text(0).toStdString() + "\n";
      for (int i = item->childCount() - 1; i >= 0; --i) stack.emplace_back(item->child(i), depth + 1);
    }
    return text;
  }

  // Reads the files through a table object of its own, so it returns what was posted and leaves
  // the current record of table_ alone. It also works while table_ is closed or in the middle of
  // an edit.
  std::map<int32_t, TStored> Stored() {
    engine::TEngineTable reader(session_);
    Configure(reader);
    // The map sorts by ID anyway, so the walk needs no index order.
    reader.SetIndexFieldNames("");
    reader.Open();
    std::map<int32_t, TStored> records;
    for (reader.First(); !reader.Eof(); reader.Next()) {
      TStored stored;
      stored.parent = IntegerOrNull(reader.FieldByName(schema::kFieldParent));
      stored.topic = reader.FieldByName(schema::kFieldTopic).AsString();
      stored.status = IntegerOrNull(reader.FieldByName(schema::kFieldStatus));
      stored.sequence = IntegerOrNull(reader.FieldByName(schema::kFieldSequence));
      stored.content = reader.FieldByName(schema::kFieldContent).AsString();
      stored.modified_null = reader.FieldByName(schema::kFieldModified).IsNull();
      // Keyed by ID: two records with the same ID would leave one entry, so the size of the result
      // is the number of different IDs.
      records[reader.FieldByName(schema::kFieldId).AsInteger()] = stored;
    }
    return records;
  }

  // Empty while a record is being inserted whose ID is not set yet; callers that dereference the
  // result rely on a stored record being current.
  optional<int32_t> CurrentId() const { return IntegerOrNull(table_.FieldByName(schema::kFieldId)); }

  // EXPECT is used because an ASSERT cannot leave a function that returns a value. A missing node
  // is reported here, and the caller still receives the null pointer.
  TTopicNode* Node(int32_t key) {
    TTopicNode* node = tree_.FindNode(key);
    EXPECT_NE(node, nullptr) << "no node of key " << key;
    return node;
  }

  // The in-place editor open on the selected node.
  QLineEdit* Editor() { return qobject_cast<QLineEdit*>(tree_.indexWidget(tree_.currentIndex())); }

  // Selects by way of the table, then checks that the tree followed. A failing ASSERT leaves this
  // function only; the test that called it goes on.
  void Select(int32_t key) {
    ASSERT_TRUE(table_.Locate(kId, engine::TValue::Integer(key), 0));
    ASSERT_EQ(tree_.Selected(), Node(key));
  }

  // Stores a change of the record `key` through a table object of its own,
  // as another program would.
  void StoreElsewhere(int32_t key, const std::function<void(engine::TEngineTable&)>& change) {
    // Edit and Post enclose `change`, which therefore only has to set fields. The tree's table
    // object is not told of the new values; tests use that to see when the tree reads them.
    engine::TEngineTable other(session_);
    Configure(other);
    other.Open();
    ASSERT_TRUE(other.Locate(kId, engine::TValue::Integer(key), 0));
    other.Edit();
    change(other);
    other.Post();
  }

  // The order of these members matters, since they are destroyed in reverse: the tree before the
  // dialogs and the table it refers to, the table before its session, and the directory with the
  // files last.
  testing::TTempDir dir_;
  engine::TFileSession session_;
  std::string table_name_ = "kb.dat";
  engine::TEngineTable table_{session_};
  TFakeDialogs dialogs_;
  TTopicTree tree_{dialogs_};
};

// A root with three children, one of them with a child, and a second top-level node.
const std::vector<TRecord> kFamily = {
    {1, 0, 1, "Root", 1}, {2, 1, 1, "two"}, {3, 1, 2, "three"},
    {4, 1, 3, "four"},    {6, 3, 1, "six"}, {5, 0, 2, "five"},
};
// kFamily as Shown() prints it. Five has Parent 0 and Sequence 2, so it follows the whole subtree
// of Root. The largest ID is 6, which makes 7 the first key a copy receives.
const char* const kFamilyShown = "1 Root\n  2 two\n  3 three\n    6 six\n  4 four\n5 five\n";

// ---------------------------------------------------------------------------
// Binding and reading

TEST_F(TopicTreeTest, BindingSettingsAndReadingPlaceEveryRecord) {
  // By Parent and Sequence the records are read as 1 (Parent 0), 4 (Parent 1), 3 (Parent 3) and 2
  // (Parent 99). That is why 3 stands before 2 at the top level, although its ID is larger.
  Open({{1, 0, 1, "Root", 1},
        {2, 99, 1, "names no record", 5},
        {3, 3, 1, "names itself", nullopt},
        {4, 1, 1, "child", 17}});
  EXPECT_EQ(tree_.indentation(), 19);
  EXPECT_EQ(tree_.font().family(), "Arial");
  EXPECT_EQ(tree_.font().pointSize(), 8);
  // Top-level nodes in table order (Parent;Sequence).
  EXPECT_EQ(Shown(), "1 Root\n  4 child\n3 names itself\n2 names no record\n")
      << "a Parent naming no record or the record itself is shown at the top level";
  EXPECT_EQ(Node(2)->Picture(), 5);
  EXPECT_EQ(Node(3)->Picture(), nullopt);
  // Showing the node at the top level does not rewrite its Parent: the value 99 is still known,
  // and a record 99 could adopt the node later.
  EXPECT_EQ(tree_.ParentValue(*Node(2)), 99);

  // The selected node shows the open book whatever its Status; the others their own picture.
  Select(4);
  EXPECT_EQ(Node(4)->ShownPicture(), 0);
  EXPECT_EQ(Node(2)->ShownPicture(), 5);
  EXPECT_EQ(Node(3)->ShownPicture(), nullopt);
  EXPECT_TRUE(tree_.IsBlankPicture(Node(3)->icon(0))) << "a null Status shows a blank picture";
  EXPECT_FALSE(Node(3)->icon(0).isNull()) << "its caption keeps the picture column";
  EXPECT_FALSE(tree_.IsBlankPicture(Node(2)->icon(0)));
  Select(3);
  EXPECT_EQ(Node(3)->ShownPicture(), 0);
  EXPECT_FALSE(Node(3)->icon(0).isNull());
  // Node 4 is no longer selected, so the picture of its Status returns: 17 in place of the 0 it
  // showed above.
  EXPECT_EQ(Node(4)->ShownPicture(), 17);

  // Closing frees every node and deletes no record.
  table_.Close();
  EXPECT_EQ(tree_.topLevelItemCount(), 0);
  // The nodes are gone but the four records remain, read here while table_ is closed.
  EXPECT_EQ(Stored().size(), 4u);
  table_.Open();
  EXPECT_EQ(Shown(), "1 Root\n  4 child\n3 names itself\n2 names no record\n");
}

TEST_F(TopicTreeTest, ALongCaptionCutOffByThePaneIsOfferedAsATooltip) {
  // The two captions cover both answers: "Root" fits the pane of 260 pixels, 120 letters do not.
  Open({{1, 0, 1, "Root", 1}, {2, 1, 1, std::string(120, 'w')}});
  tree_.FullExpand();
  EXPECT_FALSE(tree_.CaptionCutOff(Node(1)));
  EXPECT_TRUE(tree_.CaptionCutOff(Node(2)));
}

TEST_F(TopicTreeTest, ANodeAddedStaysLastUntilTheTreeIsBuiltAnewThenSitsBySequenceNullsFirst) {
  Open({{1, 0, 1, "Root", 1}, {2, 1, 1, "a"}, {3, 1, 2, "b"}});
  // The new record has a null Sequence. Its node is appended after b, and a reading over existing
  // nodes leaves it there; only when the nodes are built again does the null sort it before
  // Sequence 1.
  tree_.AddChild(Node(1), "new");
  EXPECT_EQ(Shown(), "1 Root\n  2 a\n  3 b\n  4 new\n");
  table_.Refresh();  // read again, the existing nodes keep their places
  EXPECT_EQ(Shown(), "1 Root\n  2 a\n  3 b\n  4 new\n");
  Reopen();
  EXPECT_EQ(Shown(), "1 Root\n  4 new\n  2 a\n  3 b\n");
}

// ---------------------------------------------------------------------------
// Adding

TEST_F(TopicTreeTest, AddedNodesGetTheNextKeysAndRecordsOfTheirOwn) {
  struct TCase {
    std::string label;
    std::vector<TRecord> records;
    std::vector<std::string> adds;  // "child of N" / "sibling of N" / "top"
    std::string shown;
    std::map<int32_t, TStored> new_records;
  };
  const std::vector<TCase> cases = {
      {"an empty table: ID 1 (an ID 0 could have no children), Parent 0, top level",
       {},
       {"top", "child of 1"},
       "1 a0\n  2 a1\n",
       {{1, Added(0, "a0")}, {2, Added(1, "a1")}}},
      {"largest ID 41: two in a row get 42 and 43",
       {{41, 0, 1, "Root", 1}, {7, 41, 1, "seven"}},
       {"child of 41", "sibling of 7"},
       "41 Root\n  7 seven\n  42 a0\n  43 a1\n",
       {{42, Added(41, "a0")}, {43, Added(41, "a1")}}},
      {"a sibling of a top-level node is top-level with the root value",
       {{3, 0, 1, "Root", 1}},
       {"sibling of 3"},
       "3 Root\n4 a0\n",
       {{4, Added(0, "a0")}}},
      {"an empty caption: the blank written reads back as an empty Topic",
       {{1, 0, 1, "Root", 1}},
       {"child of 1 empty"},
       "1 Root\n  2 \n",
       {{2, Added(1, "")}}},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A file of its own for each case, case1.dat and so on, so the largest ID of one case has no
    // influence on the keys of the next.
    UseTable("case" + std::to_string(++number) + ".dat");
    Open(c.records);
    // The spies are created after Open(), so signals raised while the table is read for the first
    // time are not counted.
    QSignalSpy changing(&tree_, &TTopicTree::OnChanging);
    QSignalSpy change(&tree_, &TTopicTree::OnChange);
    int made = 0;
    for (const std::string& add : c.adds) {
      // Only an add with a caption advances the counter, so the captions are a0, a1 and so on. An
      // add that ends in "empty" passes a null QString.
      const QString caption = add.ends_with("empty") ? QString() : QString("a%1").arg(made++);
      TTopicNode* added = nullptr;
      if (add == "top") {
        added = tree_.AddChild(nullptr, caption);
      } else {
        // The number starts three characters after the "of ": in "child of 41" that is found at 6,
        // so the text from 9 on is read. std::stoi stops at the first character that is no digit,
        // hence "child of 1 empty" gives 1.
        const int32_t key = std::stoi(add.substr(add.find("of ") + 3));
        added = add.starts_with("child") ? tree_.AddChild(Node(key), caption) : tree_.Add(Node(key), caption);
      }
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(tree_.Selected(), added);
      EXPECT_EQ(CurrentId(), added->Key()) << "the new record is current";
      EXPECT_FALSE(added->Unstored());
      ASSERT_FALSE(change.isEmpty());
      // The last OnChange has to name the new node; how many came before it is left open.
      // OnChanging, in contrast, is counted below and comes once for each add.
      EXPECT_EQ(change.takeLast().at(0).value<TTopicNode*>(), added);
    }
    EXPECT_EQ(changing.size(), static_cast<qsizetype>(c.adds.size()));
    EXPECT_EQ(Shown(), c.shown);
    this->tree_.SetTable(nullptr);
    this->tree_.SetTable(&table_);
    std::map<int32_t, TStored> stored = Stored();
    for (const auto& [id, expected] : c.new_records) {
      // Checked before the lookup because operator[] on the map would insert an empty record for a
      // missing ID.
      ASSERT_TRUE(stored.contains(id)) << id;
      EXPECT_EQ(stored[id], expected) << "ID, Parent and Topic only, for " << id;
    }
  }
}

// Another user stores IDs after the tree was read: the tree's largest key
// is stale, the table's is not, and a key taken between the choice and the
// post is replaced by the next free one without a word.
TEST_F(TopicTreeTest, NewNodesTakeIdsNoOtherUserHasTaken) {
  Open({{1, 0, 1, "Root", 1}});
  engine::TEngineTable other(session_);
  Configure(other);
  other.Open();
  const auto add_elsewhere = [&](int32_t id) {
    other.Append();
    other.FieldByName(schema::kFieldId).SetAsInteger(id);
    other.FieldByName(schema::kFieldParent).SetAsInteger(0);
    other.FieldByName(schema::kFieldTopic).SetAsString("theirs");
    other.Post();
  };
  add_elsewhere(2);
  // The tree has read ID 1 only, so its own nodes alone would suggest 2. The key is 3 because the
  // choice also takes the table into account, where 2 is stored by now.
  TTopicNode* mine = tree_.AddChild(Node(1), "mine");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->Key(), 3);
  // The other user takes 4 while this tree's insert is under way, just before its post.
  struct TQuicker : engine::TTableView {
    std::function<void()> take;
    void AboutToPost() override {
      // `take` is emptied before it runs. The second AddChild below posts through this view as
      // well, and another insert of ID 4 would be refused as a duplicate. The insert itself goes
      // through `other`, so it does not come back to this view.
      if (take) std::exchange(take, nullptr)();
    }
  } quicker;
  quicker.take = [&] { add_elsewhere(4); };
  table_.AttachView(&quicker);
  std::vector<int32_t> keys;
  // In the first round 4 is free when the key is chosen but taken before the post, so the record
  // is stored as 5. In the second round nobody interferes and 6 is next.
  for (int round = 0; round < 2; ++round) keys.push_back(tree_.AddChild(Node(1), "mine")->Key());
  // `quicker` is a local object; the table must not report to it once the test has returned.
  table_.DetachView(&quicker);
  EXPECT_EQ(keys, (std::vector<int32_t>{5, 6}));
  const std::map<int32_t, TStored> stored = Stored();
  EXPECT_EQ(stored.size(), 6u);
  for (int32_t id : {3, 5, 6}) EXPECT_EQ(stored.at(id).topic, "mine") << id;
  for (int32_t id : {2, 4}) EXPECT_EQ(stored.at(id).topic, "theirs") << id;
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(TopicTreeTest, AFailingInsertRemovesTheNodeAndStoresNothing) {
  Open({{1, 0, 1, "Root", 1}, {2, 0, nullopt, "theirs"}});
  // A table opened read-only refuses the record.
  table_.Close();
  // The table is closed around this call so that the next opening is a read-only one.
  table_.SetReadOnly(true);
  table_.Open();
  ASSERT_EQ(Shown(), "2 theirs\n1 Root\n");  // a null Sequence first
  QSignalSpy change(&tree_, &TTopicTree::OnChange);
  EXPECT_THROW(tree_.Add(Node(2), "mine"), std::exception);
  // 3 would have been the next key after 1 and 2, so this is the node that must not remain.
  EXPECT_EQ(tree_.FindNode(3), nullptr);
  EXPECT_EQ(Shown(), "2 theirs\n1 Root\n");
  EXPECT_EQ(table_.State(), engine::TTableState::Browse) << "no half-built record waits to be posted";
  EXPECT_TRUE(change.isEmpty());
  EXPECT_EQ(Stored().size(), 2u);
}

// ---------------------------------------------------------------------------
// Moving

TEST_F(TopicTreeTest, MoveToPlacesTheNodeByModeAndStoresOnlyTheNewParent) {
  struct TCase {
    std::string label;
    int32_t node;
    int32_t destination;
    TNodeAttachMode mode;
    std::string shown;
    optional<int32_t> parent;  // the moved record's stored Parent
  };
  // A node that comes up to the top level stores its own ID as Parent, which a reading shows at
  // the top level too; Root, already there with Parent 0, keeps the 0. In the three refused moves
  // the old Parent is expected: 1 for three and 0 for Root.
  const std::vector<TCase> cases = {
      {"naAdd: last child of the destination's parent", 6, 2, naAdd,
       "1 Root\n  2 two\n  3 three\n  4 four\n  6 six\n5 five\n", 1},
      {"naAddFirst: first child of the destination's parent", 4, 3, naAddFirst,
       "1 Root\n  4 four\n  2 two\n  3 three\n    6 six\n5 five\n", 1},
      {"naAddChild: last child of the destination", 4, 3, naAddChild,
       "1 Root\n  2 two\n  3 three\n    6 six\n    4 four\n5 five\n", 3},
      {"naAddChildFirst: first child of the destination", 4, 3, naAddChildFirst,
       "1 Root\n  2 two\n  3 three\n    4 four\n    6 six\n5 five\n", 3},
      {"naInsert: directly before the destination", 4, 2, naInsert,
       "1 Root\n  4 four\n  2 two\n  3 three\n    6 six\n5 five\n", 1},
      {"naInsert: before a later sibling", 2, 4, naInsert,
       "1 Root\n  3 three\n    6 six\n  2 two\n  4 four\n5 five\n", 1},
      {"naAdd: last among the top level", 1, 5, naAdd,
       "5 five\n1 Root\n  2 two\n  3 three\n    6 six\n  4 four\n", 0},
      {"promoting a child of a top-level node stores its own ID", 3, 1, naAdd,
       "1 Root\n  2 two\n  4 four\n5 five\n3 three\n  6 six\n", 3},
      {"before a top-level node: the top level, its own ID", 2, 5, naInsert,
       "1 Root\n  3 three\n    6 six\n  4 four\n2 two\n5 five\n", 2},
      {"onto itself: nothing", 3, 3, naAddChild, kFamilyShown, 1},
      {"below one of its own descendants: nothing", 1, 6, naAddChild, kFamilyShown, 0},
      {"next to one of its own descendants: nothing", 1, 6, naInsert, kFamilyShown, 0},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    UseTable("move" + std::to_string(++number) + ".dat");
    Open(kFamily);
    // No case moves node 5, so the checks on the current record can tell whether the move went
    // back to it after locating the moved record.
    Select(5);
    const std::map<int32_t, TStored> before = Stored();
    QSignalSpy changing(&tree_, &TTopicTree::OnChanging);
    QSignalSpy change(&tree_, &TTopicTree::OnChange);
    tree_.MoveTo(Node(c.node), Node(c.destination), c.mode);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_TRUE(changing.isEmpty() && change.isEmpty()) << "a move raises neither event";
    EXPECT_EQ(CurrentId(), 5) << "the current record is current again";
    EXPECT_EQ(tree_.Selected(), Node(5));
    std::map<int32_t, TStored> after = Stored();
    EXPECT_EQ(after[c.node].parent, c.parent);
    // The old Parent is put back into the copy just read, so a single comparison covers all the
    // other fields and records.
    after[c.node].parent = before.at(c.node).parent;
    EXPECT_EQ(after, before) << "nothing else changes, Sequence neither";
    QTreeWidgetItem* parent = Node(c.node)->parent();
    // Moves to the top level have no parent node to expand, and the refused ones, recognised by
    // the unchanged tree, are left out as well.
    if (parent != nullptr && c.shown != kFamilyShown) {
      EXPECT_TRUE(parent->isExpanded()) << "the new parent is expanded";
    }
    // A move leaves Sequence alone, so after reopening siblings may stand in another order than in
    // c.shown. For that reason only the "?" of a placeholder is searched for, not the whole text
    // compared.
    Reopen();
    EXPECT_EQ(Shown().find("?"), std::string::npos) << "no placeholder is left";
  }
}

TEST_F(TopicTreeTest, AMoveOrCopyTheTableRefusesLeavesTheStoredRecordsAlone) {
  Open(kFamily);
  Select(5);
  // Another user holds four's record: its new Parent cannot be stored.
  engine::TEngineTable other(session_);
  Configure(other);
  other.Open();
  ASSERT_TRUE(other.Locate(kId, engine::TValue::Integer(4), 0));
  // Edit holds the lock on the record until Cancel below. With the retries and the wait set to 0
  // in Configure(), the move fails at once instead of waiting for it.
  other.Edit();
  const std::map<int32_t, TStored> before = Stored();
  EXPECT_THROW(tree_.MoveTo(Node(4), Node(3), naAddChild), std::exception);
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(table_.State(), engine::TTableState::Browse) << "no refused change waits to be posted";
  EXPECT_EQ(CurrentId(), 5);
  other.Cancel();
  other.Close();
  table_.Refresh();
  EXPECT_EQ(Shown(), kFamilyShown) << "reading again shows the stored place";

  // A copy into a table opened read-only: no node without its record.
  table_.Close();
  table_.SetReadOnly(true);
  table_.Open();
  // The target is the first argument: three is to be copied below five. The insert throws,
  // CopyNode drops the node it had made and passes the error on, and CopySubtree ends there, so
  // six is not tried.
  EXPECT_THROW(tree_.DropOn(Node(5), Node(3), true), std::exception);
  EXPECT_EQ(Shown(), kFamilyShown);
  EXPECT_EQ(Stored(), before);
}

// ---------------------------------------------------------------------------
// Drag and drop

TEST_F(TopicTreeTest, DropsMoveOrCopyWholeSubtreesAndRefuseTheirOwnDescendants) {
  Open(kFamily);
  // Give three's records every kind of field to copy.
  Select(3);
  // Without this step Content and Modified would be null in source and copy alike, and the
  // comparison below would not show whether a memo and a date are carried over.
  table_.Edit();
  table_.FieldByName(schema::kFieldContent).SetAsString("tutor text");
  table_.FieldByName(schema::kFieldModified).SetAsDateTime(40000);
  table_.Post();

  struct TDropCase {
    std::string label;
    int32_t dragged;
    optional<int32_t> target;
    bool copy;
    TDropKind kind;
  };
  // Four refusals, then three drops that are allowed. Dropping onto the own parent counts as
  // kMove, since DropKind looks only for a missing node and for descent; it is DropOn that returns
  // early when the parent stays the same.
  const std::vector<TDropCase> refusals = {
      {"onto itself", 3, 3, false, TDropKind::kRefused},
      {"onto its own child", 3, 6, true, TDropKind::kRefused},
      {"onto a grandchild", 1, 6, false, TDropKind::kRefused},
      {"onto empty space", 3, nullopt, false, TDropKind::kRefused},
      {"onto a sibling", 3, 2, false, TDropKind::kMove},
      {"onto a sibling with Ctrl", 3, 2, true, TDropKind::kCopy},
      {"onto its own parent", 3, 1, false, TDropKind::kMove},
  };
  for (const TDropCase& c : refusals) {
    SCOPED_TRACE(c.label);
    // An empty target becomes a null item, which is what itemAt() returns for a point over empty
    // space.
    EXPECT_EQ(tree_.DropKind(Node(c.dragged), c.target ? Node(*c.target) : nullptr, c.copy), c.kind);
  }
  const std::map<int32_t, TStored> before = Stored();
  // Root onto its grandchild six is refused by DropKind. Three onto Root passes it and stops at
  // the check for an unchanged parent.
  tree_.DropOn(Node(6), Node(1), false);
  tree_.DropOn(Node(1), Node(3), false);
  EXPECT_EQ(Shown(), kFamilyShown) << "onto a descendant and onto the own parent change nothing";
  EXPECT_EQ(Stored(), before);

  // With Ctrl onto its own parent: the subtree duplicated there, in pre-order, with new keys.
  QSignalSpy dropped(&tree_, &TTopicTree::OnDragDrop);
  // CopySubtree lists three and six before it makes a node, so the new nodes below the same parent
  // are not taken for sources. Three's copy gets 7; six's copy gets 8 and is placed below 7
  // through the map from source to copy.
  tree_.DropOn(Node(1), Node(3), true);
  EXPECT_EQ(Shown(), "1 Root\n  2 two\n  3 three\n    6 six\n  4 four\n  7 three\n    8 six\n5 five\n");
  // The spy was created after the two drops above. The one onto the own parent raises OnDragDrop
  // as well before it returns and would be counted here otherwise.
  EXPECT_EQ(dropped.size(), 1);
  EXPECT_EQ(tree_.Selected(), Node(7));
  EXPECT_EQ(CurrentId(), 7);
  std::map<int32_t, TStored> after = Stored();
  // The expected copies are the source records with only Parent replaced, 1 for the target and 7
  // for the new parent. Sequence is copied like any other field, so three and its copy share the
  // value 2.
  TStored copy_of_three = before.at(3);
  copy_of_three.parent = 1;
  TStored copy_of_six = before.at(6);
  copy_of_six.parent = 7;
  EXPECT_EQ(after.at(7), copy_of_three) << "every field but ID and Parent copied";
  EXPECT_EQ(after.at(8), copy_of_six);
  EXPECT_EQ(after.at(7).content, "tutor text");
  EXPECT_FALSE(after.at(7).modified_null);
  // The picture is set from the copied Status after the record is stored; without that step the
  // node would not show the 2 until the table is read again.
  EXPECT_EQ(Node(7)->Picture(), 2);

  // A move onto another node: the subtree goes along, only the dragged record's Parent changes.
  tree_.DropOn(Node(5), Node(7), false);
  EXPECT_EQ(Shown(), "1 Root\n  2 two\n  3 three\n    6 six\n  4 four\n5 five\n  7 three\n    8 six\n");
  // Only the dragged record is stored anew. Eight still names 7 as its Parent and moves along for
  // that reason.
  EXPECT_EQ(Stored().at(7).parent, 5);
  EXPECT_EQ(Stored().at(8).parent, 7);
  EXPECT_EQ(tree_.Selected(), Node(7));
}

TEST_F(TopicTreeTest, TheWidgetsDragEventsPickTheActionAndDropWithCtrlAsCopy) {
  Open(kFamily);
  // Six lies below three. As long as three is collapsed, six has no row, and the point the events
  // are aimed at would not be over it.
  tree_.FullExpand();
  // The unique_ptr owns the data because the events only point to it. In startDrag the QDrag takes
  // that ownership.
  const std::unique_ptr<QMimeData> data(tree_.DragData(*Node(4)));
  const Qt::DropActions actions = Qt::MoveAction | Qt::CopyAction;
  auto at = [&](int32_t key) { return tree_.visualItemRect(Node(key)).center(); };
  QDragEnterEvent enter(at(4), actions, data.get(), Qt::LeftButton, Qt::NoModifier);
  // Sent to the viewport, because an item view receives its drag events through it and their
  // positions are in its coordinates.
  QApplication::sendEvent(tree_.viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted());

  struct TCase {
    std::string label;
    QPoint point;
    Qt::KeyboardModifiers modifiers;
    bool accepted;
    Qt::DropAction action;
  };
  const std::vector<TCase> cases = {
      {"over another node", at(6), Qt::NoModifier, true, Qt::MoveAction},
      {"over another node with Ctrl", at(6), Qt::ControlModifier, true, Qt::CopyAction},
      {"over itself", at(4), Qt::NoModifier, false, Qt::IgnoreAction},
      {"over empty space", QPoint(5, tree_.viewport()->height() - 5), Qt::ControlModifier, false,
       Qt::IgnoreAction},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    QDragMoveEvent move(c.point, actions, data.get(), Qt::LeftButton, c.modifiers);
    QApplication::sendEvent(tree_.viewport(), &move);
    EXPECT_EQ(move.isAccepted(), c.accepted);
    // A refused event is only marked as ignored and dragMoveEvent sets no action for it, so the
    // IgnoreAction in the table is not compared.
    if (c.accepted) {
      EXPECT_EQ(move.dropAction(), c.action);
    }
  }

  // Four is dropped on six with Ctrl: dropEvent reads the key state from the event itself, so the
  // earlier moves do not decide between copy and move.
  QDropEvent drop(QPointF(at(6)), actions, data.get(), Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(tree_.viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(Shown(), "1 Root\n  2 two\n  3 three\n    6 six\n      7 four\n  4 four\n5 five\n");
  EXPECT_EQ(Stored().at(7).parent, 6);

  // Data of another tree is no drag of this one.
  TFakeDialogs other_dialogs;
  TTopicTree other_tree(other_dialogs);
  other_tree.SetTable(&table_);
  // Both trees show the same table and both nodes have key 4. The difference in the data is the
  // tree's address, and that alone makes the drag a foreign one.
  const std::unique_ptr<QMimeData> foreign(other_tree.DragData(*other_tree.FindNode(4)));
  other_tree.SetTable(nullptr);
  // The data is plain text, an address and a key, so it can still be tested after the other tree
  // has let its nodes go.
  EXPECT_EQ(tree_.DraggedNode(foreign.get()), nullptr);
  EXPECT_EQ(tree_.DraggedNode(data.get()), Node(4));
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(TopicTreeTest, TheDeleteKeyAsksThenDeletesTheSubtreeChildrenFirst) {
  Open({{1, 0, 1, "Root", 1}, {2, 1, 1, "two"}, {3, 2, 1, "three"}, {4, 3, 1, "four"}, {5, 1, 2, "five"}});
  Select(2);
  // One answer is queued, for the first question. The later deletes find none queued, and they go
  // ahead.
  dialogs_.answers = {QMessageBox::Cancel};
  QTest::keyClick(&tree_, Qt::Key_Delete);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "Do you want to delete the item \"two\"\n\nThe item and the 2 below it can be brought back with "
            "Import from " +
                QString::fromStdString(schema::TodaysTableName(schema::kDeletedTableStem, session_)) + ".");
  EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
  EXPECT_EQ(Stored().size(), 5u) << "Cancel deletes nothing";

  // Another user holds the middle record: deleting children first stops
  // there, with the deepest record gone and no parent record deleted
  // before its children.
  engine::TEngineTable other(session_);
  Configure(other);
  other.Open();
  ASSERT_TRUE(other.Locate(kId, engine::TValue::Integer(3), 0));
  other.Edit();
  QTest::keyClick(&tree_, Qt::Key_Delete);
  // Message 0 is the question answered with Cancel, 1 the question of this delete and 2 the error
  // that stopped it.
  ASSERT_EQ(dialogs_.messages.size(), 3u);
  EXPECT_EQ(dialogs_.messages[2].icon, QMessageBox::Critical) << "the error is shown";
  EXPECT_TRUE(
      dialogs_.messages[2].text.contains("\nThe delete stopped there; the records are kept in DDeleted-"))
      << dialogs_.messages[2].text.toStdString();
  std::map<int32_t, TStored> stored = Stored();
  EXPECT_FALSE(stored.contains(4));
  EXPECT_TRUE(stored.contains(3) && stored.contains(2));
  EXPECT_EQ(Shown(), "1 Root\n  2 two\n    3 three\n  5 five\n") << "the tree shows what is stored";
  other.Cancel();
  other.Close();

  Select(2);
  QTest::keyClick(&tree_, Qt::Key_Delete);
  stored = Stored();
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_TRUE(stored.contains(1) && stored.contains(5));
  EXPECT_EQ(Shown(), "1 Root\n  5 five\n");
  EXPECT_NE(tree_.Selected(), nullptr);
  // Deleting the selected node passes the selection on, and the table has to follow; otherwise the
  // next edit would go to another record than the one highlighted.
  EXPECT_EQ(CurrentId(), tree_.Selected()->Key()) << "the record of the node selected next is current";
}

// ---------------------------------------------------------------------------
// Renaming in place

TEST_F(TopicTreeTest, RenamingStopsAt29CharactersAndLeavesTheRecordInEditMode) {
  Open({{1, 0, 1, "Root", 1}, {2, 1, 1, "old name"}});
  tree_.FullExpand();
  Select(2);
  tree_.editItem(Node(2));
  auto* editor = Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "old name");
  // The table is in Edit before a key is pressed: opening the editor is enough.
  EXPECT_EQ(table_.State(), engine::TTableState::Edit);
  // With the old text selected the first key replaces it. Otherwise the limit of 29 would include
  // the eight characters of "old name".
  editor->selectAll();
  QTest::keyClicks(editor, QString(40, 'x'));
  EXPECT_EQ(editor->text(), QString(29, 'x'));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor commits queued
  EXPECT_FALSE(tree_.Renaming());
  EXPECT_EQ(Node(2)->Caption(), QString(29, 'x'));
  EXPECT_EQ(table_.State(), engine::TTableState::Edit) << "not posted until the next operation";
  EXPECT_EQ(table_.FieldByName(schema::kFieldTopic).AsString(), std::string(29, 'x'));
  // Stored() reads the files, where the old name stands as long as the record waits in Edit mode.
  EXPECT_EQ(Stored().at(2).topic, "old name");

  // Closing now loses the new name.
  Reopen();
  EXPECT_EQ(Stored().at(2).topic, "old name");
  EXPECT_EQ(Node(2)->Caption(), "old name");

  // The next selection posts it.
  tree_.FullExpand();
  Select(2);
  tree_.editItem(Node(2));
  // The former editor belonged to the rename already finished, so the pointer has to be fetched
  // again for this one.
  editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "new name");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor commits queued
  // Selecting another node moves the table to that node's record, and leaving the edited record is
  // what posts the new name.
  tree_.SetSelected(Node(1));
  EXPECT_EQ(Stored().at(2).topic, "new name");
  EXPECT_EQ(Node(2)->Caption(), "new name");

  // Cancelling changes nothing.
  Select(2);
  tree_.editItem(Node(2));
  editor = Editor();
  ASSERT_NE(editor, nullptr);
  QTest::keyClicks(editor, "dropped");
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(Node(2)->Caption(), "new name");
  // The field is checked besides the node: Escape must not leave the typed text waiting in the
  // record, where the next move would post it.
  EXPECT_EQ(table_.FieldByName(schema::kFieldTopic).AsString(), "new name");
}

TEST_F(TopicTreeTest, ATableThatCannotBeModifiedIgnoresTypingAndKeepsTheCaption) {
  Open({{1, 0, 1, "fixed", 1}});
  table_.Close();
  table_.SetReadOnly(true);
  table_.Open();
  Select(1);
  tree_.editItem(Node(1));
  auto* editor = Editor();
  ASSERT_NE(editor, nullptr);
  // The editor does open on a read-only table, but it accepts no text. Typing and Return therefore
  // run through the usual path with the caption unchanged.
  EXPECT_TRUE(editor->isReadOnly());
  QTest::keyClicks(editor, "typed");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the editor commits queued
  EXPECT_EQ(Node(1)->Caption(), "fixed");
  EXPECT_EQ(table_.State(), engine::TTableState::Browse);

  // Reading the table cancels a rename in progress.
  tree_.editItem(Node(1));
  // Makes sure that a rename is in progress; without it the check after Refresh() would also pass
  // if no editor had opened.
  ASSERT_TRUE(tree_.Renaming());
  table_.Refresh();
  EXPECT_FALSE(tree_.Renaming());
  EXPECT_EQ(Node(1)->Caption(), "fixed");
}

// ---------------------------------------------------------------------------
// Following the current record

TEST_F(TopicTreeTest, SelectionAndCurrentRecordFollowEachOther) {
  Open(kFamily);
  table_.First();
  EXPECT_EQ(tree_.Selected(), Node(*CurrentId()));

  // The table moves: the tree follows.
  table_.Next();
  EXPECT_EQ(tree_.Selected(), Node(*CurrentId()));
  ASSERT_TRUE(table_.Locate(kId, engine::TValue::Integer(6), 0));
  EXPECT_EQ(tree_.Selected(), Node(6));

  // The user selects: OnChanging while the old node and record are current,
  // then the record is located, then OnChange.
  std::vector<std::string> seen;
  QObject::connect(&tree_, &TTopicTree::OnChanging, [&](TTopicNode* node) {
    // The text records the current ID and the selection at the moment of the signal, so the
    // comparison below proves the order of the steps and not just their result.
    seen.push_back("changing to " + std::to_string(node->Key()) + " at " + std::to_string(*CurrentId()) +
                   " selected " + std::to_string(tree_.Selected()->Key()));
  });
  QObject::connect(&tree_, &TTopicTree::OnChange, [&](TTopicNode* node) {
    seen.push_back("change to " + std::to_string(node->Key()) + " at " + std::to_string(*CurrentId()));
  });
  tree_.FullExpand();
  QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, tree_.visualItemRect(Node(4)).center());
  EXPECT_EQ(seen, (std::vector<std::string>{"changing to 4 at 6 selected 6", "change to 4 at 4"}));
  seen.clear();
  QTest::keyClick(&tree_, Qt::Key_Up);
  // With the tree fully expanded the rows are Root, two, three, six, four, five. The row above
  // four is six, although six is not its sibling.
  EXPECT_EQ(seen, (std::vector<std::string>{"changing to 6 at 4 selected 4", "change to 6 at 6"}));

  // While the table inserts a record, selecting leaves the current record alone.
  table_.Append();
  tree_.SetSelected(Node(2));
  EXPECT_EQ(table_.State(), engine::TTableState::Insert);
  // A null ID shows that the new record is still the current one: had the selection located record
  // 2, the ID would be 2.
  EXPECT_TRUE(table_.FieldByName(schema::kFieldId).IsNull());
  table_.Cancel();
}

TEST_F(TopicTreeTest, ARecordStoredByOnChangingIsTheOldOneAndTheClickStillLands) {
  Open(kFamily);
  tree_.FullExpand();
  Select(2);
  // The main window stores the page it shows into the record it came from;
  // the post makes the tree read the table again in the middle of the click.
  QObject::connect(&tree_, &TTopicTree::OnChanging, [&](TTopicNode*) {
    table_.Edit();
    // OnChanging comes before the clicked node's record is located, so CurrentId() is still 2
    // here. In the reverse order the page of two would be written over that of six.
    table_.FieldByName(schema::kFieldContent).SetAsString("page of " + std::to_string(*CurrentId()));
    table_.Post();
  });
  QTest::mouseClick(tree_.viewport(), Qt::LeftButton, {}, tree_.visualItemRect(Node(6)).center());
  EXPECT_EQ(tree_.Selected(), Node(6));
  EXPECT_EQ(CurrentId(), 6);
  const std::map<int32_t, TStored> stored = Stored();
  EXPECT_EQ(stored.at(2).content, "page of 2");
  // Six was clicked but not written to, which confirms that the handler had the old record before
  // it.
  EXPECT_EQ(stored.at(6).content, "");
  EXPECT_EQ(Shown(), kFamilyShown);
}

TEST_F(TopicTreeTest, FieldChangesOfTheCurrentRecordShowAtOnce) {
  Open(kFamily);
  Select(4);
  table_.Edit();
  table_.FieldByName(schema::kFieldTopic).SetAsString("renamed");
  // Nothing is posted yet. The tree follows the field itself, so the caption changes with the
  // assignment.
  EXPECT_EQ(Node(4)->Caption(), "renamed");
  table_.FieldByName(schema::kFieldStatus).SetAsInteger(17);
  EXPECT_EQ(Node(4)->Picture(), 17);
  struct TCase {
    int32_t parent;
    std::string shown;
  };
  // These run one after another on the same unposted edit, so their order counts. Four goes below
  // three, to the top level because no node 77 exists, below five, and to the top level again
  // because it names itself; each time it becomes the last of its new siblings.
  const std::vector<TCase> parents = {
      {3, "1 Root\n  2 two\n  3 three\n    6 six\n    4 renamed\n5 five\n"},
      {77, "1 Root\n  2 two\n  3 three\n    6 six\n5 five\n4 renamed\n"},  // no such node
      {5, "1 Root\n  2 two\n  3 three\n    6 six\n5 five\n  4 renamed\n"},
      {4, "1 Root\n  2 two\n  3 three\n    6 six\n5 five\n4 renamed\n"},  // itself
  };
  for (const TCase& c : parents) {
    SCOPED_TRACE(c.parent);
    table_.FieldByName(schema::kFieldParent).SetAsInteger(c.parent);
    EXPECT_EQ(Shown(), c.shown);
  }
  table_.Post();
  EXPECT_EQ(Stored().at(4).topic, "renamed");

  // A record being inserted gets its node as soon as its ID is set, unposted.
  table_.Append();
  table_.FieldByName(schema::kFieldTopic).SetAsString("typed first");
  EXPECT_EQ(Node(4)->Caption(), "renamed") << "no other node takes the new record's caption";
  table_.FieldByName(schema::kFieldParent).SetAsInteger(1);
  // Setting the ID is what creates the node. Parent and Topic were set before it, so the node has
  // to take both from the record when it appears.
  table_.FieldByName(schema::kFieldId).SetAsInteger(9);
  ASSERT_NE(tree_.FindNode(9), nullptr);
  EXPECT_EQ(tree_.Selected(), Node(9));
  EXPECT_EQ(Node(9)->parent(), Node(1));
  EXPECT_EQ(Node(9)->Caption(), "typed first");
  EXPECT_TRUE(Node(9)->Unstored());
  EXPECT_EQ(table_.State(), engine::TTableState::Insert);
  EXPECT_FALSE(Stored().contains(9));
  table_.Post();
  // The mark goes with the post: from here on the node stands for a record in the files, and
  // cancelling a later edit must not remove it.
  EXPECT_FALSE(Node(9)->Unstored());

  // A cancelled insert takes its node along; an ID set again moves the node's key.
  table_.Append();
  table_.FieldByName(schema::kFieldId).SetAsInteger(10);
  ASSERT_NE(tree_.FindNode(10), nullptr);
  // The ID changes within the same insert, so the node is given another key instead of a second
  // node being added. Both keys are checked, as a leftover 10 would stand for no record.
  table_.FieldByName(schema::kFieldId).SetAsInteger(12);
  EXPECT_EQ(tree_.FindNode(10), nullptr);
  ASSERT_NE(tree_.FindNode(12), nullptr);
  EXPECT_EQ(tree_.Selected(), Node(12));
  table_.Cancel();
  EXPECT_EQ(tree_.FindNode(12), nullptr);

  // Deleting the node of a record being inserted drops the insert.
  table_.Append();
  table_.FieldByName(schema::kFieldId).SetAsInteger(11);
  tree_.DeleteNode(Node(11));
  // The record was never stored, so there is nothing to delete in the files. The insert has to be
  // cancelled, or its next post would bring the record back without a node.
  EXPECT_EQ(table_.State(), engine::TTableState::Browse);
  EXPECT_EQ(tree_.FindNode(11), nullptr);
  table_.Refresh();
  EXPECT_FALSE(Stored().contains(11));
  EXPECT_EQ(tree_.FindNode(11), nullptr);
}

// ---------------------------------------------------------------------------
// Following the table's posts

// Counts the readings of the whole table: each one ends by enabling the
// table's controls, which tells every view that the dataset changed, on top
// of the report of the post itself.
struct TReportCounter final : engine::TTableView {
  int data_set_changed = 0;
  void DataSetChanged() override { ++data_set_changed; }
};

// Adds a second measure for what the tree shows. Nodes() describes the widget and FreshRead() a
// reading from scratch, both as lines made by Line(), so that equal nodes give equal strings;
// ExpectInStep() compares them after a step.
class TopicTreeFollowingTest : public TopicTreeTest {
 protected:
  // A node as a reading places it: key, the key of its parent node (0 at
  // the top level), caption, picture.
  static std::string Line(int32_t key, int32_t parent, const std::string& caption, optional<int32_t> picture) {
    return std::to_string(key) + " under " + std::to_string(parent) + " \"" + caption + "\" picture " +
           (picture ? std::to_string(*picture) : std::string("none"));
  }

  // Every node of the widget in tree order.
  std::vector<std::string> Nodes() const {
    std::vector<std::string> lines;
    std::vector<QTreeWidgetItem*> stack;
    for (int i = tree_.topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree_.topLevelItem(i));
    while (!stack.empty()) {
      const TTopicNode* node = TTopicNode::Of(stack.back());
      stack.pop_back();
      const TTopicNode* up = TTopicNode::Of(node->parent());
      // Picture() is used rather than ShownPicture(), because the selected node shows picture 0
      // whatever its Status and would never match a reading, which knows no selection.
      lines.push_back(Line(node->Key(), up ? up->Key() : 0, std::string(node->CaptionUtf8()), node->Picture()));
      for (int i = node->childCount() - 1; i >= 0; --i) stack.push_back(node->child(i));
    }
    return lines;
  }

  // The tree a table object of its own reads from scratch. Siblings come
  // in Sequence order there, so both sides are compared sorted.
  std::vector<std::string> FreshRead() {
    engine::TEngineTable reader(session_);
    Configure(reader);
    // A new table object and an empty memory tree, so nothing the widget remembers can find its
    // way into the expected lines.
    reader.Open();
    schema::TMemoryTopicTree fresh;
    schema::TTopicTreeReader reading(fresh);
    reading.Read(reader);
    std::vector<std::string> lines;
    fresh.Walk([&](const schema::TMemoryTreeNode& node, int) {
      lines.push_back(Line(node.Key(), node.Parent() ? node.Parent()->Key() : 0, node.Caption(), node.Picture()));
    });
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // The tree shows what the table holds: the same nodes as a reading from
  // scratch, each in the place a reading of the whole table over these
  // nodes leaves it.
  // Where records' Parents form a cycle, which of them a reading from
  // scratch puts at the top level depends on the order it meets them in:
  // then only the reading over these nodes is the measure.
  void ExpectInStep(const std::string& after, bool cycle = false) {
    SCOPED_TRACE("after " + after);
    // In Edit or Insert the tree already shows values that the files do not hold, and the
    // comparison would fail for no good reason. A step therefore has to end posted or cancelled.
    ASSERT_EQ(table_.State(), engine::TTableState::Browse);
    const std::vector<std::string> shown = Nodes();
    std::vector<std::string> sorted = shown;
    std::sort(sorted.begin(), sorted.end());
    if (!cycle) {
      EXPECT_EQ(sorted, FreshRead());
    }
    // Binding the same table again reads it over the nodes already there. The lines are compared
    // unsorted this time, so a node that a reading would put elsewhere among its siblings is
    // noticed too.
    tree_.SetTable(&table_);
    EXPECT_EQ(Nodes(), shown);
    // Without a current ID the lookup uses -1, which no record here has, so the tree is then
    // expected to have no selection.
    EXPECT_EQ(tree_.Selected(), tree_.FindNode(CurrentId().value_or(-1)));
  }

  void Post(int32_t key, const std::function<void()>& change) {
    // A record that is already current is not located again, so the post is measured without a
    // move of the table before it.
    if (CurrentId() != key) {
      ASSERT_TRUE(table_.Locate(kId, engine::TValue::Integer(key), 0));
    }
    table_.Edit();
    change();
    table_.Post();
  }

  engine::TField& Field(std::string_view name) { return table_.FieldByName(name); }
};

// A record whose Parent names no record yet waits at the top level.
const std::vector<TRecord> kFamilyAndOrphan = {
    {1, 0, 1, "Root", 1}, {2, 1, 1, "two"}, {3, 1, 2, "three"}, {4, 1, 3, "four"},
    {6, 3, 1, "six"},     {5, 0, 2, "five"}, {7, 9, 1, "waits for nine"},
};

TEST_F(TopicTreeFollowingTest, EveryKindOfOwnPostShowsAsAReadingOfTheTableWouldWithoutOne) {
  Open(kFamilyAndOrphan);
  tree_.FullExpand();
  TReportCounter reports;
  table_.AttachView(&reports);
  struct TCase {
    std::string what;
    std::function<void()> post;
    bool cycle = false;
  };
  // The steps run in this order on one table and build on one another: 8 is inserted long before
  // it is deleted, 9 has to exist before it gets a child, and the orphan 7 finds its parent before
  // it is deleted.
  const std::vector<TCase> cases = {
      {"a status", [&] { Post(2, [&] { Field(schema::kFieldStatus).SetAsInteger(17); }); }},
      {"a status cleared", [&] { Post(2, [&] { Field(schema::kFieldStatus).Clear(); }); }},
      {"a caption", [&] { Post(4, [&] { Field(schema::kFieldTopic).SetAsString("four renamed"); }); }},
      {"a memo and a date",
       [&] {
         Post(6, [&] {
           Field(schema::kFieldContent).SetAsString("page");
           Field(schema::kFieldModified).SetAsDateTime(46000);
         });
       }},
      {"a new parent", [&] { Post(4, [&] { Field(schema::kFieldParent).SetAsInteger(5); }); }},
      {"its own ID as parent", [&] { Post(6, [&] { Field(schema::kFieldParent).SetAsInteger(6); }); }},
      {"a parent below itself", [&] { Post(1, [&] { Field(schema::kFieldParent).SetAsInteger(3); }); }, true},
      {"the cycle broken again", [&] { Post(1, [&] { Field(schema::kFieldParent).SetAsInteger(0); }); }},
      {"a rename stored by selecting another node",
       [&] {
         // No explicit post: SetSelected leaves the edited record, and that stores the new name.
         // The record of two is current afterwards, and the next step edits it.
         Select(3);
         table_.Edit();
         Field(schema::kFieldTopic).SetAsString("three renamed");
         tree_.SetSelected(Node(2));
       }},
      {"an edit cancelled",
       [&] {
         table_.Edit();
         Field(schema::kFieldTopic).SetAsString("never stored");
         Field(schema::kFieldStatus).SetAsInteger(1);
         table_.Cancel();
       }},
      {"a record inserted through the table",
       [&] {
         table_.Append();
         Field(schema::kFieldParent).SetAsInteger(2);
         Field(schema::kFieldTopic).SetAsString("inserted");
         Field(schema::kFieldId).SetAsInteger(8);
         table_.Post();
       }},
      {"an insert cancelled",
       [&] {
         table_.Append();
         Field(schema::kFieldId).SetAsInteger(30);
         table_.Cancel();
       }},
      {"a record the orphan waited for",
       [&] {
         table_.Append();
         Field(schema::kFieldParent).SetAsInteger(0);
         Field(schema::kFieldTopic).SetAsString("nine");
         Field(schema::kFieldId).SetAsInteger(9);
         table_.Post();
       }},
      {"a post with the views held back, another record current afterwards",
       [&] {
         // While the controls are disabled the views hear nothing. When they are told at last,
         // record 2 is current and no longer the posted record 5, so the tree cannot find the
         // change by looking at the current record alone.
         table_.DisableControls();
         Post(5, [&] { Field(schema::kFieldTopic).SetAsString("five renamed"); });
         ASSERT_TRUE(table_.Locate(kId, engine::TValue::Integer(2), 0));
         table_.EnableControls();
       }},
      {"Add and a status", [&] {
         // Add leaves its new record current, so CurrentId() is the key just given out, whatever
         // its number.
         tree_.Add(Node(2), "added");
         Post(*CurrentId(), [&] { Field(schema::kFieldStatus).SetAsInteger(2); });
       }},
      {"AddChild", [&] { tree_.AddChild(Node(9), "child of nine"); }},
      {"a demote", [&] { tree_.MoveTo(Node(3), Node(2), naAddChild); }},
      {"a promote", [&] {
         // The demote put three below two. The first call brings it up in front of two, the second
         // moves two in front of three, which restores the order two, three.
         tree_.MoveTo(Node(3), Node(2), naInsert);
         tree_.MoveTo(Node(2), Node(3), naInsert);
       }},
      {"a move to the top level", [&] { tree_.MoveTo(Node(4), Node(1), naAdd); }},
      {"a drag-copy", [&] { tree_.DropOn(Node(5), Node(3), true); }},
      {"a delete", [&] { tree_.DeleteNode(Node(7)); }},
      {"a delete through the table",
       [&] {
         ASSERT_TRUE(table_.Locate(kId, engine::TValue::Integer(8), 0));
         table_.Delete();
       }},
      {"an insert refused for its duplicate ID, then cancelled",
       [&] {
         table_.Append();
         Field(schema::kFieldParent).SetAsInteger(1);
         Field(schema::kFieldTopic).SetAsString("a second two");
         Field(schema::kFieldId).SetAsInteger(2);
         EXPECT_THROW(table_.Post(), std::exception);
         // The refused insert has to be given up, because ExpectInStep accepts the table in Browse
         // only. The real node 2 must come out of it with its own caption and place.
         table_.Cancel();
       }},
  };
  for (const TCase& c : cases) {
    c.post();
    ExpectInStep(c.what, c.cycle);
  }
  // The cheap way: a post is one report, with no reading of the table after it.
  Select(2);
  // Set to zero after Select, so only the reports caused by the post below are counted.
  reports.data_set_changed = 0;
  Post(2, [&] { Field(schema::kFieldStatus).SetAsInteger(1); });
  // 1 stands for the post itself. A reading of the whole table would add a second report, as the
  // next test expects with its 2.
  EXPECT_EQ(reports.data_set_changed, 1);
  table_.DetachView(&reports);
  tree_.FullExpand();
  QApplication::processEvents();
  kestrel::testing::SaveScreenshot(tree_, "topic_tree_after_own_posts");
}

TEST_F(TopicTreeFollowingTest, AfterAPostOfAnotherTableObjectOrProcessTheNextOwnPostReadsTheTable) {
  Open(kFamilyAndOrphan);
  tree_.FullExpand();
  TReportCounter reports;
  table_.AttachView(&reports);
  Select(2);
  StoreElsewhere(5, [](engine::TEngineTable& other) {
    other.FieldByName(schema::kFieldTopic).SetAsString("five, theirs");
  });
  reports.data_set_changed = 0;
  // This post touches record 2 alone. That five's new caption appears afterwards shows that the
  // table was read again and not just the posted record taken over.
  Post(2, [&] { Field(schema::kFieldStatus).SetAsInteger(17); });
  EXPECT_EQ(reports.data_set_changed, 2) << "the post, then the reading";
  EXPECT_EQ(Node(5)->Caption(), "five, theirs");
  ExpectInStep("a post after another table object's");

  // Another process moves a node and adds one while this one posts in turn.
  const std::string directory = dir_.Path() + "/";
  // The channel fixes the order of the two processes: the child moves six and sends m, waits for
  // p, then inserts 40 and sends a. The child opens a session of its own instead of using the
  // fixture's.
  testing::TChildProcess child([&](testing::TStepChannel& channel) {
    engine::TFileSession child_session;
    engine::TEngineTable other(child_session);
    Configure(other);
    other.Open();
    // Failures in the child are handed over as its exit code, checked through Wait() below: 1 when
    // the record is not found, 2 when the signal to go on does not come.
    if (!other.Locate(kId, engine::TValue::Integer(6), 0)) return 1;
    other.Edit();
    other.FieldByName(schema::kFieldParent).SetAsInteger(2);
    other.Post();
    channel.Send('m');
    if (!channel.Expect('p')) return 2;
    other.Append();
    other.FieldByName(schema::kFieldId).SetAsInteger(40);
    other.FieldByName(schema::kFieldParent).SetAsInteger(6);
    other.FieldByName(schema::kFieldTopic).SetAsString("theirs");
    other.Post();
    channel.Send('a');
    return 0;
  });
  ASSERT_TRUE(child.Channel().Expect('m'));
  // The m has arrived, so six's new Parent is stored. Posting a caption of four is enough to make
  // the tree read the table and move six below two.
  Post(4, [&] { Field(schema::kFieldTopic).SetAsString("four, mine"); });
  EXPECT_EQ(Node(6)->parent(), Node(2));
  ExpectInStep("a post after another process's move");
  // Posted before p is sent, so the child's insert is the later of the two and the post to three
  // below has a foreign change to notice.
  tree_.AddChild(Node(4), "mine");
  child.Channel().Send('p');
  ASSERT_TRUE(child.Channel().Expect('a'));
  // The child has ended before the next post, so no further change from it can fall between that
  // post and the comparison.
  EXPECT_EQ(child.Wait(), 0);
  Post(3, [&] { Field(schema::kFieldStatus).SetAsInteger(1); });
  ASSERT_NE(tree_.FindNode(40), nullptr);
  EXPECT_EQ(Node(40)->parent(), Node(6));
  ExpectInStep("a post after another process's insert");
  table_.DetachView(&reports);
}

// ---------------------------------------------------------------------------
// What the view is shown and told

TEST(NodeCaptionTest, KeepsAnyTextWhateverItsLength) {
  // The lengths around the limits of a one-, two- and three-byte length prefix.
  const std::vector<std::string> texts = {
      "a",
      std::string(127, 'b'),
      std::string(128, 'c'),
      std::string(16383, 'd'),
      std::string(16384, 'e'),
      "",
      std::string("zero\0byte", 10),
      "Gr\xC3\xBC\xC3\x9F"
      "e",
      std::string(300, 'f'),
  };
  // One object is used for all the texts, so each Assign also has to get rid of a former text of
  // another length: 16384 bytes are followed by none at all.
  TNodeCaption caption;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    caption.Assign(text);  // each replaces the one before, longer or shorter
    // The text built with length 10 has a zero byte after "zero" and ends with the literal's own
    // terminator. Both belong to the caption, so a copy that stops at a zero byte would come out
    // short.
    EXPECT_EQ(caption.View(), text);
    EXPECT_EQ(TNodeCaption(text).View(), text);
  }
}

TEST_F(TopicTreeTest, EveryChangeOfACaptionOrPictureReadsBackAndTellsTheView) {
  const Qt::ItemFlags kNodeFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable |
                                   Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  const QString german = QString::fromUtf8(
      "drei \xE2\x80\x93 Gr\xC3\xBC\xC3\x9F"
      "e");
  // `shown` is the picture on display, which for the selected node is 0 whatever its Status. A
  // case with `told` empty skips the check of the reports, because a move takes the node out and
  // puts it in elsewhere.
  struct TCase {
    std::string label;
    int32_t node;
    std::function<void()> change;
    QString caption;
    optional<int32_t> shown;
    optional<bool> told;  // whether the view hears of the node's data; none: a move
  };
  const std::vector<TCase> cases = {
      {"another program's new Topic, read again", 2,
       [&] {
         // The refresh is needed: a change stored by another table object reaches the nodes only
         // when the table is read again.
         StoreElsewhere(
             2, [](engine::TEngineTable& t) { t.FieldByName(schema::kFieldTopic).SetAsString("zwei"); });
         table_.Refresh();
       },
       "zwei", 2, true},
      {"another program's new Status, read again", 2,
       [&] {
         StoreElsewhere(
             2, [](engine::TEngineTable& t) { t.FieldByName(schema::kFieldStatus).SetAsInteger(17); });
         table_.Refresh();
       },
       "two", 17, true},
      {"a Status cleared elsewhere: no picture", 2,
       [&] {
         StoreElsewhere(2, [](engine::TEngineTable& t) { t.FieldByName(schema::kFieldStatus).Clear(); });
         table_.Refresh();
       },
       "two", nullopt, true},
      {"reading again without a change tells nothing", 2, [&] { table_.Refresh(); }, "two", 2, false},
      {"the current record's Topic typed", 5,
       [&] {
         table_.Edit();
         table_.FieldByName(schema::kFieldTopic)
             .SetAsString(
                 "f\xC3\xBC"
                 "nf");
       },
       QString::fromUtf8("f\xC3\xBC"
                         "nf"),
       0, true},
      {"the selected node's new Status: the open book stays", 5,
       [&] {
         // The Status changes, but the selected node goes on showing picture 0. Nothing visible
         // has changed, hence `told` is false.
         table_.Edit();
         table_.FieldByName(schema::kFieldStatus).SetAsInteger(17);
       },
       "five", 0, false},
      {"the node selected next shows the open book", 2, [&] { Select(2); }, "two", 0, true},
      {"the node left shows its own picture again", 5, [&] { Select(2); }, "five", 2, true},
      {"setText on the node", 3, [&] { Node(3)->setText(0, german); }, german, 2, true},
      {"a move keeps caption, picture and flags", 3, [&] { tree_.MoveTo(Node(3), Node(5), naAddChild); },
       "three", 2, nullopt},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    UseTable("shown" + std::to_string(++number) + ".dat");
    Open(kFamily);
    Select(5);
    // Created after Select(5), so only the reports raised by c.change() are collected.
    QSignalSpy changed(tree_.model(), &QAbstractItemModel::dataChanged);
    c.change();
    TTopicNode* node = Node(c.node);
    ASSERT_NE(node, nullptr);
    const QModelIndex index = tree_.indexFromItem(node);
    EXPECT_EQ(node->text(0), c.caption);
    EXPECT_EQ(node->Caption(), c.caption);
    EXPECT_EQ(node->CaptionUtf8(), c.caption.toStdString());
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.caption);
    EXPECT_EQ(index.data(Qt::EditRole).toString(), c.caption);
    EXPECT_EQ(node->ShownPicture(), c.shown);
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    EXPECT_FALSE(icon.isNull()) << "a picture or the blank of its width";
    EXPECT_EQ(tree_.IsBlankPicture(icon), !c.shown);
    if (c.shown) {
      // Copies of a QIcon keep the cache key of the original. Equal keys therefore show that the
      // node hands out the tree's shared icon and has made none of its own.
      EXPECT_EQ(icon.cacheKey(), tree_.PictureIcon(c.shown).cacheKey()) << "the shared picture";
    }
    EXPECT_EQ(node->flags(), kNodeFlags) << "renaming, dragging and dropping stay possible";
    if (c.told) {
      bool told = false;
      for (const QList<QVariant>& report : changed) {
        const QModelIndex first = report.at(0).toModelIndex();
        // Selecting another node changes two rows, the one left and the one reached; reports on
        // other nodes are passed over here.
        if (tree_.itemFromIndex(first) != node) continue;
        told = true;
        EXPECT_EQ(report.at(1).toModelIndex(), first) << "the node's cell alone, so only its row repaints";
      }
      EXPECT_EQ(told, *c.told) << "a view repaints what it is told of";
    }
  }
}

TEST_F(TopicTreeTest, AnIconSetOnANodeWinsOverItsPicture) {
  Open(kFamily);
  Select(5);
  // Picture 17 is neither two's own picture, 2, nor the 0 of a selected node, so the cache key
  // tells which of them is shown.
  const QIcon own = tree_.PictureIcon(17);
  Node(2)->setIcon(0, own);
  EXPECT_EQ(Node(2)->icon(0).cacheKey(), own.cacheKey());
  Select(2);
  tree_.MoveTo(Node(2), Node(5), naAddChild);
  EXPECT_EQ(Node(2)->icon(0).cacheKey(), own.cacheKey()) << "selected and moved, it keeps the icon set";
  // ShownPicture() still answers by selection and Status. The icon set on the node takes
  // precedence when it is drawn but does not change that answer.
  EXPECT_EQ(Node(2)->ShownPicture(), 0);
}

// ---------------------------------------------------------------------------
// Expanding, and a picture to look at

TEST_F(TopicTreeTest, FullExpandCollapseAndRecursiveExpand) {
  // A single chain of four levels, so each of the first three nodes has a child and can be
  // expanded; 4 is a leaf and is not checked.
  Open({{1, 0, 1, "Root", 1}, {2, 1, 1, "a"}, {3, 2, 1, "b"}, {4, 3, 1, "c"}});
  tree_.FullCollapse();
  tree_.Expand(Node(1), false);
  EXPECT_TRUE(Node(1)->isExpanded());
  EXPECT_FALSE(Node(2)->isExpanded());
  // The second argument asks for the whole subtree: expanding 2 opens 3 as well, whereas the call
  // for node 1 above left 2 closed.
  tree_.Expand(Node(2), true);
  EXPECT_TRUE(Node(2)->isExpanded() && Node(3)->isExpanded());
  tree_.FullCollapse();
  EXPECT_FALSE(Node(1)->isExpanded() || Node(3)->isExpanded());
  tree_.FullExpand();
  EXPECT_TRUE(Node(1)->isExpanded() && Node(2)->isExpanded() && Node(3)->isExpanded());
}

TEST_F(TopicTreeTest, ScreenshotOfATreeWithPictures) {
  Open({{1, 0, 1, "Root", 1},
        {2, 1, 1, "Getting started", 2},
        {3, 1, 2, "Reference", 1},
        {4, 3, 1, "New topic", 17},
        {5, 3, 2, "Import folder", 15},
        {6, 3, 3, "Export folder", 16},
        {7, 1, 3, "A topic with a caption far too long for the pane", 2},
        {8, 0, 2, "No status", nullopt}});
  tree_.FullExpand();
  Select(2);
  QApplication::processEvents();
  const QString path = kestrel::testing::SaveScreenshot(tree_, "topic_tree");
  // When no path comes back there is no file to look for, and the test has then shown only that
  // the tree can be drawn.
  if (!path.isEmpty()) {
    EXPECT_TRUE(QFile::exists(path));
  }
}

}  // namespace
}  // namespace kestrel::app::tree
