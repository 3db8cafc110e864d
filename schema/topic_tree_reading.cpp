/*
 * Mirrors the topic table into a tree of host nodes, matching records to nodes by ID so that
 * existing nodes survive a re-read. Read clears the seen marks, walks the records to create, move
 * and caption nodes, places waiting top-level nodes under their parents, and then frees nodes
 * whose records were not met. TTopicNodeList is the state these steps share: entries sorted by
 * key, each with its node, Parent value and seen mark. ReadOne applies the same placing to a
 * single record and frees nothing. NewTopicKey and PostNewTopic choose an ID for a new record and
 * retry when it is taken.
 */
#include "schema/topic_tree_reading.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "engine/EngineTable.h"
#include "engine/controls_disabled.h"
#include "engine/errors/engine_error.h"
#include "engine/errors/error_codes.h"
#include "schema/topic_schema.h"

namespace kestrel::schema {
namespace {

std::optional<int32_t> IntegerOrNull(const engine::TField& field) {
  if (field.IsNull()) return std::nullopt;
  return field.AsInteger();
}

}  // namespace

std::vector<TTopicNodeList::TEntry>::iterator TTopicNodeList::LowerBound(int32_t key) {
  return std::lower_bound(entries_.begin(), entries_.end(), key,
                          [](const TEntry& entry, int32_t k) { return entry.key < k; });
}

// Returns null for an unknown key. The pointer leads into the vector, so it must not be kept
// across an Insert or Remove.
TTopicNodeList::TEntry* TTopicNodeList::Find(int32_t key) {
  // A walk asks for a record's parent and then the record; siblings follow
  // each other with the same parent and, mostly, the next key. The places of
  // the last two finds and the ones after them are tried before a bisection.
  for (size_t place : recent_) {
    // A remembered place may be out of date after an insertion or removal. The bounds test and the
    // key comparison reduce that to a missed shortcut.
    for (size_t at = place; at <= place + 1 && at < entries_.size(); ++at) {
      if (entries_[at].key == key) return Found(at);
    }
  }
  auto at = LowerBound(key);
  return at != entries_.end() && at->key == key ? Found(static_cast<size_t>(at - entries_.begin())) : nullptr;
}

// Keeps two different places: with 5 and 2 remembered, finding 5 again changes nothing, while
// finding 6 leaves 6 and 5.
TTopicNodeList::TEntry* TTopicNodeList::Found(size_t at) {
  if (recent_[0] != at) {
    recent_[1] = recent_[0];
    recent_[0] = at;
  }
  return &entries_[at];
}

// Inserting at the lower bound keeps the entries sorted, which every bisection here and the
// largest key in NewTopicKey depend on.
TTopicNodeList::TEntry& TTopicNodeList::Insert(int32_t key, TTreeNode* node) {
  auto at = LowerBound(key);
  if (at != entries_.end() && at->key == key) {
    throw std::logic_error("the tree holds a node of key " + std::to_string(key) + " already");
  }
  TEntry entry;
  entry.key = key;
  entry.node = node;
  return *entries_.insert(at, entry);
}

// Drops the entry only; the host's node is not touched, and an unknown key is ignored.
void TTopicNodeList::Remove(int32_t key) {
  auto at = LowerBound(key);
  if (at != entries_.end() && at->key == key) entries_.erase(at);
}

// Takes one more than the larger of the tree's last key and the table's largest ID: with 7 in the
// tree and 12 in the table the result is 13. With neither, it is 1.
int32_t NewTopicKey(engine::TEngineTable& table, const TTopicNodeList& nodes) {
  std::optional<int64_t> largest;
  if (!nodes.Entries().empty()) largest = nodes.Entries().back().key;
  if (table.Active()) {
    int64_t stored = 0;
    if (table.LargestValue(std::string(kFieldId)).ToInteger(&stored) && (!largest || stored > *largest)) {
      largest = stored;
    }
  }
  if (!largest) return 1;
  if (*largest >= std::numeric_limits<int32_t>::max()) {
    throw std::overflow_error("No new key: the largest ID is already 2147483647.");
  }
  return static_cast<int32_t>(*largest + 1);
}

// The loop ends only by returning the posted ID or by throwing. Errors other than a duplicate key
// pass straight through, and so does a duplicate on attempt kNewKeyAttempts. The callback is
// called without a test, so it must not be empty.
int32_t PostNewTopic(engine::TEngineTable& table, const TTopicNodeList& nodes,
                     const std::function<void(int32_t key)>& rekey) {
  engine::TField& id = table.FieldByName(kFieldId);
  for (int attempt = 1;; ++attempt) {
    try {
      table.Post();
      return id.AsInteger();
    } catch (const engine::EEngineError& error) {
      if (error.Code() != engine::kErrDuplicateKey || attempt == kNewKeyAttempts) throw;
    }
    // The refused post changed nothing: the record is still being inserted.
    const int32_t key = NewTopicKey(table, nodes);
    // The caller learns the new key before the field takes it; if the callback throws, the field
    // still holds the old one.
    rekey(key);
    id.SetAsInteger(key);
  }
}

void TTopicTreeReader::Read(engine::TEngineTable& table) {
  const engine::TTableState state = table.State();
  // The walk moves the table's current record, which would disturb a record in progress.
  if (state == engine::TTableState::Edit || state == engine::TTableState::Insert) {
    throw std::logic_error("The tree reads the table only while no record is being edited or inserted.");
  }
  for (TTopicNodeList::TEntry& entry : nodes_.Entries()) entry.seen = false;
  std::vector<int32_t> walk_order;
  // A closed table marks no entry as seen, so the last step then empties the tree.
  if (table.Active()) ReadRecords(table, walk_order);
  PlaceUnderParents(walk_order);
  FreeUnseen();
}

void TTopicTreeReader::ReadRecords(engine::TEngineTable& table, std::vector<int32_t>& walk_order) {
  engine::TControlsDisabled disabled(table);
  // The position is put back after the walk; 0 is taken as no current record, and then nothing is
  // restored.
  const uint32_t current = table.RecNo();
  const engine::TField& id = table.FieldByName(kFieldId);
  const engine::TField& parent = table.FieldByName(kFieldParent);
  const engine::TField& topic = table.FieldByName(kFieldTopic);
  const engine::TField& status = table.FieldByName(kFieldStatus);
  for (table.First(); !table.Eof(); table.Next()) {
    // Without an ID there is no key to file a node under, so the record is left out of the tree.
    if (id.IsNull()) continue;
    ReadRecord(id.AsInteger(), IntegerOrNull(parent), topic.AsString(), IntegerOrNull(status), walk_order);
  }
  if (current != 0) table.SetRecNo(current);
}

void TTopicTreeReader::ReadRecord(int32_t key, std::optional<int32_t> parent_value,
                                  const std::string& caption, std::optional<int32_t> status,
                                  std::vector<int32_t>& walk_order) {
  TTopicNodeList::TEntry* parent_entry = ParentEntry(key, parent_value);
  // Only the node pointer is kept from the parent's entry, because the Insert below may move the
  // entries.
  TTreeNode* parent_node = parent_entry != nullptr ? parent_entry->node : nullptr;
  TTopicNodeList::TEntry* entry = nodes_.Find(key);
  if (entry != nullptr) {
    TTreeNode* present = host_.ParentOf(entry->node);
    // Top-level nodes are placed after the walk, when every parent has a node.
    // The common case, a node under its parent still, costs no walk up the tree.
    if (present != nullptr && parent_node != present) {
      // A node cannot go under its own descendant, so it waits at the top level. Take 5 over 1
      // over 2, where record 1 now names 2 and record 2 names 5: 1 moves to the top, 2 moves under
      // 5, and the later placing puts 1 under 2.
      TTreeNode* target =
          parent_node != nullptr && !IsWithin(parent_node, entry->node) ? parent_node : nullptr;
      if (target != present) host_.MoveToLastChild(entry->node, target);
    }
    if (host_.Caption(entry->node) != caption) host_.SetCaption(entry->node, caption);
  } else {
    entry = &nodes_.Insert(key, host_.CreateNode(parent_node, key, caption));
  }
  // Kept for the placing step, which runs when the table no longer stands on this record.
  entry->parent_value = parent_value;
  host_.SetPicture(entry->node, status);
  entry->seen = true;
  walk_order.push_back(key);
}

// Null, kRootValue, the record's own key and a key without a node all mean that there is no parent
// to hang the node under.
TTopicNodeList::TEntry* TTopicTreeReader::ParentEntry(int32_t key, std::optional<int32_t> parent_value) {
  if (!parent_value || *parent_value == kRootValue || *parent_value == key) return nullptr;
  return nodes_.Find(*parent_value);
}

// A node counts as within itself.
bool TTopicTreeReader::IsWithin(const TTreeNode* node, const TTreeNode* ancestor) const {
  for (const TTreeNode* at = node; at != nullptr; at = host_.ParentOf(at)) {
    if (at == ancestor) return true;
  }
  return false;
}

void TTopicTreeReader::PlaceUnderParents(const std::vector<int32_t>& walk_order) {
  for (int32_t key : walk_order) PlaceUnderParent(key);
}

// Moves only a node still at the top level, and only under a parent whose record was seen. If new
// records 3 and 4 name each other, 4 is created under the waiting 3, and 3 stays at the top
// because 4 lies within it.
void TTopicTreeReader::PlaceUnderParent(int32_t key) {
  TTopicNodeList::TEntry* entry = nodes_.Find(key);
  if (entry == nullptr) return;
  TTopicNodeList::TEntry* parent = ParentEntry(key, entry->parent_value);
  if (parent == nullptr || !parent->seen || host_.ParentOf(entry->node) != nullptr) return;
  if (IsWithin(parent->node, entry->node)) return;
  host_.MoveToLastChild(entry->node, parent->node);
}

void TTopicTreeReader::ReadOne(int32_t key, std::optional<int32_t> parent_value, const std::string& caption,
                               std::optional<int32_t> status, bool inserted) {
  TTopicNodeList::TEntry* before = nodes_.Find(key);
  // Must be read before ReadRecord, which may move the node.
  const TTreeNode* parent_before = before != nullptr ? host_.ParentOf(before->node) : nullptr;
  std::vector<int32_t> walk_order;
  ReadRecord(key, parent_value, caption, status, walk_order);
  PlaceUnderParent(key);
  // Looked up again because ReadRecord may have inserted the entry.
  TTopicNodeList::TEntry* entry = nodes_.Find(key);
  // An existing node that kept its parent gives no waiting node a new place. An insertion or a
  // move can, by supplying a missing parent or breaking a cycle.
  if (!inserted && before != nullptr && host_.ParentOf(entry->node) == parent_before) return;
  // Walk order among the top-level nodes is not known here; the tree's
  // order stands in for it (only records whose Parents form cycles or name
  // records inserted later wait at the top level).
  for (int32_t top_level : host_.TopLevelKeys()) {
    if (top_level != key) PlaceUnderParent(top_level);
  }
}

void TTopicTreeReader::ReadCurrent(const engine::TEngineTable& table) {
  const engine::TField& id = table.FieldByName(kFieldId);
  if (id.IsNull()) return;
  ReadOne(id.AsInteger(), IntegerOrNull(table.FieldByName(kFieldParent)),
          table.FieldByName(kFieldTopic).AsString(), IntegerOrNull(table.FieldByName(kFieldStatus)), false);
}

void TTopicTreeReader::FreeUnseen() {
  // The usual re-read after a post meets every node again: nothing to free.
  if (std::all_of(nodes_.Entries().begin(), nodes_.Entries().end(),
                  [](const TTopicNodeList::TEntry& entry) { return entry.seen; })) {
    return;
  }
  // The host gives parents as nodes, not keys, so the marks are looked up by node.
  std::unordered_map<const TTreeNode*, bool> seen;
  for (const TTopicNodeList::TEntry& entry : nodes_.Entries()) seen[entry.node] = entry.seen;
  // Freeing a node frees its subtree: records still in the table must not
  // vanish with the node of a parent that is gone.
  for (const TTopicNodeList::TEntry& entry : nodes_.Entries()) {
    const TTreeNode* parent = host_.ParentOf(entry.node);
    if (entry.seen && parent != nullptr && !seen[parent]) host_.MoveToLastChild(entry.node, nullptr);
  }
  // Only the top node of each unseen branch is collected: if 8 hangs under 7 and both are gone,
  // freeing 7 frees 8 too, and a second call would reach a dead node.
  std::vector<TTreeNode*> topmost_unseen;
  for (const TTopicNodeList::TEntry& entry : nodes_.Entries()) {
    const TTreeNode* parent = host_.ParentOf(entry.node);
    if (!entry.seen && (parent == nullptr || seen[parent])) topmost_unseen.push_back(entry.node);
  }
  // The entries go first, so the list never holds a freed node; the pointers still needed are in
  // topmost_unseen.
  std::erase_if(nodes_.Entries(), [](const TTopicNodeList::TEntry& entry) { return !entry.seen; });
  for (TTreeNode* node : topmost_unseen) host_.FreeNode(node);
}

}  // namespace kestrel::schema
