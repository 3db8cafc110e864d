// Reading the topic table into a tree: the algorithm the editor's tree
// widget and kbtool share, written against TTopicTreeHost so that any tree
// (the Qt widget, TMemoryTopicTree) can carry the nodes.
//
// TTopicTreeReader::Read walks the table in its current order
// (Parent;Sequence) and brings the tree in step:
//   1. every node's "seen" mark is cleared; the table's controls are
//      disabled and its current record remembered;
//   2. for each record with an ID: an existing node of that key is moved
//      under the node of its Parent when it has a parent node that is no
//      longer the right one, and gets the record's caption; a record without
//      a node gets a new one, the last child of the node of its Parent, or a
//      top-level node when that node does not exist (yet). The node keeps the
//      Parent read, shows Status as its picture and is marked seen;
//   3. the remembered record is current again; controls are enabled;
//   4. every seen top-level node whose stored Parent is the key of another
//      seen node becomes that node's last child (a record met before its
//      parent's record lands under it here);
//   5. seen nodes whose parent node was not seen move to the top level, then
//      every node not seen is freed (records are never touched).
// Existing nodes keep their place among their siblings; new nodes are
// appended, so a tree read from scratch shows each parent's children by
// Sequence.
//
// TTopicTreeReader::ReadOne brings the tree in step with one record when
// it is the only one that changed since the tree last matched the table
// (this process's own post): the record's node as step 2 places it, then
// step 4 for the top-level nodes when the record is new or its node moved
// (a node waiting at the top level for its parent, or one that a cycle kept
// there, may hang below it now). The tree then shows what Read would.
//
// Invariants the reading keeps, whatever the records say:
//   1. a Parent that is null, the root value 0, the record's own ID or the
//      key of no node puts the node at the top level;
//   2. no node is moved under itself or one of its own descendants, so
//      records whose Parents form a cycle stay visible;
//   3. every record with an ID has exactly one node, and every node has a
//      record; the node list holds exactly the tree's nodes, sorted by key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::engine {
class TEngineTable;
}

namespace kestrel::schema {

// The Parent of a top-level record.
inline constexpr int32_t kRootValue = 0;

// A node of the host's tree; the host makes and frees it.
class TTreeNode {
 public:
  virtual ~TTreeNode() = default;
};

// The tree the records are read into.
class TTopicTreeHost {
 public:
  virtual ~TTopicTreeHost() = default;
  // A new node for the record `key`: the last child of `parent`, or the last
  // top-level node when `parent` is null.
  virtual TTreeNode* CreateNode(TTreeNode* parent, int32_t key, const std::string& caption) = 0;
  // Moves `node` with its subtree to be the last child of `parent` (the last
  // top-level node when null). `parent` is never `node` or below it.
  virtual void MoveToLastChild(TTreeNode* node, TTreeNode* parent) = 0;
  virtual std::string Caption(const TTreeNode* node) const = 0;
  virtual void SetCaption(TTreeNode* node, const std::string& caption) = 0;
  // The Status as the node's picture; none for a null Status.
  virtual void SetPicture(TTreeNode* node, std::optional<int32_t> picture) = 0;
  // Frees `node` and every node below it.
  virtual void FreeNode(TTreeNode* node) = 0;
  // Null for a top-level node.
  virtual TTreeNode* ParentOf(const TTreeNode* node) const = 0;
  // The keys of the top-level nodes in their order.
  virtual std::vector<int32_t> TopLevelKeys() const = 0;
};

// The tree's nodes sorted by key, ascending; found by bisection. A node the
// user creates enters the list at once, so nodes made in a row get
// consecutive keys from NewTopicKey.
class TTopicNodeList {
 public:
  // In this order the entry takes 24 bytes: one per topic, a tree of
  // 100,000 topics holds 2.4 MB of them.
  struct TEntry {
    TTreeNode* node = nullptr;
    int32_t key = 0;
    std::optional<int32_t> parent_value;  // the Parent last read from the record
    bool seen = false;
  };
  static_assert(sizeof(TEntry) <= 24);

  TEntry* Find(int32_t key);
  // Adds the node of a key the list does not hold yet (std::logic_error otherwise).
  TEntry& Insert(int32_t key, TTreeNode* node);
  void Remove(int32_t key);
  void Clear() { entries_.clear(); }
  std::vector<TEntry>& Entries() { return entries_; }
  const std::vector<TEntry>& Entries() const { return entries_; }

 private:
  std::vector<TEntry>::iterator LowerBound(int32_t key);
  TEntry* Found(size_t at);

  std::vector<TEntry> entries_;
  // Places of recent finds; checked against the key before use, so places
  // moved by inserts and removals cost only a bisection.
  std::array<size_t, 2> recent_{};
};

// The rule for the key of a topic the user creates: the largest ID among
// the stored records (the primary index's last key, read under read access,
// so it counts every process's posts) and the tree's nodes (which hold new
// topics not stored yet), plus 1; 1 when there is neither, as for the root
// of a new knowledge base: a topic of ID 0 could have no children, since a
// Parent of 0 means the top level.
// std::overflow_error after the largest ID 2147483647.
int32_t NewTopicKey(engine::TEngineTable& table, const TTopicNodeList& nodes);

// Posts the record being inserted (its ID set to a key from NewTopicKey).
// Another process may have posted a record with that ID since the key was
// chosen: the post then fails with 9729 (the primary index on ID is the
// topic table's only unique index), and the record takes the next free key,
// is told to `rekey`, and is posted again, without a word to the user. Other
// failures, and a 9729 that persists for kNewKeyAttempts posts, propagate.
// Returns the ID the record was stored with.
inline constexpr int kNewKeyAttempts = 16;
int32_t PostNewTopic(engine::TEngineTable& table, const TTopicNodeList& nodes,
                     const std::function<void(int32_t key)>& rekey);

class TTopicTreeReader {
 public:
  explicit TTopicTreeReader(TTopicTreeHost& host) : host_(host) {}

  // Brings the tree in step with `table`, open in Browse or closed (a closed
  // table frees every node). std::logic_error while a record is being edited
  // or inserted: the tree reads only stored records. Engine failures
  // propagate with the controls enabled again. Enabling the controls at the
  // end tells the table's views that the dataset changed: a host that reads
  // on that notification keeps a busy flag set around Read.
  void Read(engine::TEngineTable& table);

  // One record as the table holds it now, every other one unchanged since
  // the tree last matched the table (see the top of the file).
  // `inserted`: the record is new to the table, though the tree may have
  // made its node already.
  void ReadOne(int32_t key, std::optional<int32_t> parent_value, const std::string& caption,
               std::optional<int32_t> status, bool inserted);
  // ReadOne for the current record of `table`, stored before (nothing for a null ID).
  void ReadCurrent(const engine::TEngineTable& table);

  TTopicNodeList& Nodes() { return nodes_; }
  const TTopicNodeList& Nodes() const { return nodes_; }

 private:
  void ReadRecords(engine::TEngineTable& table, std::vector<int32_t>& walk_order);
  void ReadRecord(int32_t key, std::optional<int32_t> parent_value, const std::string& caption,
                  std::optional<int32_t> status, std::vector<int32_t>& walk_order);
  // The node a record with `parent_value` belongs under, or null for the top level.
  TTopicNodeList::TEntry* ParentEntry(int32_t key, std::optional<int32_t> parent_value);
  // Whether `node` is `ancestor` or lies below it.
  bool IsWithin(const TTreeNode* node, const TTreeNode* ancestor) const;
  void PlaceUnderParents(const std::vector<int32_t>& walk_order);
  // Step 4 for one node, when it is at the top level.
  void PlaceUnderParent(int32_t key);
  void FreeUnseen();

  TTopicTreeHost& host_;
  TTopicNodeList nodes_;
};

}  // namespace kestrel::schema
