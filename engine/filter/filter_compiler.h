// TFilterCompiler: a filter's parse tree, checked against the table's field
// definitions, turned into the flat block the engine evaluates. Constants get
// the type of the field they are compared with, so a text that does not fit
// the field fails here, when the filter is assigned.
//
// The compiled block (integers little-endian):
//
//   OFFSET SIZE MEANING
//        0    2 0
//        2    2 total length of the block
//        4    2 0xFFFF
//        6    2 offset of the node area, always 10
//        8    2 offset of the literal area: 10 + length of the node area
//       10    … node area: the nodes, root first, each child after its parent
//        …    … literal area: field names (zero-terminated) and constant values
//
// A node is its class (4 bytes), its operator (4 bytes) and 2-byte operands.
// A child operand is the child's offset in the node area, a literal operand
// an offset in the literal area.
//
//   CLASS            OPERATORS                          OPERANDS
//   1 unary          1 is null, 2 is not null, 9 NOT    child
//   2 binary         3 =, 4 <>, 5 >, 6 <, 7 >=, 8 <=,   left child, right child
//                    10 AND, 11 OR
//   3 string compare 3 =, 4 <>                          case-insensitive (0/1), prefix length
//                                                       (0 = whole text), field child, constant child
//   4 field          13                                 field number, name literal
//   5 constant       14                                 value type, value size, value literal
//
// Constant value types and sizes: 1 text (zero-terminated, at most 255
// characters; the size counts the zero), 2 date (4, day number), 4 boolean
// (2, 0 or 1), 5 16-bit integer (2), 6 32-bit integer (4), 7 floating point
// (8), 8 BCD (8, the stored form), 10 time (4, milliseconds after midnight),
// 11 timestamp (8, milliseconds as a double), 12 unsigned 16-bit integer (2).
// A comparison always has the field on the left.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filter/filter_format.h"
#include "engine/filter/filter_parser.h"
#include "engine/format/field_def.h"
#include "engine/format/literal_format.h"

namespace kestrel::engine {

inline constexpr std::string_view kMsgFilterFieldCannotBeUsed =
    "Field '%s' cannot be used in a filter expression";
inline constexpr std::string_view kMsgFilterFieldNotBoolean = "Field '%s' is not of type Boolean";
inline constexpr std::string_view kMsgIncorrectlyFormedFilter = "Incorrectly formed filter expression";
inline constexpr std::string_view kMsgNullOnlyWithEquality = "NULL only allowed with '=' and '<>'";
inline constexpr std::string_view kMsgConstantOutOfRange = "Constant out of range";
inline constexpr std::string_view kMsgNotValidInteger = "'%s' is not a valid integer value";
inline constexpr std::string_view kMsgNotValidFloat = "'%s' is not a valid floating point value";
inline constexpr std::string_view kMsgNotValidBcd = "'%s' is not a valid BCD value";
inline constexpr std::string_view kMsgNotValidBoolean = "'%s' is not a valid boolean value";
inline constexpr std::string_view kMsgNotValidDate = "'%s' is not a valid date";
inline constexpr std::string_view kMsgNotValidTime = "'%s' is not a valid time";
inline constexpr std::string_view kMsgNotValidDateTime = "'%s' is not a valid date and time";

// FilterOptions bits.
inline constexpr uint8_t kFilterCaseInsensitive = 1;
inline constexpr uint8_t kFilterNoPartialCompare = 2;

inline constexpr uint16_t kFilterNodeAreaOffset = 10;
inline constexpr size_t kMaxFilterTextChars = 255;

class TFilterCompiler {
 public:
  // The compiled block of `tree`; raises EDatabaseError.
  static std::vector<uint8_t> Compile(const TFilterParseNode& tree, uint8_t options,
                                      const std::vector<TFieldDef>& fields, const TLiteralFormat& formats);

 private:
  TFilterCompiler(uint8_t options, const std::vector<TFieldDef>& fields, const TLiteralFormat& formats)
      : options_(options), fields_(fields), formats_(formats) {}

  // Each Emit appends one node (and its children) and returns its offset.
  uint16_t EmitCondition(const TFilterParseNode& node);
  uint16_t EmitComparison(TFilterParseOperator op, const TFilterParseNode& left,
                          const TFilterParseNode& right);
  uint16_t EmitField(const TFieldDef& field);
  uint16_t EmitConstant(uint16_t type, const std::vector<uint8_t>& value);
  uint16_t EmitTextConstant(std::string_view text);
  uint16_t EmitConverted(const TFieldDef& field, const TFilterParseNode& constant);
  uint16_t BeginNode(uint32_t node_class, uint32_t op, size_t operands);
  void SetOperand(uint16_t node, size_t index, uint16_t value);
  uint16_t AddLiteral(const uint8_t* bytes, size_t size);
  const TFieldDef& Resolve(const TFilterParseNode& field) const;
  std::vector<uint8_t> Block() const;

  uint8_t options_;
  const std::vector<TFieldDef>& fields_;
  const TLiteralFormat& formats_;
  std::vector<uint8_t> nodes_;
  std::vector<uint8_t> literals_;
};

// Parses and compiles `text`; raises EDatabaseError with the parse or compile message.
std::vector<uint8_t> CompileFilter(std::string_view text, uint8_t options,
                                   const std::vector<TFieldDef>& fields, const TLiteralFormat& formats);

}  // namespace kestrel::engine
