/*
 * Decodes a compiled filter block into a tree of nodes and grades its conditions by how far
 * indexes can answer them. Read checks the header, which splits the block into a node area and a
 * literal area; Node then recurses from offset 0 and dispatches on the node class. Children are
 * built before their parent's operand checks, because the parent derives its level from them.
 * Field names are resolved against the open data file during the walk, and values are copied, so
 * the finished tree does not refer to the block.
 */
#include "engine/filter/filter_tree.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/coding.h"
#include "base/text.h"
#include "engine/data/data_file.h"
#include "engine/errors/error_codes.h"
#include "engine/filter/filter_index.h"

namespace kestrel::engine {
namespace {

// Four bytes of node class and four of operator code; the 16-bit operands follow.
constexpr size_t kNodeHeaderSize = 8;

// The fixed value size of a constant type; 0 for text, -1 for a type a
// constant cannot have.
int FixedSize(uint8_t type) {
  switch (type) {
    case kTypeString:
      return 0;
    case kTypeBoolean:
    case kTypeInt16:
    case kTypeUInt16:
      return 2;
    case kTypeDate:
    case kTypeInt32:
    case kTypeTime:
      return 4;
    case kTypeFloat:
    case kTypeBcd:
    case kTypeTimestamp:
      return 8;
    default:
      return -1;
  }
}

// Relies on the codes from kOpEqual to kOpLessEqual being consecutive, with no other operator
// between them.
bool IsComparison(uint32_t op) { return op >= kOpEqual && op <= kOpLessEqual; }

// Reads the nodes of one block; every failure is 10051 but for unknown fields.
class TBlockReader {
 public:
  TBlockReader(std::span<const uint8_t> block, TDataFile& file) : block_(block), file_(file) {}

  std::unique_ptr<TFilterNode> Read() {
    // Has to come first, since the header reads below reach byte 9.
    if (block_.size() < TFilterTree::kHeaderSize) Invalid();
    const uint16_t total = base::GetLE16(&block_[2]);
    // A total smaller than the block is accepted and the bytes past it are ignored; a larger one
    // would allow reads beyond the span.
    if (base::GetLE16(&block_[0]) != 0 || base::GetLE16(&block_[4]) != 0xFFFF ||
        base::GetLE16(&block_[6]) != TFilterTree::kHeaderSize || total > block_.size())
      Invalid();
    literals_ = base::GetLE16(&block_[8]);
    end_ = total;
    // The node area needs at least one byte, while an empty literal area is accepted.
    if (literals_ <= TFilterTree::kHeaderSize || literals_ > end_) Invalid();
    // One flag for each byte of the node area, since nodes are addressed by byte offset.
    used_.assign(literals_ - TFilterTree::kHeaderSize, false);
    std::unique_ptr<TFilterNode> root = Node(0);
    // A bare field or constant is not a condition and cannot be the whole filter.
    if (root->IsValue()) Invalid();
    return root;
  }

 private:
  [[noreturn]] void Invalid() const { file_.Fail(kErrFilterExpression); }

  // Node offsets count from the end of the header. For node 0 and index 1 the operand is at 10 + 0
  // + 8 + 2 = 20, and both its bytes must lie before the literal area.
  uint16_t Operand(size_t node, size_t index) const {
    const size_t at = TFilterTree::kHeaderSize + node + kNodeHeaderSize + 2 * index;
    if (at + 2 > literals_) Invalid();
    return base::GetLE16(&block_[at]);
  }

  // The child at `offset` of the node at `parent`: after it, used once.
  std::unique_ptr<TFilterNode> Child(size_t parent, uint16_t offset) {
    // Offsets rise strictly from parent to child, which rules out cycles and ends the recursion.
    if (offset <= parent) Invalid();
    return Node(offset);
  }

  std::unique_ptr<TFilterNode> Node(size_t offset) {
    const size_t at = TFilterTree::kHeaderSize + offset;
    // The range test comes first because it also keeps offset inside used_.
    if (at + kNodeHeaderSize > literals_ || used_[offset]) Invalid();
    used_[offset] = true;
    auto node = std::make_unique<TFilterNode>();
    const uint32_t node_class = base::GetLE32(&block_[at]);
    node->op = base::GetLE32(&block_[at + 4]);
    switch (node_class) {
      case 1:
        node->node_class = TFilterNodeClass::kUnary;
        Unary(*node, offset);
        break;
      case 2:
        node->node_class = TFilterNodeClass::kBinary;
        Binary(*node, offset);
        break;
      case 3:
        node->node_class = TFilterNodeClass::kStringCompare;
        StringCompare(*node, offset);
        break;
      case 4:
        node->node_class = TFilterNodeClass::kField;
        Field(*node, offset);
        break;
      case 5:
        node->node_class = TFilterNodeClass::kConstant;
        Constant(*node, offset);
        break;
      default:
        Invalid();
    }
    return node;
  }

  void Unary(TFilterNode& node, size_t offset) {
    node.left = Child(offset, Operand(offset, 0));
    if (node.op == kOpIsNull || node.op == kOpNotNull) {
      if (node.left->node_class != TFilterNodeClass::kField) Invalid();
      SetLeafLevel(node);
    } else if (node.op == kOpNot) {
      if (node.left->IsValue()) Invalid();
      node.level = node.left->level;
    } else {
      Invalid();
    }
  }

  void Binary(TFilterNode& node, size_t offset) {
    node.left = Child(offset, Operand(offset, 0));
    node.right = Child(offset, Operand(offset, 1));
    if (IsComparison(node.op)) {
      if (!node.left->IsValue() || !node.right->IsValue()) Invalid();
      // At least one side must be a field; two constants are refused.
      if (node.left->node_class == TFilterNodeClass::kConstant &&
          node.right->node_class == TFilterNodeClass::kConstant)
        Invalid();
      SetLeafLevel(node);
    } else if (node.op == kOpAnd || node.op == kOpOr) {
      if (node.left->IsValue() || node.right->IsValue()) Invalid();
      const int left = node.left->level;
      const int right = node.right->level;
      if (node.op == kOpOr) {
        // A record that fails one side of OR may still match the other, so a single side without a
        // full index answer puts the whole node at the records level.
        node.level = left == kLevelIndex && right == kLevelIndex ? kLevelIndex : kLevelRecords;
      } else if (left == right && left != kLevelPartly) {
        node.level = left;
      } else {
        // Reached for mixed levels and for two partly answered sides. With records (2) on the left
        // and index (0) on the right, the node gets level 1 and the index side moves to the left.
        node.level = kLevelPartly;
        // The cheaper operand first: it narrows what the other one reads.
        if (right < left) std::swap(node.left, node.right);
      }
    } else {
      Invalid();
    }
  }

  // The operands are the case flag, the prefix length, the field and the constant. The order is
  // fixed: unlike in Binary, a constant on the left is refused.
  void StringCompare(TFilterNode& node, size_t offset) {
    if (node.op != kOpEqual && node.op != kOpNotEqual) Invalid();
    const uint16_t flag = Operand(offset, 0);
    if (flag > 1) Invalid();
    node.case_insensitive = flag == 1;
    node.prefix_length = Operand(offset, 1);
    if (node.prefix_length > kMaxFilterText) Invalid();
    node.left = Child(offset, Operand(offset, 2));
    node.right = Child(offset, Operand(offset, 3));
    if (node.left->node_class != TFilterNodeClass::kField || node.left->field.type != kTypeString ||
        node.right->node_class != TFilterNodeClass::kConstant || node.right->value_type != kTypeString)
      Invalid();
    SetLeafLevel(node);
  }

  void Field(TFilterNode& node, size_t offset) {
    if (node.op != kOpField) Invalid();
    Operand(offset, 0);  // the compiler's field number: the name decides
    const std::string name = Text(Operand(offset, 1), kFieldNameChars);
    const std::vector<TFieldDef>& fields = file_.FieldDefs();
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const TFieldDef& def) {
      return base::EqualsIgnoringCase(def.name, name);
    });
    if (found == fields.end()) file_.Fail(kErrInvalidField);
    // Blobs and computed fields hold no value in the record to compare.
    if (found->IsBlob() || found->computed) Invalid();
    node.field = *found;
  }

  void Constant(TFilterNode& node, size_t offset) {
    if (node.op != kOpConstant) Invalid();
    const uint16_t type = Operand(offset, 0);
    const uint16_t size = Operand(offset, 1);
    const uint16_t at = Operand(offset, 2);
    // Codes above 255 are refused before the cast, which would otherwise cut 0x0101 down to 1.
    const int fixed = type <= 0xFF ? FixedSize(static_cast<uint8_t>(type)) : -1;
    if (fixed < 0) Invalid();
    node.value_type = static_cast<uint8_t>(type);
    if (fixed == 0) {
      // The terminator in the literal area decides the length; for abc the stated size must then
      // be 3 or 4.
      const std::string text = Text(at, kMaxFilterText);
      // The size may or may not count the terminating zero.
      if (size != text.size() && size != text.size() + 1) Invalid();
      node.value.assign(text.begin(), text.end());
      node.empty_text = text.empty();
    } else {
      // The stated size must match the type exactly, and the value must end within the block's
      // total.
      if (size != fixed || size_t{literals_} + at + size > end_) Invalid();
      const uint8_t* bytes = &block_[size_t{literals_} + at];
      node.value.assign(bytes, bytes + size);
    }
  }

  // The zero-terminated text at `at` in the literal area, at most `limit` characters.
  std::string Text(uint16_t at, size_t limit) const {
    const size_t start = size_t{literals_} + at;
    if (start >= end_) Invalid();
    const uint8_t* begin = &block_[start];
    // The search stops at end_, so a text without a terminator before that point is refused.
    const auto* zero = static_cast<const uint8_t*>(std::memchr(begin, 0, end_ - start));
    if (!zero || static_cast<size_t>(zero - begin) > limit) Invalid();
    return std::string(begin, zero);
  }

  // ChooseSlot is given the whole node, so callers attach the children first. AND, OR and NOT
  // nodes do not come here and keep slot -1.
  void SetLeafLevel(TFilterNode& node) {
    node.index_slot = TFilterIndex::ChooseSlot(file_, node);
    node.level = node.index_slot >= 0 ? kLevelIndex : kLevelRecords;
  }

  std::span<const uint8_t> block_;
  TDataFile& file_;
  // Start of the literal area from the block's first byte, and so also the limit for node reads.
  uint16_t literals_ = 0;
  // End of the literal area: the total from the header, not the size of the span.
  size_t end_ = 0;
  // Node offsets already taken by a node.
  std::vector<bool> used_;
};

}  // namespace

// The reader lives only for this call; the tree takes ownership of the root, which Read does not
// return as null.
TFilterTree TFilterTree::FromCompiled(std::span<const uint8_t> block, TDataFile& file) {
  return TFilterTree(TBlockReader(block, file).Read());
}

}  // namespace kestrel::engine
