#include "engine/filter/filter_index.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/access/restart.h"
#include "engine/data/data_file.h"
#include "engine/filter/key_records.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {
namespace {

bool IsNullTest(const TFilterNode& node) {
  if (node.node_class == TFilterNodeClass::kUnary) return node.op == kOpIsNull;
  return node.op == kOpEqual && node.right->empty_text;
}

bool IsNotNullTest(const TFilterNode& node) {
  if (node.node_class == TFilterNodeClass::kUnary) return node.op == kOpNotNull;
  return node.op == kOpNotEqual && node.right->empty_text;
}

// The field and constant of a comparison the index may answer; nulls when
// the node is no such comparison.
std::pair<const TFilterNode*, const TFilterNode*> Operands(const TFilterNode& node) {
  if (node.node_class == TFilterNodeClass::kUnary) {
    if (node.op == kOpIsNull || node.op == kOpNotNull) return {node.left.get(), nullptr};
    return {nullptr, nullptr};
  }
  if (node.node_class != TFilterNodeClass::kBinary && node.node_class != TFilterNodeClass::kStringCompare)
    return {nullptr, nullptr};
  if (node.op < kOpEqual || node.op > kOpLessEqual) return {nullptr, nullptr};
  if (node.left->node_class != TFilterNodeClass::kField ||
      node.right->node_class != TFilterNodeClass::kConstant)
    return {nullptr, nullptr};
  return {node.left.get(), node.right.get()};
}

// Key bytes the comparison decides on: the whole first part, or the
// indicator and the prefix of a string compare.
size_t SignificantLength(const TFilterNode& node, const TFieldDef& field) {
  const size_t part = size_t{1} + field.stored_length;
  if (node.node_class == TFilterNodeClass::kStringCompare && node.prefix_length > 0)
    return std::min(part, size_t{1} + node.prefix_length);
  return part;
}

struct TOrdinalRange {
  uint32_t low = 1;  // inclusive; empty when low > high
  uint32_t high = 0;
  uint32_t Size() const { return low <= high ? high - low + 1 : 0; }
};

// False when another user's change was found on the way.
bool Collect(TIndexTree& tree, TOrdinalRange range, TRecordBitmap& into) {
  if (range.Size() == 0) return true;
  return TakeKeyRecords(tree, range.low, range.high, [&](uint32_t n) { into.Set(n, true); });
}

}  // namespace

int TFilterIndex::ChooseSlot(TDataFile& file, const TFilterNode& node) {
  const auto [field_node, constant] = Operands(node);
  if (!field_node) return -1;
  const TFieldDef& field = field_node->field;
  const bool text = field.type == kTypeString;
  bool case_insensitive = false;
  if (constant && !constant->empty_text) {
    // Keys encode the field's own type: a constant of another type (or a
    // text the field cannot hold) is answered by reading records.
    if (constant->value_type != field.type) return -1;
    if (text && constant->value.size() > field.stored_length - size_t{1}) return -1;
    case_insensitive = node.node_class == TFilterNodeClass::kStringCompare && node.case_insensitive;
  }
  TIndexFile& index = file.IndexFile();
  if (index.NoPrimary()) return -1;
  if (text && file.Header().LanguageId() != 0) return -1;
  const bool string_compare = text && constant && !constant->empty_text;
  for (int slot = kPrimarySlot; slot <= index.SecondaryCount(); ++slot) {
    const TIndexSlot& def = index.Slot(slot);
    if (def.field_count == 0 || def.field_numbers[0] != field.number) continue;
    if (def.descending || def.field_descending[0]) continue;
    if (string_compare && def.case_insensitive != case_insensitive) continue;
    return slot;
  }
  return -1;
}

TRecordBitmap TFilterIndex::Answer(TDataFile& file, const TFilterNode& node, const TRecordBitmap& incoming) {
  return RepeatUntilComplete([&]() -> std::optional<TRecordBitmap> {
    // The ordinals are of one moment: a change found on the way asks again.
    TIndexTree& tree = file.IndexFile().Tree(node.index_slot);
    const uint64_t generation = tree.Cache().Generation();
    std::optional<TRecordBitmap> answer = TryAnswer(file, node, incoming);
    if (tree.Cache().Generation() != generation) return std::nullopt;
    return answer;
  });
}

std::optional<TRecordBitmap> TFilterIndex::TryAnswer(TDataFile& file, const TFilterNode& node,
                                                     const TRecordBitmap& incoming) {
  const auto [field_node, constant] = Operands(node);
  const TFieldDef& field = field_node->field;
  TIndexFile& index = file.IndexFile();
  TIndexTree& tree = index.Tree(node.index_slot);
  const TKeyBuilder& builder = index.KeyBuilder(node.index_slot);
  std::vector<uint8_t> key(builder.KeyLength());
  const uint32_t total = tree.KeyCount();

  key[0] = 1;
  const uint32_t nulls = tree.CountBelow(key.data(), 1);
  TOrdinalRange range;
  bool inverted = false;
  if (IsNullTest(node)) {
    range = {1, nulls};
  } else if (IsNotNullTest(node)) {
    range = {nulls + 1, total};
  } else {
    // A search record holding the constant in the field, keyed like a record.
    std::vector<uint8_t> record(file.RecordBufferLength());
    if (field.type == kTypeString) {
      PutString(
          field, record.data(),
          std::string_view(reinterpret_cast<const char*>(constant->value.data()), constant->value.size()));
    } else {
      file.SetField(field, record.data(), constant->value.data());
    }
    builder.Build(record.data(), key.data());
    const size_t length = SignificantLength(node, field);
    const uint32_t below = tree.CountBelow(key.data(), length);
    const uint32_t at_most = tree.CountAtMost(key.data(), length);
    switch (node.op) {
      case kOpEqual:
        range = {below + 1, at_most};
        break;
      case kOpNotEqual:
        range = {below + 1, at_most};
        inverted = true;
        break;
      case kOpGreater:
        range = {at_most + 1, total};
        break;
      case kOpGreaterEqual:
        range = {below + 1, total};
        break;
      case kOpLess:
        range = {nulls + 1, below};
        break;
      default:
        range = {nulls + 1, at_most};
        break;
    }
  }
  // The hits are the range, or all keys outside it; walk the smaller side.
  const uint32_t hits = inverted ? total - range.Size() : range.Size();
  const bool walk_complement = hits > total / 2;
  const bool walk_range = walk_complement == inverted;
  TRecordBitmap walked(incoming.Highest());
  const bool complete = walk_range
                            ? Collect(tree, range, walked)
                            : Collect(tree, {1, range.low - 1}, walked) &&
                                  Collect(tree, {std::max(range.high, range.low - 1) + 1, total}, walked);
  if (!complete) return std::nullopt;
  TRecordBitmap result = incoming;
  if (walk_complement) {
    result.Subtract(walked);
  } else {
    result.Intersect(walked);
  }
  return result;
}

}  // namespace kestrel::engine
