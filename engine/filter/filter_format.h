// The node classes and operator codes of a compiled filter block, shared by
// the compiler that writes blocks and the evaluation tree that reads them.
#pragma once

#include <cstdint>

namespace kestrel::engine {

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
