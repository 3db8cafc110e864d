// The compiled filter block, written by the compiler (filter_compiler.h) and
// read by the evaluation tree (filter_tree.h). Integers are little-endian:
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

namespace kestrel::engine {

inline constexpr uint16_t kFilterNodeAreaOffset = 10;

enum TFilterBlockClass : uint32_t {
  kFilterUnary = 1,
  kFilterBinary = 2,
  kFilterStringCompare = 3,
  kFilterField = 4,
  kFilterConstant = 5,
};

enum TFilterOperatorCode : uint32_t {
  kFilterIsNull = 1,
  kFilterIsNotNull = 2,
  kFilterEqual = 3,
  kFilterNotEqual = 4,
  kFilterGreater = 5,
  kFilterLess = 6,
  kFilterGreaterEqual = 7,
  kFilterLessEqual = 8,
  kFilterNot = 9,
  kFilterAnd = 10,
  kFilterOr = 11,
  kFilterFieldOperator = 13,
  kFilterConstantOperator = 14,
};

}  // namespace kestrel::engine
