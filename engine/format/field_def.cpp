/*
 * Converts field definitions between TFieldDef and their 768-byte disk form, and works out where
 * each field lies in a record. The block functions handle a whole table: they step through it in
 * strides of kFieldDefSize, call the single-definition functions, and scramble or unscramble the
 * complete block around that. Decoding fills temporaries first, so a failure leaves the caller's
 * output unchanged. ComputeRecordLayout takes its lengths from StoredLengthFor and overwrites the
 * stored length, stored scale and offset that the encoder writes out.
 */
#include "engine/format/field_def.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/coding.h"
#include "engine/format/scrambler.h"

namespace kestrel::engine {

namespace {

// Writes no padding after the text; EncodeFieldDef has zeroed the definition beforehand. `room`
// must not exceed 255, the most a length byte can hold.
void PutShortString(uint8_t* p, size_t room, const std::string& text) {
  const size_t length = std::min(text.size(), room);
  p[0] = static_cast<uint8_t>(length);
  std::memcpy(p + 1, text.data(), length);
}

bool GetShortString(const uint8_t* p, size_t room, std::string* text) {
  // A length equal to `room` is still valid, so for the 255-character expression no length byte
  // can fail this test.
  if (p[0] > room) return false;
  text->assign(reinterpret_cast<const char*>(p + 1), p[0]);
  return true;
}

}  // namespace

int StoredLengthFor(uint8_t type, uint8_t size) {
  switch (type) {
    case kTypeString:
      // One byte more than the declared size: a string of 10 takes 11. The result has to fit the
      // one-byte stored_length, which limits the declared size to 254.
      return size + 1;
    case kTypeDate:
    case kTypeBlob:
    case kTypeInt32:
    case kTypeTime:
    case kTypeUInt32:
      return 4;
    case kTypeBoolean:
    case kTypeInt16:
    case kTypeUInt16:
      return 2;
    case kTypeFloat:
    case kTypeBcd:
    case kTypeTimestamp:
      return 8;
    case kTypeExtended:
      return 10;
    case kTypeBytes:
    case kTypeVarBytes:
    case kTypeCursor:
    case kTypeInt64:
    case kTypeAdt:
    case kTypeArray:
    case kTypeReference:
    case kTypeNestedTable:
      return size;
    default:
      return -1;
  }
}

void EncodeFieldDef(const TFieldDef& def, uint8_t* bytes) {
  std::memset(bytes, 0, kFieldDefSize);
  base::PutLE16(bytes + kFieldDefNumber, def.number);
  PutShortString(bytes + kFieldDefName, kFieldNameChars, def.name);
  PutShortString(bytes + kFieldDefDescription, kFieldDescriptionChars, def.description);
  bytes[kFieldDefType] = def.type;
  bytes[kFieldDefSubtype] = def.subtype;
  bytes[kFieldDefSizeByte] = def.size;
  bytes[kFieldDefScale] = def.scale;
  bytes[kFieldDefStoredLength] = def.stored_length;
  bytes[kFieldDefStoredScale] = def.stored_scale;
  base::PutLE16(bytes + kFieldDefOffset, def.offset);
  bytes[kFieldDefRequired] = def.required ? 1 : 0;
  bytes[kFieldDefReserved] = def.reserved;
  PutShortString(bytes + kFieldDefMinimum, kFieldLiteralChars, def.minimum);
  PutShortString(bytes + kFieldDefMaximum, kFieldLiteralChars, def.maximum);
  PutShortString(bytes + kFieldDefDefault, kFieldLiteralChars, def.default_value);
  bytes[kFieldDefComputed] = def.computed ? 1 : 0;
  PutShortString(bytes + kFieldDefExpression, kFieldExpressionChars, def.expression);
}

bool DecodeFieldDef(const uint8_t* bytes, TFieldDef* def) {
  TFieldDef d;
  d.number = base::GetLE16(bytes + kFieldDefNumber);
  d.type = bytes[kFieldDefType];
  d.subtype = bytes[kFieldDefSubtype];
  d.size = bytes[kFieldDefSizeByte];
  d.scale = bytes[kFieldDefScale];
  d.stored_length = bytes[kFieldDefStoredLength];
  d.stored_scale = bytes[kFieldDefStoredScale];
  d.offset = base::GetLE16(bytes + kFieldDefOffset);
  // Any nonzero byte reads as true, and encoding writes it back as 1.
  d.required = bytes[kFieldDefRequired] != 0;
  d.reserved = bytes[kFieldDefReserved];
  d.computed = bytes[kFieldDefComputed] != 0;
  if (!GetShortString(bytes + kFieldDefName, kFieldNameChars, &d.name) ||
      !GetShortString(bytes + kFieldDefDescription, kFieldDescriptionChars, &d.description) ||
      !GetShortString(bytes + kFieldDefMinimum, kFieldLiteralChars, &d.minimum) ||
      !GetShortString(bytes + kFieldDefMaximum, kFieldLiteralChars, &d.maximum) ||
      !GetShortString(bytes + kFieldDefDefault, kFieldLiteralChars, &d.default_value) ||
      !GetShortString(bytes + kFieldDefExpression, kFieldExpressionChars, &d.expression)) {
    return false;
  }
  *def = std::move(d);
  return true;
}

std::vector<uint8_t> EncodeFieldDefs(const std::vector<TFieldDef>& defs, bool encrypted) {
  std::vector<uint8_t> block(defs.size() * kFieldDefSize);
  for (size_t i = 0; i < defs.size(); ++i) EncodeFieldDef(defs[i], block.data() + i * kFieldDefSize);
  if (encrypted) Scramble(block.data(), block.size(), kDataSeeds);
  return block;
}

bool DecodeFieldDefs(const uint8_t* block, size_t count, bool encrypted, std::vector<TFieldDef>* defs) {
  std::vector<uint8_t> plain(block, block + count * kFieldDefSize);
  if (encrypted) Scramble(plain.data(), plain.size(), kDataSeeds);
  std::vector<TFieldDef> result(count);
  for (size_t i = 0; i < count; ++i) {
    if (!DecodeFieldDef(plain.data() + i * kFieldDefSize, &result[i])) return false;
  }
  *defs = std::move(result);
  return true;
}

uint32_t ComputeRecordLayout(std::vector<TFieldDef>& defs) {
  // Wider than the 16-bit offsets, so a total over 65535 comes back whole and the caller can
  // compare it with kMaxRecordLength.
  uint32_t running = kRecordHeaderSize;
  for (TFieldDef& def : defs) {
    const int stored = StoredLengthFor(def.type, def.size);
    // For an unknown type code the cast below would turn -1 into a stored length of 255.
    assert(stored >= 0);
    def.stored_length = static_cast<uint8_t>(stored);
    def.stored_scale = def.scale;
    // Tested first, so a computed auto-increment field gets offset 0, not 5.
    if (def.computed) {
      def.offset = 0;
    } else if (def.IsAutoIncrement()) {
      def.offset = kAutoIncrementOffset;
    } else {
      // Offsets past 65535 only occur in layouts the caller refuses (9477).
      def.offset = static_cast<uint16_t>(running);
      // The extra byte is the null indicator: a string of 10 at offset 9 moves the next field to 9
      // + 11 + 1 = 21, and an Int32 there ends the record at 21 + 4 + 1 = 26.
      running += def.stored_length + 1;
    }
  }
  return running;
}

}  // namespace kestrel::engine
