// TFilterTree: the evaluation tree of a filter, built from the compiled block
// the table object makes of a filter text.
//
// The block's bytes are laid out in filter_format.h. The block is input:
// every offset and size is checked, a child must lie after its parent and be
// used once (so the tree is finite and no larger than the block), and
// operands must fit their operator. A block that breaks any of this fails
// with 10051; a field name the data file does not have (letter case ignored)
// with 9985.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/filter/filter_format.h"
#include "engine/format/field_def.h"

namespace kestrel::engine {

class TDataFile;

enum class TFilterNodeClass : uint32_t {
  kUnary = kFilterUnary,
  kBinary = kFilterBinary,
  kStringCompare = kFilterStringCompare,
  kField = kFilterField,
  kConstant = kFilterConstant,
};

enum TFilterOperator : uint32_t {
  kOpIsNull = kFilterIsNull,
  kOpNotNull = kFilterIsNotNull,
  kOpEqual = kFilterEqual,
  kOpNotEqual = kFilterNotEqual,
  kOpGreater = kFilterGreater,
  kOpLess = kFilterLess,
  kOpGreaterEqual = kFilterGreaterEqual,
  kOpLessEqual = kFilterLessEqual,
  kOpNot = kFilterNot,
  kOpAnd = kFilterAnd,
  kOpOr = kFilterOr,
  kOpField = kFilterFieldOperator,
  kOpConstant = kFilterConstantOperator,
};

// Evaluation levels: answered by an index alone, partly, or by reading records.
inline constexpr int kLevelIndex = 0;
inline constexpr int kLevelPartly = 1;
inline constexpr int kLevelRecords = 2;

// The longest text constant, without its terminating zero.
inline constexpr size_t kMaxFilterText = 255;

struct TFilterNode {
  TFilterNodeClass node_class = TFilterNodeClass::kConstant;
  uint32_t op = 0;
  // Unary: left is the child. Binary: both. String compare: field, constant.
  std::unique_ptr<TFilterNode> left;
  std::unique_ptr<TFilterNode> right;
  // Field: the data file's definition found by name.
  TFieldDef field;
  // Constant: engine type code and value bytes (a text without its zero).
  uint8_t value_type = 0;
  std::vector<uint8_t> value;
  bool empty_text = false;
  // String compare.
  bool case_insensitive = false;
  uint16_t prefix_length = 0;
  int level = kLevelRecords;
  // The index slot that answers this comparison; -1 when none does.
  int index_slot = -1;

  bool IsValue() const {
    return node_class == TFilterNodeClass::kField || node_class == TFilterNodeClass::kConstant;
  }
};

class TFilterTree {
 public:
  static constexpr size_t kHeaderSize = 10;

  // Builds the tree of `block` against the fields and indexes of the open
  // `file` (the indexes give each node its level). 10051 / 9985 as above.
  static TFilterTree FromCompiled(std::span<const uint8_t> block, TDataFile& file);

  const TFilterNode& Root() const { return *root_; }

 private:
  explicit TFilterTree(std::unique_ptr<TFilterNode> root) : root_(std::move(root)) {}

  std::unique_ptr<TFilterNode> root_;
};

}  // namespace kestrel::engine
