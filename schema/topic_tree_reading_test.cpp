/*
 * Reads real table files from a temporary directory into in-memory trees and compares each tree as
 * one text, so nesting, sibling order, captions and pictures are checked together. In the fixture,
 * records go in through Add and Change, Read brings the tree in step, and Shown prints it. Reader
 * and tree live for a whole test, so a second Read meets the nodes of the first, which the tests
 * of changed records depend on. The tests without the fixture work the node list and the in-memory
 * tree directly, with no stored records.
 */
#include "schema/topic_tree_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/testing/temp_dir.h"
#include "schema/memory_topic_tree.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"

namespace kestrel::schema {
namespace {

using std::nullopt;
using std::optional;

// One row to store, in the order the brace lists below use; nullopt leaves the field null.
struct TRecord {
  optional<int32_t> id;
  optional<int32_t> parent;
  optional<int32_t> sequence;
  optional<std::string> topic;
  // A row that omits Status stores 2, which is why most expected lines end in "[2]"; a null Status
  // has to be given as nullopt.
  optional<int32_t> status = 2;
};

void SetOrClear(engine::TField& field, optional<int32_t> value) {
  if (value) {
    field.SetAsInteger(*value);
  } else {
    field.Clear();
  }
}

class TopicTreeReadingTest : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so no test works on a table that was
  // not created.
  void SetUp() override {
    ASSERT_TRUE(CreateTopicTable(dir_.Path() + "/", "kb.dat", session_));
    table_.SetDatabaseName(dir_.Path() + "/");
    table_.SetTableName("kb.dat");
    // The walk follows this index, so the sibling order in every expected text depends on it.
    table_.SetIndexFieldNames(std::string(kParentTopicFields));
    table_.Open();
  }

  // Each row is posted by itself, in the order given; the tests list rows out of index order on
  // purpose, so that insertion order cannot pass for Sequence order.
  void Add(const std::vector<TRecord>& records) {
    for (const TRecord& record : records) {
      table_.Append();
      SetOrClear(table_.FieldByName(kFieldId), record.id);
      SetOrClear(table_.FieldByName(kFieldParent), record.parent);
      SetOrClear(table_.FieldByName(kFieldSequence), record.sequence);
      SetOrClear(table_.FieldByName(kFieldStatus), record.status);
      if (record.topic) table_.FieldByName(kFieldTopic).SetAsString(*record.topic);
      table_.Post();
    }
  }

  // Locates the record `id` on the current index and runs `change` in Edit.
  void Change(int32_t id, const std::function<void()>& change) {
    // A failed Locate returns from Change before Edit, so `change` never runs on some other
    // record.
    ASSERT_TRUE(table_.Locate(std::string(kFieldId), engine::TValue::Integer(id), 0));
    table_.Edit();
    change();
    table_.Post();
  }

  // One line per node, two blanks per level: "key caption [picture]".
  std::string Shown() const { return Shown(tree_); }
  static std::string Shown(const TMemoryTopicTree& tree) {
    std::string text;
    // Top-level nodes have depth 0 and get no indent; a node with an empty caption and no picture
    // still prints its key and one blank, as in "2 ".
    tree.Walk([&](const TMemoryTreeNode& node, int depth) {
      text += std::string(2 * depth, ' ') + std::to_string(node.Key()) + " " + node.Caption();
      if (node.Picture()) text += " [" + std::to_string(*node.Picture()) + "]";
      text += "\n";
    });
    return text;
  }

  // Keys come in list order, so comparing them also checks that the list is sorted.
  std::vector<int32_t> ListedKeys() const {
    std::vector<int32_t> keys;
    for (const auto& entry : reader_.Nodes().Entries()) keys.push_back(entry.key);
    return keys;
  }

  // Members are destroyed in reverse order: the reader before the tree it refers to, the table
  // before its session, and the directory last.
  testing::TTempDir dir_;
  engine::TFileSession session_;
  engine::TEngineTable table_{session_};
  TMemoryTopicTree tree_;
  TTopicTreeReader reader_{tree_};
};

TEST_F(TopicTreeReadingTest, ATreeReadFromScratchPlacesEveryRecord) {
  struct TCase {
    std::string label;
    std::vector<TRecord> records;
    std::string shown;
  };
  // The second case shows the late placing: the walk meets 5 (Parent 0), 10 (Parent 2), then 2
  // (Parent 5). Node 10 waits at the top level because 2 has no node yet, 2 goes under 5, and the
  // final pass hangs 10 under 2. In the cycle case 3 is met first and stays on top; 2 goes under
  // it, and 3 cannot follow its Parent 2 without landing below itself.
  const std::vector<TCase> cases = {
      {"children by Sequence, nulls first",
       {{1, 0, nullopt, "Root", 1},
        {3, 1, 2, "b"},
        {4, 1, 1, "a"},
        {5, 1, nullopt, "first"},
        {6, 4, 1, "a1"}},
       "1 Root [1]\n  5 first [2]\n  4 a [2]\n    6 a1 [2]\n  3 b [2]\n"},
      {"a record met before its parent's record lands under it",
       {{5, 0, 1, "top"}, {10, 2, 1, "grandchild"}, {2, 5, 1, "child"}},
       "5 top [2]\n  2 child [2]\n    10 grandchild [2]\n"},
      {"Parent naming no record, the record itself, null or the root value",
       {{1, 0, 1, "root value"},
        {2, 99, 1, "orphan"},
        {3, 3, 1, "own parent"},
        {4, nullopt, 1, "null parent"}},
       "4 null parent [2]\n1 root value [2]\n3 own parent [2]\n2 orphan [2]\n"},
      {"a record of ID 0 is no parent of the top level",
       {{0, 0, 1, "zero"}, {7, 0, 2, "seven"}},
       "0 zero [2]\n7 seven [2]\n"},
      {"nulls: no ID is no node, no Topic an empty caption, no Status no picture",
       {{nullopt, 0, 1, "lost"}, {2, 0, 2, nullopt, nullopt}},
       "2 \n"},
      {"Parents forming a cycle keep both records visible",
       {{2, 3, 1, "two"}, {3, 2, 1, "three"}},
       "3 three [2]\n  2 two [2]\n"},
  };
  int number = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    table_.Close();
    // Each case gets its own file, "case1.dat" onwards, so no records carry over; the index fields
    // are not set again and must still apply.
    const std::string name = "case" + std::to_string(++number) + ".dat";
    ASSERT_TRUE(CreateTopicTable(dir_.Path() + "/", name, session_));
    table_.SetTableName(name);
    table_.Open();
    Add(c.records);
    TMemoryTopicTree tree;
    TTopicTreeReader reader(tree);
    reader.Read(table_);
    const std::string text = Shown(tree);
    EXPECT_EQ(text, c.shown);
    // No caption holds a line break, so lines and nodes are equal in number.
    size_t lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(reader.Nodes().Entries().size(), lines) << "the list holds exactly the tree's nodes";
  }
}

TEST_F(TopicTreeReadingTest, ReadingAgainKeepsPlacesMovesChangedParentsAndFreesDeletedRecords) {
  Add({{1, 0, 1, "Root", 1},
       {2, 1, 1, "a"},
       {3, 1, 2, "b"},
       {4, 2, 1, "a1"},
       {5, 3, 1, "b1"},
       {6, 5, 1, "b11"}});
  reader_.Read(table_);
  ASSERT_EQ(Shown(), "1 Root [1]\n  2 a [2]\n    4 a1 [2]\n  3 b [2]\n    5 b1 [2]\n      6 b11 [2]\n");
  // Kept only to compare addresses after the second Read; it is never followed.
  const TTreeNode* node_of_3 = reader_.Nodes().Find(3)->node;

  // Another user adds a first sibling, renames one record, moves one under a
  // record that is new and comes later in the walk, deletes a record that
  // has a child and gives a record a Parent that names no record.
  Add({{7, 1, 0, "new first"}, {9, 8, 1, "under new"}, {8, 4, 1, "new parent"}});
  Change(3, [&] { table_.FieldByName(kFieldTopic).SetAsString("b renamed"); });
  // The hardest move here. When the walk reaches 2, its new parent 8 hangs under 4, which is still
  // below 2, so 2 goes to the top level. Record 4 comes last (Parent 77) and leaves 2, taking 8
  // along. Only then can the final pass put 2 under 8, after 9, which was created there meanwhile.
  Change(2, [&] { table_.FieldByName(kFieldParent).SetAsInteger(8); });
  ASSERT_TRUE(table_.Locate(std::string(kFieldId), engine::TValue::Integer(5), 0));
  // Node 5 still exists while the walk meets its child 6, so 6 is moved to the top level only at
  // the end, before 5 is freed with all below it.
  table_.Delete();
  Change(4, [&] { table_.FieldByName(kFieldParent).SetAsInteger(77); });
  Change(4, [&] { table_.FieldByName(kFieldStatus).Clear(); });
  // Record 3 is neither the first nor the last of the walk, so the checks on the current record
  // fail if Read merely leaves the table at either end.
  ASSERT_TRUE(table_.Locate(std::string(kFieldId), engine::TValue::Integer(3), 0));
  const uint32_t current = table_.RecNo();

  reader_.Read(table_);
  EXPECT_EQ(Shown(),
            "1 Root [1]\n"
            "  3 b renamed [2]\n"  // kept its place before the new sibling
            "  7 new first [2]\n"
            "4 a1\n"  // Parent 77 names no record: top level
            "  8 new parent [2]\n"
            "    9 under new [2]\n"
            "    2 a [2]\n"
            "6 b11 [2]\n");  // its parent's record was deleted, it was not
  EXPECT_EQ(reader_.Nodes().Find(3)->node, node_of_3) << "an existing node is kept, not made anew";
  EXPECT_EQ(ListedKeys(), (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 9}));
  EXPECT_EQ(table_.RecNo(), current) << "the current record is current again";
  EXPECT_EQ(table_.FieldByName(kFieldId).AsInteger(), 3);
}

TEST_F(TopicTreeReadingTest, ACycleMadeByAnotherUserNeverPutsANodeBelowItself) {
  Add({{1, 0, 1, "one"}, {2, 1, 1, "two"}, {3, 2, 1, "three"}});
  reader_.Read(table_);
  // The Parents now run 1 to 3, 3 to 2, 2 to 1. Node 1 is already at the top level and 3 lies
  // below it, so nothing moves.
  Change(1, [&] { table_.FieldByName(kFieldParent).SetAsInteger(3); });
  reader_.Read(table_);
  EXPECT_EQ(Shown(), "1 one [2]\n  2 two [2]\n    3 three [2]\n");
  // Now 2 and 3 name each other and 1 names 3. Node 2 leaves 1 for the top level, as 3 is below
  // it; that takes 3 out from under 1, so the final pass can hang 1 under 3.
  Change(2, [&] { table_.FieldByName(kFieldParent).SetAsInteger(3); });
  reader_.Read(table_);
  // Two's Parent would put it below its own child: the cycle is broken there,
  // and every other Parent is honoured.
  EXPECT_EQ(Shown(), "2 two [2]\n  3 three [2]\n    1 one [2]\n");
}

TEST_F(TopicTreeReadingTest, AClosedTableFreesEveryNodeAndAPendingEditIsRefused) {
  Add({{1, 0, 1, "Root", 1}, {2, 1, 1, "a"}});
  reader_.Read(table_);
  table_.Edit();
  table_.FieldByName(kFieldTopic).SetAsString("pending");
  EXPECT_THROW(reader_.Read(table_), std::logic_error);
  EXPECT_EQ(table_.State(), engine::TTableState::Edit) << "the pending change is not touched";
  // The refusal must not leave the controls disabled, since the caller has no matching call to
  // enable them.
  EXPECT_FALSE(table_.ControlsDisabled());
  table_.Close();
  // With no records to walk, no node is marked seen, so all are freed.
  reader_.Read(table_);
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(reader_.Nodes().Entries().empty());
}

TEST(TopicNodeListTest, NewKeysFollowTheLargestKeyInOrder) {
  TMemoryTopicTree tree;
  TTopicNodeList nodes;
  engine::TFileSession session;
  // Never opened, so it adds no stored IDs and the keys below follow from the nodes alone.
  engine::TEngineTable closed(session);
  EXPECT_EQ(NewTopicKey(closed, nodes), 1) << "the first node of an empty tree, which must be able to have children";
  // Inserted out of order; the next key follows the largest, 41, not the last inserted, 19.
  for (int32_t key : {41, 7, 19}) nodes.Insert(key, tree.CreateNode(nullptr, key, ""));
  // CreateNode runs before Insert throws, so the tree gets a second node 19 that the list does not
  // hold.
  EXPECT_THROW(nodes.Insert(19, tree.CreateNode(nullptr, 19, "")), std::logic_error);
  for (int32_t expected : {42, 43}) {
    const int32_t key = NewTopicKey(closed, nodes);
    EXPECT_EQ(key, expected);
    nodes.Insert(key, tree.CreateNode(nullptr, key, ""));
  }
  std::vector<int32_t> keys;
  for (const auto& entry : nodes.Entries()) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<int32_t>{7, 19, 41, 42, 43}));
  for (int32_t key : keys) EXPECT_EQ(nodes.Find(key)->key, key);
  // Both kinds of miss: 20 falls between 19 and 41, 44 lies past the last entry.
  EXPECT_EQ(nodes.Find(20), nullptr);
  EXPECT_EQ(nodes.Find(44), nullptr);

  const int32_t largest = std::numeric_limits<int32_t>::max();
  nodes.Insert(largest, tree.CreateNode(nullptr, largest, ""));
  EXPECT_THROW(NewTopicKey(closed, nodes), std::overflow_error);
}

// A second table object on the knowledge base stands for another process
// whose tree this one has not read: its records count for the new key, and
// a key it takes between the choice and the post is replaced silently.
TEST_F(TopicTreeReadingTest, NewKeysCountTheRecordsOfOthersAndACollisionTakesTheNextFreeKey) {
  Add({{1, 0, 1, "Root", 1}, {2, 1, 1, "a"}});
  reader_.Read(table_);
  engine::TEngineTable other(session_);
  other.SetDatabaseName(dir_.Path() + "/");
  other.SetTableName("kb.dat");
  other.Open();
  const auto add_elsewhere = [&](int32_t id) {
    other.Append();
    other.FieldByName(kFieldId).SetAsInteger(id);
    other.FieldByName(kFieldParent).SetAsInteger(1);
    other.Post();
  };
  add_elsewhere(3);
  EXPECT_EQ(NewTopicKey(table_, reader_.Nodes()), 4) << "the table knows ID 3, the stale tree does not";

  // Choosing a key reserves nothing: this call gives 4 again, and the other table can still take
  // it.
  const int32_t chosen = NewTopicKey(table_, reader_.Nodes());
  add_elsewhere(chosen);  // the other process is quicker
  table_.Append();
  table_.FieldByName(kFieldId).SetAsInteger(chosen);
  table_.FieldByName(kFieldParent).SetAsInteger(1);
  std::vector<int32_t> rekeyed;
  // The post with 4 collides; the largest stored ID is then 4, so the record is rekeyed once, to
  // 5.
  EXPECT_EQ(PostNewTopic(table_, reader_.Nodes(), [&](int32_t key) { rekeyed.push_back(key); }), 5);
  EXPECT_EQ(rekeyed, (std::vector<int32_t>{5}));
  EXPECT_EQ(table_.State(), engine::TTableState::Browse);
  EXPECT_EQ(table_.RecordCount(), 5u);

  // Any other failure is not the rule's to mend.
  table_.Append();
  table_.FieldByName(kFieldId).SetAsInteger(6);
  // Posting to a closed table fails for a reason other than a taken key, so the error must come
  // through and `rekey` must not be called again.
  table_.Close();
  EXPECT_THROW(PostNewTopic(table_, reader_.Nodes(), [&](int32_t key) { rekeyed.push_back(key); }),
               std::exception);
  EXPECT_EQ(rekeyed.size(), 1u);
}

// Finds remember where they found; inserts, removals and the reader's own
// erasing move entries under those places, and a find must still give the
// entry of its key or none.
TEST(TopicNodeListTest, FindsStayRightWhileEntriesMove) {
  TMemoryTopicTree tree;
  TTopicNodeList nodes;
  std::vector<int32_t> keys;
  for (int32_t key = 10; key <= 100; key += 10) {
    nodes.Insert(key, tree.CreateNode(nullptr, key, ""));
    keys.push_back(key);
  }
  // `keys` is captured by reference, so each call checks the keys as they stand then. The null
  // check returns from the lambda before the pointer is used.
  const auto expect_all = [&](const char* after) {
    for (int32_t key : keys) {
      ASSERT_NE(nodes.Find(key), nullptr) << key << " after " << after;
      EXPECT_EQ(nodes.Find(key)->key, key) << after;
    }
    for (int32_t absent : {5, 15, 55, 105}) EXPECT_EQ(nodes.Find(absent), nullptr) << after;
  };
  expect_all("inserts");
  // Leaves the places of 40 and 50, 3 and 4, as the recent ones; inserting 45 at place 4 then
  // pushes 50 to 5.
  nodes.Find(40);
  nodes.Find(50);
  nodes.Insert(45, tree.CreateNode(nullptr, 45, ""));
  keys.push_back(45);
  EXPECT_EQ(nodes.Find(50)->key, 50) << "the place found before now holds 45";
  // 60 is found at place 6; removing 30 shifts it to 5 and leaves 70 at the remembered place.
  nodes.Find(60);
  nodes.Remove(30);
  std::erase(keys, 30);
  expect_all("a removal");
  // Erases through Entries(), so the list has no chance to adjust its remembered places; ten
  // entries shrink to eight, and places 8 and 9 no longer exist.
  std::erase_if(nodes.Entries(), [](const TTopicNodeList::TEntry& entry) { return entry.key > 80; });
  std::erase_if(keys, [](int32_t key) { return key > 80; });
  EXPECT_EQ(nodes.Find(90), nullptr) << "a place beyond the end after erasing";
  expect_all("erasing the largest");
  // Clear empties the entries but keeps the remembered places, so this find must check them
  // against an empty list.
  nodes.Clear();
  EXPECT_EQ(nodes.Find(10), nullptr);
}

TEST(MemoryTopicTreeTest, AChainOfAMillionNodesIsWalkedAndFreedWithoutRecursion) {
  // Deep enough that one call per level would be likely to exhaust the stack.
  constexpr int32_t kDepth = 1000000;
  auto tree = std::make_unique<TMemoryTopicTree>();
  TTreeNode* parent = nullptr;
  const TTreeNode* top = nullptr;
  for (int32_t key = 0; key < kDepth; ++key) {
    parent = tree->CreateNode(parent, key, "");
    if (key == 0) top = parent;
  }
  int deepest = -1;
  int32_t last_key = -1;
  // A parent is visited before its child, so the last key seen is also the deepest, 999999.
  tree->Walk([&](const TMemoryTreeNode& node, int depth) {
    deepest = std::max(deepest, depth);
    last_key = node.Key();
  });
  EXPECT_EQ(deepest, kDepth - 1);
  EXPECT_EQ(last_key, kDepth - 1);
  // The reverse order: the deepest node comes first and the top node last.
  const std::vector<int32_t> keys =
      TMemoryTopicTree::ChildrenFirst(static_cast<const TMemoryTreeNode&>(*top));
  ASSERT_EQ(keys.size(), static_cast<size_t>(kDepth));
  EXPECT_EQ(keys.front(), kDepth - 1);
  EXPECT_EQ(keys.back(), 0);
  // Two steps up from 999999 is 999997, so this frees three nodes as a subtree; the reset then
  // frees the remaining chain of 999,997 through the destructor.
  tree->FreeNode(tree->ParentOf(tree->ParentOf(parent)));
  tree.reset();
}

}  // namespace
}  // namespace kestrel::schema
