/*
 * Evaluates a filter tree in two ways that share one record test. Passes() judges a single record
 * buffer through Test() and TestComparison(), which fetches both sides and orders them with
 * CompareValues(). Evaluate() works on a bitmap: Narrow() descends the tree, takes index answers
 * where a node has them, combines the children's bitmaps, and falls back to ReadEach(), which runs
 * Test() on the records it reads. A read that yields no record abandons the whole pass, and
 * Evaluate() begins again at the root.
 */
#include "engine/filter/filter_evaluator.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/coding.h"
#include "engine/data/data_file.h"
#include "engine/filter/filter_index.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {
namespace {

// Folds ASCII letters only; bytes from 0x80 up stay as they are.
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// Bytes past the end of a text count as zero. With prefix 2, "Ab" and "Abc" agree at both places
// and compare equal. With prefix 0 the loop may run to the longer size plus one, and at the third
// place the zero of "Ab" meets "c", so "Ab" comes first.
int CompareTexts(const TFilterValue& left, const TFilterValue& right, bool case_insensitive, size_t prefix,
                 const std::array<uint8_t, 256>* rank) {
  const size_t length = prefix > 0 ? prefix : std::max(left.size, right.size) + 1;
  for (size_t i = 0; i < length; ++i) {
    uint8_t a = i < left.size ? left.bytes[i] : 0;
    uint8_t b = i < right.size ? right.bytes[i] : 0;
    if (case_insensitive) {
      a = Upper(a);
      b = Upper(b);
    }
    if (a == b) {
      if (a == 0) return 0;
      continue;
    }
    // The end of a text comes before any character, whatever the collation.
    if (a == 0 || b == 0) return a == 0 ? -1 : 1;
    // Ranks are looked up after case folding, so a folded letter takes the place of its upper-case
    // form.
    if (rank) {
      a = (*rank)[a];
      b = (*rank)[b];
    }
    return a < b ? -1 : 1;
  }
  return 0;
}

bool IsNumber(uint8_t type) {
  return type == kTypeInt16 || type == kTypeInt32 || type == kTypeUInt16 || type == kTypeFloat ||
         type == kTypeBcd;
}

// Brings each numeric type to double so that mixed types can be compared. The 16- and 32-bit
// values are exact; a BCD with unscaled value 1230 and scale 2 becomes 1230 / 100 = 12.3. The
// default branch reads an 8-byte double, and Milliseconds() relies on it for timestamps.
double Number(const TFilterValue& value) {
  switch (value.type) {
    case kTypeInt16:
      return static_cast<int16_t>(base::GetLE16(value.bytes));
    case kTypeUInt16:
      return base::GetLE16(value.bytes);
    case kTypeInt32:
      return static_cast<int32_t>(base::GetLE32(value.bytes));
    case kTypeBcd: {
      int64_t unscaled = 0;
      uint8_t scale = 0;
      DecodeBcd(static_cast<int64_t>(base::GetLE64(value.bytes)), &unscaled, &scale);
      double divisor = 1;
      for (uint8_t i = 0; i < scale; ++i) divisor *= 10;
      return static_cast<double>(unscaled) / divisor;
    }
    default: {
      double number = 0;
      std::memcpy(&number, value.bytes, sizeof number);
      return number;
    }
  }
}

// A date as its first millisecond, a timestamp as it is.
double Milliseconds(const TFilterValue& value) {
  // The day number becomes a double before the multiplication: day 737,426 gives about 6.4e13 ms,
  // far beyond 32 bits.
  if (value.type == kTypeDate)
    return static_cast<double>(static_cast<int32_t>(base::GetLE32(value.bytes))) * kMillisecondsPerDay;
  return Number(value);
}

template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A side of a comparison read from the record (fields) or the tree (constants).
class TSide {
 public:
  // A constant's value points into the tree node, a field's into this object's own bytes_. A
  // copied TSide would still point into the original, so sides are built and used in place.
  // GetField returns false for a null field, and the buffer is then cleared so that the comparison
  // sees zero bytes.
  TSide(const TDataFile& file, const TFilterNode& node, const uint8_t* record) {
    if (node.node_class == TFilterNodeClass::kConstant) {
      value_ = {node.value_type, node.value.data(), node.value.size(), false};
      return;
    }
    value_.type = node.field.type;
    value_.null = !file.GetField(node.field, record, bytes_.data());
    if (value_.null) bytes_.fill(0);
    value_.bytes = bytes_.data();
    // A stored text may fill its field without a zero, so the search for the end stops at the
    // stored length.
    value_.size = value_.type == kTypeString
                      ? strnlen(reinterpret_cast<const char*>(bytes_.data()), node.field.stored_length)
                      : node.field.stored_length;
  }
  const TFilterValue& Value() const { return value_; }

 private:
  std::array<uint8_t, 256> bytes_{};
  TFilterValue value_;
};

}  // namespace

TFilterEvaluator::TFilterEvaluator(TDataFile& file, TFilterTree tree) : file_(file), tree_(std::move(tree)) {
  // Without a language id rank_ stays empty and texts compare by raw byte value.
  if (file.Header().LanguageId() == 0) return;
  const std::array<uint8_t, 256>& collation = file.CollationTable();
  rank_.emplace();
  // Inverts the collation table, which lists bytes by place: if place 5 holds byte 65, then rank
  // 65 becomes 5.
  for (size_t place = 0; place < collation.size(); ++place)
    (*rank_)[collation[place]] = static_cast<uint8_t>(place);
}

std::unique_ptr<TFilterEvaluator> TFilterEvaluator::FromCompiled(std::span<const uint8_t> block,
                                                                 TDataFile& file) {
  return std::make_unique<TFilterEvaluator>(file, TFilterTree::FromCompiled(block, file));
}

// Looks at types and bytes only; the null flags are the caller's business. Two dates compare as
// day numbers, and only a pair with a timestamp in it goes through milliseconds.
std::optional<int> TFilterEvaluator::CompareValues(const TFilterValue& left, const TFilterValue& right,
                                                   bool case_insensitive, size_t prefix,
                                                   const std::array<uint8_t, 256>* rank) {
  const uint8_t a = left.type;
  const uint8_t b = right.type;
  if (a == kTypeString && b == kTypeString) return CompareTexts(left, right, case_insensitive, prefix, rank);
  if (IsNumber(a) && IsNumber(b)) return Order(Number(left), Number(right));
  if (a == kTypeDate && b == kTypeDate)
    return Order(static_cast<int32_t>(base::GetLE32(left.bytes)),
                 static_cast<int32_t>(base::GetLE32(right.bytes)));
  if ((a == kTypeDate || a == kTypeTimestamp) && (b == kTypeDate || b == kTypeTimestamp))
    return Order(Milliseconds(left), Milliseconds(right));
  if (a == kTypeTime && b == kTypeTime) return Order(base::GetLE32(left.bytes), base::GetLE32(right.bytes));
  // Any nonzero word is true. The result 1 means only "different", so it says nothing about which
  // side is greater.
  if (a == kTypeBoolean && b == kTypeBoolean) {
    const bool x = base::GetLE16(left.bytes) != 0;
    const bool y = base::GetLE16(right.bytes) != 0;
    return x == y ? 0 : 1;
  }
  return std::nullopt;
}

bool TFilterEvaluator::Passes(const uint8_t* record) const { return Test(tree_.Root(), record); }

bool TFilterEvaluator::Test(const TFilterNode& node, const uint8_t* record) const {
  switch (node.op) {
    case kOpNot:
      return !Test(*node.left, record);
    case kOpAnd:
      return Test(*node.right, record) && Test(*node.left, record);
    case kOpOr:
      return Test(*node.right, record) || Test(*node.left, record);
    case kOpIsNull:
      return IsNull(node.left->field, record);
    case kOpNotNull:
      return !IsNull(node.left->field, record);
    // Everything that is not a logical or null operator is taken as a comparison with two
    // operands.
    default:
      return TestComparison(node, record);
  }
}

bool TFilterEvaluator::TestComparison(const TFilterNode& node, const uint8_t* record) const {
  const TSide right(file_, *node.right, record);
  const TSide left(file_, *node.left, record);
  const TFilterValue& a = left.Value();
  const TFilterValue& b = right.Value();
  const bool equality = node.op == kOpEqual || node.op == kOpNotEqual;
  if (equality) {
    // An empty text is stored as null: comparing with it tests for null.
    const bool a_null = a.null || (a.type == kTypeString && node.left->empty_text);
    const bool b_null = b.null || (b.type == kTypeString && node.right->empty_text);
    // With one null side, = gives false == true, so false, and <> gives false == false, so true.
    // With both null the two results swap.
    if (a_null || b_null) return (a_null == b_null) == (node.op == kOpEqual);
  } else if (node.index_slot >= 0 && a.null) {
    return false;
  }
  // Case folding and prefixes apply to string compare nodes only; other nodes compare texts whole
  // and case-sensitively.
  const bool string_compare = node.node_class == TFilterNodeClass::kStringCompare;
  const std::optional<int> order =
      CompareValues(a, b, string_compare && node.case_insensitive, string_compare ? node.prefix_length : 0,
                    rank_ ? &*rank_ : nullptr);
  // Types that do not compare fail under each operator, <> included.
  if (!order) return false;
  switch (node.op) {
    case kOpEqual:
      return *order == 0;
    case kOpNotEqual:
      return *order != 0;
    case kOpGreater:
      return *order > 0;
    case kOpLess:
      return *order < 0;
    case kOpGreaterEqual:
      return *order >= 0;
    default:
      return *order <= 0;
  }
}

TRecordBitmap TFilterEvaluator::Evaluate(const TRecordBitmap& incoming) {
  TRecordBitmap result;
  // A repeated pass starts from the untouched incoming bitmap, and Narrow() assigns result afresh,
  // so nothing from the abandoned pass remains.
  while (!Narrow(tree_.Root(), incoming, result)) {
  }
  return result;
}

bool TFilterEvaluator::Narrow(const TFilterNode& node, const TRecordBitmap& incoming, TRecordBitmap& result) {
  // Checked before the index slot and the operator: a node of this level is tested whole, with its
  // subtree, on each record read.
  if (node.level == kLevelRecords) return ReadEach(node, incoming, result);
  if (node.index_slot >= 0) {
    result = TFilterIndex::Answer(file_, node, incoming);
    return true;
  }
  if (node.op == kOpNot) {
    TRecordBitmap child;
    if (!Narrow(*node.left, incoming, child)) return false;
    // NOT is taken within the incoming set: from {1, 2, 3} with child {2} it leaves {1, 3}.
    result = incoming;
    result.Subtract(child);
    return true;
  }
  TRecordBitmap left;
  if (!Narrow(*node.left, incoming, left)) return false;
  // The right operand sees only what the left one let through. If 2 and 4 remain of 1 to 5, at
  // most those two records are read for it.
  if (node.op == kOpAnd) return Narrow(*node.right, left, result);
  if (!Narrow(*node.right, incoming, result)) return false;
  // Both OR operands were given the full incoming set, so their union is complete. NextSet returns
  // 0 at the end, which is why 0 can serve as both start and stop.
  for (uint32_t n = left.NextSet(0); n != 0; n = left.NextSet(n)) result.Set(n, true);
  return true;
}

bool TFilterEvaluator::ReadEach(const TFilterNode& node, const TRecordBitmap& incoming,
                                TRecordBitmap& result) {
  result = TRecordBitmap(incoming.Highest());
  for (uint32_t n = incoming.NextSet(0); n != 0; n = incoming.NextSet(n)) {
    // The pin is held for one round of the loop, so only one record is kept pinned here at a time.
    TRecordCache::TPin pin = file_.GetRecord(n, TReadDirection::Forward, 64);
    if (!pin) return false;
    // Liveness is checked first, so the fields of a record that is not live are not evaluated.
    if (TDataFile::IsLive(pin.Data()) && Test(node, pin.Data())) result.Set(n, true);
  }
  return true;
}

}  // namespace kestrel::engine
