/*
 * Translates the parse tree of a filter into one binary block of header, nodes and literals. Each
 * emitting method reserves its node with BeginNode, emits the operands after it, and stores the
 * offsets they return, so a parent precedes its children and the root lies at offset 0 of the node
 * area. Nodes and literals grow in two separate buffers with offsets relative to each, and Block
 * joins them once the tree is done. Bad input throws through Fail at the point where it is found,
 * so a partly built block is not returned.
 */
#include "engine/filter/filter_compiler.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <type_traits>

#include "base/text.h"
#include "engine/errors/database_error.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {
namespace {

// Being noreturn, it may end functions that return a value, as in Resolve and EmitConverted.
[[noreturn]] void Fail(std::string_view message) { throw EDatabaseError(std::string(message)); }

// The block's offsets are 16-bit, so nothing may end beyond this.
constexpr size_t kMaxBlockLength = 0xFFFF;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12. The vector must
// already reach past at + 1, as nothing is grown here.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, static_cast<uint16_t>(value));
  Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// The value's bytes, least significant first.
template <typename T>
std::vector<uint8_t> Bytes(T value) {
  // Integers are widened to 64 bits with their sign and then cut to sizeof(T) bytes, so int16_t -2
  // gives FE FF. A double keeps its bit pattern.
  uint64_t bits = 0;
  if constexpr (std::is_floating_point_v<T>) {
    bits = std::bit_cast<uint64_t>(static_cast<double>(value));
  } else {
    bits = static_cast<uint64_t>(value);
  }
  std::vector<uint8_t> bytes(sizeof(T));
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return bytes;
}

bool IsRelational(TFilterParseOperator op) {
  // Defined by exclusion: an operator added to the enumeration counts as relational until it is
  // named here.
  return op != TFilterParseOperator::kAnd && op != TFilterParseOperator::kOr &&
         op != TFilterParseOperator::kNot;
}

uint32_t OperatorCode(TFilterParseOperator op) {
  switch (op) {
    case TFilterParseOperator::kEqual:
      return kFilterEqual;
    case TFilterParseOperator::kNotEqual:
      return kFilterNotEqual;
    case TFilterParseOperator::kLess:
      return kFilterLess;
    case TFilterParseOperator::kGreater:
      return kFilterGreater;
    case TFilterParseOperator::kLessEqual:
      return kFilterLessEqual;
    case TFilterParseOperator::kGreaterEqual:
      return kFilterGreaterEqual;
    case TFilterParseOperator::kAnd:
      return kFilterAnd;
    case TFilterParseOperator::kOr:
      return kFilterOr;
    case TFilterParseOperator::kNot:
      return kFilterNot;
  }
  return 0;
}

// The operator that keeps the meaning when its operands change places.
TFilterParseOperator TurnedRound(TFilterParseOperator op) {
  // Only the direction changes, the condition is not negated: 5 < Status becomes Status > 5.
  // Equality and inequality are symmetric and come back as they are.
  switch (op) {
    case TFilterParseOperator::kLess:
      return TFilterParseOperator::kGreater;
    case TFilterParseOperator::kGreater:
      return TFilterParseOperator::kLess;
    case TFilterParseOperator::kLessEqual:
      return TFilterParseOperator::kGreaterEqual;
    case TFilterParseOperator::kGreaterEqual:
      return TFilterParseOperator::kLessEqual;
    default:
      return op;
  }
}

bool IsConstant(const TFilterParseNode& node) {
  // Null counts as a constant, so a null written on the left is turned round like any other value.
  return node.kind == TFilterParseNode::TKind::kText || node.kind == TFilterParseNode::TKind::kBoolean ||
         node.kind == TFilterParseNode::TKind::kNull;
}

// The kinds a constant can be converted to; the others cannot be compared.
bool IsComparable(const TFieldDef& field) {
  // These are the types EmitConverted has a case for, and the two lists must stay in step.
  // Comparing two fields converts nothing, so this check is what refuses the other types there.
  switch (field.type) {
    case kTypeString:
    case kTypeDate:
    case kTypeBoolean:
    case kTypeInt16:
    case kTypeInt32:
    case kTypeFloat:
    case kTypeBcd:
    case kTypeTime:
    case kTypeTimestamp:
    case kTypeUInt16:
      return true;
    default:
      return false;
  }
}

int64_t WholeNumber(std::string_view text, const TLiteralFormat& formats, int64_t low, int64_t high) {
  int64_t value = 0;
  // Spelling and range are separate faults: for limits of -32768 to 32767, 40000 parses but is
  // reported as out of range. Both limits are allowed values.
  if (!formats.ParseInteger(text, &value)) Fail(FormatMessage(kMsgNotValidInteger, {text}));
  if (value < low || value > high) Fail(kMsgConstantOutOfRange);
  return value;
}

}  // namespace

std::vector<uint8_t> TFilterCompiler::Compile(const TFilterParseNode& tree, uint8_t options,
                                              const std::vector<TFieldDef>& fields,
                                              const TLiteralFormat& formats) {
  TFilterCompiler compiler(options, fields, formats);
  // The returned offset can be dropped, because the first node emitted is the root and starts at
  // 0.
  compiler.EmitCondition(tree);
  return compiler.Block();
}

uint16_t TFilterCompiler::EmitCondition(const TFilterParseNode& node) {
  if (node.kind == TFilterParseNode::TKind::kField) {
    // A Boolean field standing alone is a condition: it is compiled as the field being equal to
    // true.
    const TFieldDef& field = Resolve(node);
    if (field.type != kTypeBoolean) Fail(FormatMessage(kMsgFilterFieldNotBoolean, {field.name}));
    const uint16_t at = BeginNode(kFilterBinary, kFilterEqual, 2);
    // Operands are set through the node's offset, not a pointer, because emitting a child can
    // reallocate the node buffer.
    SetOperand(at, 0, EmitField(field));
    SetOperand(at, 1, EmitConstant(kTypeBoolean, Bytes<uint16_t>(1)));
    return at;
  }
  // A constant by itself is no condition, at the root or below NOT, AND and OR.
  if (node.kind != TFilterParseNode::TKind::kOperator) Fail(kMsgIncorrectlyFormedFilter);
  if (IsRelational(node.op)) return EmitComparison(node.op, *node.left, *node.right);
  if (node.op == TFilterParseOperator::kNot) {
    const uint16_t at = BeginNode(kFilterUnary, kFilterNot, 1);
    SetOperand(at, 0, EmitCondition(*node.left));
    return at;
  }
  // For two Boolean fields the AND node takes bytes 0 to 11. The left comparison starts at 12, its
  // field at 24 and its constant at 36 with 14 bytes, so the right comparison starts at 50 and the
  // operands are 12 and 50.
  const uint16_t at = BeginNode(kFilterBinary, OperatorCode(node.op), 2);
  SetOperand(at, 0, EmitCondition(*node.left));
  SetOperand(at, 1, EmitCondition(*node.right));
  return at;
}

uint16_t TFilterCompiler::EmitComparison(TFilterParseOperator op, const TFilterParseNode& left,
                                         const TFilterParseNode& right) {
  using TKind = TFilterParseNode::TKind;
  // Accepted are two fields, or a field and a constant in either order. Two constants, or an
  // operator as an operand, are refused as badly formed.
  if (left.kind == TKind::kField && right.kind == TKind::kField) {
    const TFieldDef& first = Resolve(left);
    const TFieldDef& second = Resolve(right);
    for (const TFieldDef* field : {&first, &second}) {
      if (!IsComparable(*field)) Fail(FormatMessage(kMsgFilterFieldCannotBeUsed, {field->name}));
    }
    const uint16_t at = BeginNode(kFilterBinary, OperatorCode(op), 2);
    SetOperand(at, 0, EmitField(first));
    SetOperand(at, 1, EmitField(second));
    return at;
  }
  // Recurses once at most, since the field is on the left after the exchange.
  if (IsConstant(left) && right.kind == TKind::kField) return EmitComparison(TurnedRound(op), right, left);
  if (left.kind != TKind::kField || !IsConstant(right)) Fail(kMsgIncorrectlyFormedFilter);

  const TFieldDef& field = Resolve(left);
  if (right.kind == TKind::kNull) {
    // Null has no order, so only equality and inequality make sense; they become one-operand null
    // tests. This comes before any conversion, so fields of types that EmitConverted refuses can
    // still be tested for null.
    if (op != TFilterParseOperator::kEqual && op != TFilterParseOperator::kNotEqual)
      Fail(kMsgNullOnlyWithEquality);
    const uint16_t at =
        BeginNode(kFilterUnary, op == TFilterParseOperator::kEqual ? kFilterIsNull : kFilterIsNotNull, 1);
    SetOperand(at, 0, EmitField(field));
    return at;
  }
  const bool equality = op == TFilterParseOperator::kEqual || op == TFilterParseOperator::kNotEqual;
  // Only equality and inequality with non-empty text can use the string node. Ordering comparisons
  // take the plain binary node below, whatever the case option says.
  if (field.type == kTypeString && equality && right.kind == TKind::kText && !right.text.empty()) {
    std::string_view text = right.text;
    size_t prefix = 0;
    // "Gr*" becomes the text "Gr" with a prefix length of 2. A lone "*" is compared as that
    // character, and so is a trailing one when partial comparison is switched off.
    if (!(options_ & kFilterNoPartialCompare) && text.size() >= 2 && text.back() == '*') {
      text.remove_suffix(1);
      prefix = text.size();
    }
    text = text.substr(0, kMaxFilterTextChars);
    if ((options_ & kFilterCaseInsensitive) || prefix > 0) {
      const uint16_t at = BeginNode(kFilterStringCompare, OperatorCode(op), 4);
      // The first two operands are plain values, the ignore-case flag and the prefix length (0 for
      // whole text); the last two are node offsets.
      SetOperand(at, 0, (options_ & kFilterCaseInsensitive) ? 1 : 0);
      SetOperand(at, 1, static_cast<uint16_t>(prefix));
      SetOperand(at, 2, EmitField(field));
      SetOperand(at, 3, EmitTextConstant(text));
      return at;
    }
  }
  const uint16_t at = BeginNode(kFilterBinary, OperatorCode(op), 2);
  SetOperand(at, 0, EmitField(field));
  SetOperand(at, 1, EmitConverted(field, right));
  return at;
}

uint16_t TFilterCompiler::EmitField(const TFieldDef& field) {
  const uint16_t at = BeginNode(kFilterField, kFilterFieldOperator, 2);
  SetOperand(at, 0, field.number);
  // The extra byte is the terminating zero, so "Status" takes 7 bytes. Each use of a field adds
  // its name again.
  SetOperand(at, 1, AddLiteral(reinterpret_cast<const uint8_t*>(field.name.c_str()), field.name.size() + 1));
  return at;
}

uint16_t TFilterCompiler::EmitConstant(uint16_t type, const std::vector<uint8_t>& value) {
  const uint16_t at = BeginNode(kFilterConstant, kFilterConstantOperator, 3);
  SetOperand(at, 0, type);
  // The length is that of the stored bytes, which for text includes the terminating zero: "abc" is
  // stored with length 4.
  SetOperand(at, 1, static_cast<uint16_t>(value.size()));
  SetOperand(at, 2, AddLiteral(value.data(), value.size()));
  return at;
}

uint16_t TFilterCompiler::EmitTextConstant(std::string_view text) {
  std::vector<uint8_t> value(text.begin(), text.end());
  value.push_back(0);
  return EmitConstant(kTypeString, value);
}

uint16_t TFilterCompiler::EmitConverted(const TFieldDef& field, const TFilterParseNode& constant) {
  const bool is_boolean = constant.kind == TFilterParseNode::TKind::kBoolean;
  // A Boolean constant is treated as the text 1 or 0, so it can also be compared with a numeric
  // field. Other text is viewed in the parse node without a copy.
  const std::string_view text = is_boolean ? (constant.truth ? "1" : "0") : std::string_view(constant.text);
  switch (field.type) {
    case kTypeString:
      return EmitTextConstant(text.substr(0, kMaxFilterTextChars));
    case kTypeInt16:
      return EmitConstant(kTypeInt16,
                          Bytes(static_cast<int16_t>(WholeNumber(text, formats_, -32768, 32767))));
    case kTypeInt32: {
      int64_t value = 0;
      // Unlike WholeNumber, a value outside 32 bits gets the same message as a misspelled one.
      if (!formats_.ParseInteger(text, &value) || value < std::numeric_limits<int32_t>::min() ||
          value > std::numeric_limits<int32_t>::max()) {
        Fail(FormatMessage(kMsgNotValidInteger, {text}));
      }
      return EmitConstant(kTypeInt32, Bytes(static_cast<int32_t>(value)));
    }
    case kTypeUInt16:
      return EmitConstant(kTypeUInt16, Bytes(static_cast<uint16_t>(WholeNumber(text, formats_, 0, 65535))));
    case kTypeBoolean: {
      bool truth = constant.truth;
      int64_t number = 0;
      // Text is tried as a Boolean word first and as an integer second, where anything but zero is
      // true: -3 gives true. A Boolean constant keeps its own value.
      if (!is_boolean && !TLiteralFormat::ParseBoolean(text, &truth)) {
        if (!formats_.ParseInteger(text, &number)) Fail(FormatMessage(kMsgNotValidBoolean, {text}));
        truth = number != 0;
      }
      // Booleans are written as two bytes, the same form EmitCondition uses for a field standing
      // alone.
      return EmitConstant(kTypeBoolean, Bytes<uint16_t>(truth ? 1 : 0));
    }
    case kTypeFloat: {
      double value = 0;
      if (!formats_.ParseFloat(text, &value)) Fail(FormatMessage(kMsgNotValidFloat, {text}));
      return EmitConstant(kTypeFloat, Bytes(value));
    }
    case kTypeBcd: {
      int64_t unscaled = 0;
      int64_t stored = 0;
      double number = 0;
      if (!formats_.ParseBcd(text, field.scale, &unscaled)) {
        // A number that needs more digits than the field holds is a range fault, not a spelling one.
        if (formats_.ParseFloat(text, &number)) Fail(kMsgConstantOutOfRange);
        Fail(FormatMessage(kMsgNotValidBcd, {text}));
      }
      // Parsing can succeed and encoding still fail; that too is a range fault. The encoded value
      // goes into the block as 8 bytes.
      if (!EncodeBcd(unscaled, field.scale, &stored)) Fail(kMsgConstantOutOfRange);
      return EmitConstant(kTypeBcd, Bytes(stored));
    }
    case kTypeDate: {
      int32_t day = 0;
      if (!formats_.ParseDate(text, &day)) Fail(FormatMessage(kMsgNotValidDate, {text}));
      return EmitConstant(kTypeDate, Bytes(day));
    }
    case kTypeTime: {
      uint32_t milliseconds = 0;
      if (!formats_.ParseTime(text, &milliseconds)) Fail(FormatMessage(kMsgNotValidTime, {text}));
      return EmitConstant(kTypeTime, Bytes(milliseconds));
    }
    case kTypeTimestamp: {
      int32_t day = 0;
      uint32_t milliseconds = 0;
      if (!formats_.ParseTimestamp(text, &day, &milliseconds))
        Fail(FormatMessage(kMsgNotValidDateTime, {text}));
      // Day and time become one count of milliseconds: day 2 at 1500 ms gives 172801500. The
      // product is taken in floating point, as day 25 would already exceed a signed 32-bit
      // integer.
      return EmitConstant(kTypeTimestamp, Bytes(static_cast<double>(day) * kMillisecondsPerDay +
                                                static_cast<double>(milliseconds)));
    }
    default:
      // Reached by field types without a conversion, such as blobs.
      Fail(FormatMessage(kMsgFilterFieldCannotBeUsed, {field.name}));
  }
}

uint16_t TFilterCompiler::BeginNode(uint32_t node_class, uint32_t op, size_t operands) {
  const size_t at = nodes_.size();
  // A node is 8 bytes of class and operator plus 2 per operand. Both areas count towards the
  // limit, and the check precedes the growth, so the offset returned fits in 16 bits.
  if (kFilterNodeAreaOffset + at + 8 + 2 * operands + literals_.size() > kMaxBlockLength)
    Fail(kMsgFilterTooComplex);
  nodes_.resize(at + 8 + 2 * operands);
  Put32(nodes_, at, node_class);
  Put32(nodes_, at + 4, op);
  return static_cast<uint16_t>(at);
}

void TFilterCompiler::SetOperand(uint16_t node, size_t index, uint16_t value) {
  // Operand 1 of the node at 12 lies at 12 + 8 + 2 = 22. The index must be below the operand count
  // given to BeginNode, otherwise the write leaves the node.
  Put16(nodes_, node + 8 + 2 * index, value);
}

uint16_t TFilterCompiler::AddLiteral(const uint8_t* bytes, size_t size) {
  // The offset counts from the start of the literal area, so it stays valid while more nodes are
  // added.
  const size_t at = literals_.size();
  if (kFilterNodeAreaOffset + nodes_.size() + at + size > kMaxBlockLength) Fail(kMsgFilterTooComplex);
  literals_.insert(literals_.end(), bytes, bytes + size);
  return static_cast<uint16_t>(at);
}

const TFieldDef& TFilterCompiler::Resolve(const TFilterParseNode& field) const {
  for (const TFieldDef& def : fields_) {
    // The first definition whose name matches without regard to case decides; if it is computed,
    // the search fails there. The reference returned points into fields_.
    if (!base::EqualsIgnoringCase(def.name, field.text)) continue;
    if (def.computed) Fail(FormatMessage(kMsgFilterFieldCannotBeUsed, {def.name}));
    return def;
  }
  Fail(FormatMessage(kMsgFieldNotFound, {field.text}));
}

std::vector<uint8_t> TFilterCompiler::Block() const {
  // Sized once: header, then the nodes, then the literals they point into.
  std::vector<uint8_t> block(kFilterNodeAreaOffset + nodes_.size() + literals_.size());
  // The copy returns the position just after the last node, which is where the literals begin.
  const auto literals_at = std::copy(nodes_.begin(), nodes_.end(), block.begin() + kFilterNodeAreaOffset);
  std::copy(literals_.begin(), literals_.end(), literals_at);
  Put16(block, 0, 0);
  // The total length, the start of the nodes and the start of the literals let a reader turn
  // relative offsets into positions. A lone Boolean field "Done" has 38 bytes of nodes and 7 of
  // literals, so the length is the node area's offset plus 45. The limits kept by BeginNode and
  // AddLiteral make these casts exact.
  Put16(block, 2, static_cast<uint16_t>(block.size()));
  Put16(block, 4, 0xFFFF);
  Put16(block, 6, kFilterNodeAreaOffset);
  Put16(block, 8, static_cast<uint16_t>(kFilterNodeAreaOffset + nodes_.size()));
  return block;
}

std::vector<uint8_t> CompileFilter(std::string_view text, uint8_t options,
                                   const std::vector<TFieldDef>& fields, const TLiteralFormat& formats) {
  // The parsed tree is a temporary that lives until this statement ends; the block has its own
  // copies of the names and values.
  return TFilterCompiler::Compile(*TFilterParser::Parse(text), options, fields, formats);
}

}  // namespace kestrel::engine
