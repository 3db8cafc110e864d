/*
 * Validates the field definitions of a table and brings them into normal form. CheckFieldDefs
 * works on a copy: it trims names, clears sizes and scales that do not apply, lets
 * ComputeRecordLayout fill in the layout, and hands the copy back only when the checks have
 * passed. The first failure ends the work with an error code and, when a single field is at fault,
 * that field's name.
 */
#include "engine/format/field_def_check.h"

#include <cctype>
#include <set>

#include "base/text.h"
#include "engine/errors/error_codes.h"
#include "engine/format/field_value.h"

namespace kestrel::engine {

namespace {

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 129 && c <= 254);
}

std::string UpperAscii(std::string text) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool HasDeclaredSize(uint8_t type) {
  return type == kTypeString || type == kTypeBytes || type == kTypeVarBytes;
}

}  // namespace

TFieldCheckResult CheckFieldDefs(std::vector<TFieldDef>& defs, uint32_t blob_block_size,
                                 const TLiteralFormat& formats) {
  TFieldCheckResult result;
  auto fail = [&result](int code, const std::string& field) {
    result.code = code;
    result.field = field;
    return result;
  };
  if (defs.empty() || defs.size() > kMaxFieldCount) return fail(kErrFieldLimits, "");
  if (blob_block_size != 0 && (blob_block_size < kMinBlobBlockSize || blob_block_size > kMaxBlobBlockSize)) {
    return fail(kErrBlobFields, "");
  }

  std::vector<TFieldDef> checked = defs;
  std::set<std::string> names;
  std::set<uint16_t> numbers;
  uint16_t blob_fields = 0;
  for (TFieldDef& def : checked) {
    def.name = std::string(base::TrimBlanks(def.name));
    // The insert comes last, so only names that passed the other tests enter the set; the
    // upper-case key makes `Name` and `NAME` duplicates.
    if (def.name.empty() || def.name.size() > kFieldNameChars ||
        !IsNameStart(static_cast<unsigned char>(def.name[0])) || !names.insert(UpperAscii(def.name)).second) {
      return fail(kErrFieldName, def.name);
    }
    // Number 0 is exempt from the duplicate test, so several fields may carry it.
    if (def.number != 0 && !numbers.insert(def.number).second) return fail(kErrFieldDefinition, def.name);
    if (StoredLengthFor(def.type, def.size) < 0) return fail(kErrFieldDefinition, def.name);
    if (HasDeclaredSize(def.type) && (def.size < 1 || def.size > kMaxDeclaredSize)) {
      return fail(kErrFieldDefinition, def.name);
    }
    if (def.type == kTypeBcd && def.scale > 9) return fail(kErrFieldDefinition, def.name);
    if (def.type != kTypeBcd) def.scale = 0;
    if (!HasDeclaredSize(def.type)) def.size = 0;
    // Size and scale are already normalised when the literals are tested, but stored length and
    // offset are not yet computed.
    for (const std::string* literal : {&def.default_value, &def.minimum, &def.maximum}) {
      if (!literal->empty() && !formats.IsValidLiteral(def, *literal))
        return fail(kErrValidityCheck, def.name);
    }
    if (def.IsBlob()) ++blob_fields;
  }
  if (blob_fields > kMaxBlobFieldCount) return fail(kErrBlobFields, "");
  // Has to follow the loop, which refuses the unknown type codes that ComputeRecordLayout cannot
  // handle.
  const uint32_t record_length = ComputeRecordLayout(checked);
  if (record_length > kMaxRecordLength) return fail(kErrRecordTooLong, "");

  defs = std::move(checked);
  result.record_length = record_length;
  result.blob_field_count = blob_fields;
  return result;
}

}  // namespace kestrel::engine
