// Test support: compiled filter blocks written byte by byte from expression
// trees, and a topic table with indexes for filters to use.
//
// The builder lays the nodes out root first, each child after its parent,
// and the literals in the order the nodes name them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/coding.h"
#include "engine/access/file_session.h"
#include "engine/data/data_file.h"
#include "engine/filter/filter_tree.h"
#include "engine/format/field_value.h"
#include "engine/testing/record_table.h"
#include "engine/testing/temp_dir.h"

namespace kestrel::testing {

// One node of an expression tree, holding its children by value. The class decides which fields
// the writer reads: class 4 uses the name, class 5 the value type and bytes, and the others their
// flags followed by their children.
struct TExpr {
  uint32_t node_class = 0;
  uint32_t op = 0;
  std::vector<uint16_t> flags;  // string compare: case-insensitive, prefix length
  std::vector<TExpr> children;
  std::string name;  // field
  uint16_t value_type = 0;
  std::vector<uint8_t> value;  // constant: the bytes, a text with its zero
};

// Counted from 0, while the field numbers given to IndexDef count from 1: StatusOrder names the
// same field as 4.
inline constexpr int kTopicStatus = 3;

inline TExpr Node(uint32_t node_class, uint32_t op, std::vector<uint16_t> flags,
                  std::vector<TExpr> children) {
  TExpr e;
  e.node_class = node_class;
  e.op = op;
  e.flags = std::move(flags);
  e.children = std::move(children);
  return e;
}
inline TExpr Field(const std::string& name) {
  TExpr e = Node(4, engine::kOpField, {}, {});
  e.name = name;
  return e;
}
inline TExpr Constant(uint16_t type, std::vector<uint8_t> bytes) {
  TExpr e = Node(5, engine::kOpConstant, {}, {});
  e.value_type = type;
  e.value = std::move(bytes);
  return e;
}
// Stored low byte first: 258 becomes 02 01 00 00, and a negative number keeps its two's complement
// bits.
inline TExpr Int(int32_t v) {
  std::vector<uint8_t> bytes(4);
  base::PutLE32(bytes.data(), static_cast<uint32_t>(v));
  return Constant(engine::kTypeInt32, bytes);
}
// The closing zero is part of the bytes but not of the length the writer records: "ab" takes 3
// bytes with length 2.
inline TExpr Text(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return Constant(engine::kTypeString, bytes);
}
inline TExpr Compare(uint32_t op, TExpr left, TExpr right) { return Node(2, op, {}, {left, right}); }
inline TExpr And(TExpr left, TExpr right) { return Node(2, engine::kOpAnd, {}, {left, right}); }
inline TExpr Or(TExpr left, TExpr right) { return Node(2, engine::kOpOr, {}, {left, right}); }
inline TExpr Not(TExpr child) {
  TExpr e = Node(1, engine::kOpNot, {}, {});
  e.children.push_back(std::move(child));
  return e;
}
inline TExpr NullTest(bool is_null, TExpr field) {
  return Node(1, is_null ? engine::kOpIsNull : engine::kOpNotNull, {}, {field});
}
// The two flags come before the two children in the operands, so this node takes 8 + 2 * 4 = 16
// bytes.
inline TExpr StringCompare(uint32_t op, bool case_insensitive, uint16_t prefix, TExpr field, TExpr text) {
  return Node(3, op, {static_cast<uint16_t>(case_insensitive), prefix}, {field, text});
}

// Builds nodes and literals in two separate buffers and joins them behind a 10-byte header.
// Offsets in the nodes count from the start of their own area, so they stay right wherever the
// areas land. Sizes and offsets are cut to 16 bits, so a tree must keep its block within 65535
// bytes.
class TBlockWriter {
 public:
  std::vector<uint8_t> Write(const TExpr& root) {
    nodes_.clear();
    literals_.clear();
    Node(root);
    std::vector<uint8_t> block(10);
    // For a Compare of Field("ID") with Int(7) the nodes take 12 + 12 + 14 = 38 bytes and the
    // literals 3 + 4 = 7, so the total is 55 and the literals start at 48.
    const size_t total = 10 + nodes_.size() + literals_.size();
    base::PutLE16(&block[2], static_cast<uint16_t>(total));
    base::PutLE16(&block[4], 0xFFFF);
    base::PutLE16(&block[6], 10);
    base::PutLE16(&block[8], static_cast<uint16_t>(10 + nodes_.size()));
    block.insert(block.end(), nodes_.begin(), nodes_.end());
    block.insert(block.end(), literals_.begin(), literals_.end());
    return block;
  }

 private:
  // A node is two 32-bit words, class and op, then 16-bit operands: two for a field, three for a
  // constant, otherwise one for each flag and child.
  static size_t NodeSize(const TExpr& e) {
    const size_t operands = e.node_class == 4   ? 2
                            : e.node_class == 5 ? 3
                                                : e.flags.size() + e.children.size();
    return 8 + 2 * operands;
  }
  // Adds up a whole subtree without writing it, so that a parent can name its later children's
  // offsets before they exist.
  static size_t TreeSize(const TExpr& e) {
    size_t size = NodeSize(e);
    for (const TExpr& child : e.children) size += TreeSize(child);
    return size;
  }
  // Takes an index, not a pointer, since the buffer may move when a node is added.
  void Put16(size_t at, uint16_t v) { base::PutLE16(&nodes_[at], v); }
  uint16_t Literal(const std::vector<uint8_t>& bytes) {
    const auto at = static_cast<uint16_t>(literals_.size());
    literals_.insert(literals_.end(), bytes.begin(), bytes.end());
    return at;
  }
  void Node(const TExpr& e) {
    const size_t at = nodes_.size();
    nodes_.resize(at + NodeSize(e));
    base::PutLE32(&nodes_[at], e.node_class);
    base::PutLE32(&nodes_[at + 4], e.op);
    size_t operand = at + 8;
    // Writes at the current operand and leaves the index on the next one.
    for (uint16_t flag : e.flags) Put16((operand += 2) - 2, flag);
    if (e.node_class == 4) {
      std::vector<uint8_t> name(e.name.begin(), e.name.end());
      name.push_back(0);
      Put16(operand, 0);
      Put16(operand + 2, Literal(name));
      return;
    }
    if (e.node_class == 5) {
      Put16(operand, e.value_type);
      const bool text = e.value_type == engine::kTypeString;
      Put16(operand + 2, static_cast<uint16_t>(e.value.size() - (text ? 1 : 0)));
      Put16(operand + 4, Literal(e.value));
      return;
    }
    // The first child follows this node directly, the next one the whole subtree of the first. In
    // the Compare example the children sit at 12 and 12 + 12 = 24.
    size_t child_at = at + NodeSize(e);
    for (const TExpr& child : e.children) {
      Put16((operand += 2) - 2, static_cast<uint16_t>(child_at));
      child_at += TreeSize(child);
    }
    // Must visit the children in the order of the loop above, as each lands at the end of the
    // buffer, where its offset already points.
    for (const TExpr& child : e.children) Node(child);
  }

  std::vector<uint8_t> nodes_;
  std::vector<uint8_t> literals_;
};

inline std::vector<uint8_t> Block(const TExpr& root) { return TBlockWriter().Write(root); }

// Secondary indexes a filter table may get besides ParentTopic (slot 1).
struct TFilterIndexes {
  bool status = false;        // "StatusOrder" on Status
  bool topic_case = false;    // "TopicCase" on Topic, case-sensitive
  bool topic_nocase = false;  // "TopicName" on Topic, case-insensitive
};

// An in-memory topic table with its primary index, ParentTopic and the
// indexes asked for, open exclusively.
class TFilterTable {
 public:
  // The table is first created through the session, then opened by a TDataFile on the same session
  // and path. The secondary indexes are defined while it is still empty, before any Insert.
  explicit TFilterTable(const TFilterIndexes& indexes = {}, bool primary = true) {
    CreateTopicTable(session_, dir_.File("TOPICS"), true, primary);
    file_ = std::make_unique<engine::TDataFile>(session_);
    file_->SetFileName(dir_.File("TOPICS"));
    file_->SetInMemory(true);
    file_->SetExclusive(true);
    file_->Open();
    if (indexes.status) file_->IndexFile().AddSecondaryDefinition(IndexDef("StatusOrder", {4}, false));
    if (indexes.topic_case) {
      engine::TIndexSlot def = IndexDef("TopicCase", {3}, false);
      // Sets this index apart from TopicName, which is on the same field and keeps the flag as
      // IndexDef gives it.
      def.case_insensitive = false;
      file_->IndexFile().AddSecondaryDefinition(def);
    }
    if (indexes.topic_nocase) file_->IndexFile().AddSecondaryDefinition(IndexDef("TopicName", {3}, false));
  }
  ~TFilterTable() { file_->Close(); }

  engine::TDataFile& File() { return *file_; }
  const engine::TFieldDef& Def(int field) const { return file_->FieldDefs()[field]; }

  // Inserts a topic; a status below 0 and an empty topic are null. Returns
  // the record number.
  uint32_t Insert(int32_t id, int32_t status, const std::string& topic = "", int32_t parent = 0) {
    std::vector<uint8_t> record = TopicRecord(*file_, id, parent, 0);
    if (status >= 0) SetInt(*file_, kTopicStatus, record.data(), status);
    if (!topic.empty()) PutString(Def(kTopicTopic), record.data(), topic);
    file_->InsertRecord(record.data());
    return file_->CurrentRecord();
  }
  // The live records, all set.
  engine::TRecordBitmap Live() {
    // Record numbers start at 1, so the highest is one below the next to be given: 4 means records
    // 1 to 3. In an empty table the highest is 0 and the loop does not run.
    engine::TRecordBitmap live(file_->Header().NextRecordNumber() - 1);
    for (uint32_t n = 1; n <= live.Highest(); ++n)
      if (engine::TDataFile::IsLive(file_->GetRecord(n).Data())) live.Set(n, true);
    return live;
  }
  int32_t Id(uint32_t n) { return GetInt(*file_, kTopicId, file_->GetRecord(n).Data()); }
  std::vector<int32_t> Ids(const engine::TRecordBitmap& bitmap) {
    std::vector<int32_t> ids;
    // 0 serves both as the start and as the end mark, as no record has that number. The ids come
    // out in record order, not sorted by id.
    for (uint32_t n = bitmap.NextSet(0); n != 0; n = bitmap.NextSet(n)) ids.push_back(Id(n));
    return ids;
  }

 private:
  // Members are destroyed in reverse order, so the file goes before the session it refers to, and
  // both before the directory.
  TTempDir dir_;
  engine::TFileSession session_;
  std::unique_ptr<engine::TDataFile> file_;
};

}  // namespace kestrel::testing
