// TFilterCompiler: a filter's parse tree, checked against the table's field
// definitions, turned into the flat block the engine evaluates. Constants get
// the type of the field they are compared with, so a text that does not fit
// the field fails here, when the filter is assigned.
//
// The block's bytes are laid out in filter_format.h.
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

// FilterOptions bits.
inline constexpr uint8_t kFilterCaseInsensitive = 1;
inline constexpr uint8_t kFilterNoPartialCompare = 2;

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
