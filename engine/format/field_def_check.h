// The checks that create and restructure run on new field definitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/blob_block.h"
#include "engine/format/field_def.h"
#include "engine/format/literal_format.h"

namespace kestrel::engine {

inline constexpr size_t kMaxFieldCount = 1024;
inline constexpr size_t kMaxBlobFieldCount = 32;
inline constexpr uint8_t kMaxDeclaredSize = 250;

struct TFieldCheckResult {
  int code = 0;       // 0 = the definitions are acceptable
  std::string field;  // the field concerned, for the error context
  uint32_t record_length = 0;
  uint16_t blob_field_count = 0;
};

// Checks `defs` in this order and reports the first failure:
//   9492  no fields or more than 1024
//   9498  a blob block size below 64 (0 stands for 512)
//   10038 a name that is, trimmed, empty, longer than 30 characters, not
//         starting with a letter (A-Z, a-z, bytes 129..254) or a duplicate
//         without regard to case
//   10000 a duplicate non-zero field number, an unknown type (0 among them),
//         a string, bytes or variable-bytes size outside 1..250, a BCD scale
//         above 9 (the encoding has one scale digit)
//   10006 a default, minimum or maximum that is no literal of the type
//   9498  more than 32 blob fields
//   9477  a record length above 65535
// On success the names are trimmed, scale is cleared but for BCD and size
// but for string, bytes and variable bytes, and the layout (stored lengths,
// offsets) is filled in. On failure `defs` is unchanged.
TFieldCheckResult CheckFieldDefs(std::vector<TFieldDef>& defs, uint32_t blob_block_size,
                                 const TLiteralFormat& formats);

}  // namespace kestrel::engine
