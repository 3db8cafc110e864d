/*
 * Works out how the key fields of an index lie in its keys and builds the keys from records.
 * MakeKeyLayout checks a slot against the table's fields and gives the layout that a TKeyBuilder
 * is constructed with. Build then writes, for each part, a flag byte and the value, with numbers
 * encoded so that comparing bytes from left to right gives their order. For searches on part of a
 * key, PrefixLength tells how many bytes are given and FillAfter sets the rest to the lowest or
 * highest value. Both rely on the part offsets and lengths that Build uses.
 */
#include "engine/format/key_builder.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "base/coding.h"
#include "engine/errors/error_codes.h"

namespace kestrel::engine {

namespace {

TKeyPartKind KindOf(const TFieldDef& def) {
  // Comes before the switch because the key of such a field is taken from the record's unique id,
  // whatever its type.
  if (def.IsAutoIncrement()) return TKeyPartKind::kAutoIncrement;
  switch (def.type) {
    case kTypeString:
      return TKeyPartKind::kString;
    case kTypeDate:
    case kTypeInt32:
    case kTypeTime:
      return TKeyPartKind::kSigned32;
    case kTypeInt16:
      return TKeyPartKind::kSigned16;
    case kTypeBoolean:
    case kTypeUInt16:
      return TKeyPartKind::kUnsigned16;
    case kTypeFloat:
    case kTypeTimestamp:
      return TKeyPartKind::kDouble;
    case kTypeBcd:
      return TKeyPartKind::kBcd;
    default:
      return TKeyPartKind::kRaw;
  }
}

// Searches by field number, not by position. The pointer goes into the caller's vector; null means
// that no field has the number.
const TFieldDef* FindField(const std::vector<TFieldDef>& fields, uint16_t number) {
  for (const TFieldDef& def : fields) {
    if (def.number == number) return &def;
  }
  return nullptr;
}

// Plain tables upper-case a-z only; a locale maps every Windows-1252 letter.
uint8_t UpperPlain(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

uint8_t UpperLocale(uint8_t c) {
  // 0xF7 is the division sign and has no upper case.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 0x9A:  // s caron
    case 0x9C:  // oe
    case 0x9E:  // z caron
      return static_cast<uint8_t>(c - 0x10);
    // Subtracting 32 here would give 0xDF, the sharp s; the capital is at 0x9F.
    case 0xFF:  // y diaeresis
      return 0x9F;
    default:
      return c;
  }
}

// Signed 32-bit values (and the record id) sort as unsigned once the sign bit is inverted.
void PutSigned32(uint8_t* key, uint32_t value) { base::PutBE32(key, value ^ 0x80000000u); }

}  // namespace

TKeyLayoutResult MakeKeyLayout(const TIndexSlot& slot, int slot_number, const std::vector<TFieldDef>& fields,
                               bool locale, TKeyLayout* layout) {
  TKeyLayoutResult result;
  // Must precede the loop, which indexes arrays of 16 entries.
  if (slot.field_count > kMaxKeyFields) {
    result.code = kErrIndexLimits;
    return result;
  }
  TKeyLayout made;
  made.descending = slot.descending;
  made.case_insensitive = slot.case_insensitive;
  made.locale = locale;
  made.record_id_suffix = HasRecordIdSuffix(slot_number, slot);
  uint32_t key_offset = 0;
  for (size_t i = 0; i < slot.field_count; ++i) {
    const TFieldDef* def = FindField(fields, slot.field_numbers[i]);
    // Set before the checks so that a refusal names the field; cleared after the loop, because a
    // key that is too long concerns no single field.
    result.field = std::to_string(slot.field_numbers[i]);
    if (def == nullptr) {
      result.code = kErrIndexField;
      return result;
    }
    if (def->IsBlob() || def->computed) {
      result.code = kErrIndexFieldType;
      return result;
    }
    // Build reads stored_length bytes from the record, so a length that does not fit the type is
    // refused here.
    if (StoredLengthFor(def->type, def->size) != def->stored_length) {
      result.code = kErrHeaderCorrupt;
      return result;
    }
    TKeyPart& part = made.parts[i];
    part.kind = KindOf(*def);
    part.record_offset = def->IsAutoIncrement() ? kRecordUniqueIdOffset : def->offset;
    part.key_offset = static_cast<uint16_t>(key_offset);  // at most 16 * 256
    part.value_length = def->stored_length;
    part.descending = slot.field_descending[i] != 0;
    key_offset += 1u + def->stored_length;
  }
  result.field.clear();
  // Without fields no record id is added, so the key length stays 0 and callers can tell that
  // there is no key.
  if (made.record_id_suffix && slot.field_count > 0) key_offset += kRecordIdSuffixLength;
  if (key_offset > kMaxKeyLength) {
    result.code = kErrKeySize;
    return result;
  }
  made.part_count = slot.field_count;
  made.key_length = static_cast<uint16_t>(key_offset);
  *layout = made;
  return result;
}

TKeyBuilder::TKeyBuilder(const TKeyLayout& layout, const std::array<uint8_t, 256>& collation)
    : layout_(layout) {
  // Without a locale the two bounds are not needed, as FillByte then uses 0x00 and 0xFF.
  if (layout_.locale) {
    lowest_char_ = collation[0];
    highest_char_ = collation[255];
  }
}

void TKeyBuilder::Build(const uint8_t* record, uint8_t* key) const {
  // Descending fields are inverted only in an ascending index without locale. In the other cases
  // their bytes stay as they are, and FillByte makes up for it by swapping low and high.
  const bool invert_descending_fields = !layout_.descending && !layout_.locale;
  for (size_t i = 0; i < layout_.part_count; ++i) {
    const TKeyPart& part = layout_.parts[i];
    uint8_t* out = key + part.key_offset;
    const uint8_t* in = record + part.record_offset + 1;
    // Any non-zero flag becomes 1, so within a part that is not inverted, fields with flag 0 sort
    // first.
    out[0] = record[part.record_offset] != 0 ? 1 : 0;
    switch (part.kind) {
      case TKeyPartKind::kString: {
        // The text ends at the first 0. What the record holds after it is replaced by zeros below,
        // so that equal texts give equal keys.
        const uint8_t* end = std::find(in, in + part.value_length, 0);
        const size_t length = static_cast<size_t>(end - in);
        if (!layout_.case_insensitive) {
          std::memcpy(out + 1, in, length);
        } else if (layout_.locale) {
          std::transform(in, end, out + 1, UpperLocale);
        } else {
          std::transform(in, end, out + 1, UpperPlain);
        }
        std::memset(out + 1 + length, 0, part.value_length - length);
        break;
      }
      case TKeyPartKind::kAutoIncrement:
        // The part's record offset points at the unique id, which has no flag byte in front. Its
        // low byte would otherwise act as the flag, and an id of 256 would get 0.
        out[0] = 1;
        PutSigned32(out + 1, base::GetLE32(record + kRecordUniqueIdOffset));
        break;
      case TKeyPartKind::kSigned32:
        // -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000, so -1 sorts first.
        PutSigned32(out + 1, base::GetLE32(in));
        break;
      case TKeyPartKind::kSigned16:
        base::PutBE16(out + 1, base::GetLE16(in) ^ 0x8000u);
        break;
      case TKeyPartKind::kUnsigned16:
        base::PutBE16(out + 1, base::GetLE16(in));
        break;
      case TKeyPartKind::kDouble: {
        // Values from 0 up get the top bit set; the others have all bits inverted, so that a
        // larger magnitude sorts lower. The leading bytes become 3F FF for -2.0, 40 0F for -1.0,
        // 80 00 for 0.0 and BF F0 for 1.0.
        uint64_t bits = base::GetLE64(in);
        // By value, so that -0.0 encodes like 0.0.
        bits = std::bit_cast<double>(bits) >= 0 ? bits | (uint64_t{1} << 63) : ~bits;
        base::PutBE64(out + 1, bits);
        break;
      }
      case TKeyPartKind::kBcd:
        base::PutBE64(out + 1, base::GetLE64(in) ^ (uint64_t{1} << 63));
        break;
      case TKeyPartKind::kRaw:
        std::memcpy(out + 1, in, part.value_length);
        break;
    }
    if (invert_descending_fields && part.descending) {
      // A string part keeps its last byte: it is always 0 and ends the text.
      const size_t inverted = 1u + part.value_length - (part.kind == TKeyPartKind::kString ? 1 : 0);
      // The flag byte is inverted too. With 3 stored bytes, the text "A" goes from 01 41 00 00 to
      // FE BE FF 00.
      for (size_t b = 0; b < inverted; ++b) out[b] = static_cast<uint8_t>(~out[b]);
    }
  }
  // The record id tells apart records with equal fields. It is not inverted with the parts before
  // it.
  if (layout_.record_id_suffix && layout_.part_count > 0) {
    PutSigned32(key + layout_.key_length - kRecordIdSuffixLength,
                base::GetLE32(record + kRecordUniqueIdOffset));
  }
}

// The length covers whole fields plus, if partial_length is above 0, the flag and that many bytes
// of the next. One 4-byte field and 3 characters of a string give 5 + 1 + 3 = 9.
size_t TKeyBuilder::PrefixLength(size_t fields, size_t partial_length) const {
  assert(fields <= layout_.part_count);
  size_t length = 0;
  for (size_t i = 0; i < fields; ++i) length += 1u + layout_.parts[i].value_length;
  if (partial_length > 0 && fields < layout_.part_count) {
    const TKeyPart& next = layout_.parts[fields];
    // The last byte of a string's room always holds 0, never a character.
    const size_t room = next.kind == TKeyPartKind::kString ? next.value_length - 1u : next.value_length;
    length += 1u + std::min(partial_length, room);
  }
  return length;
}

uint8_t TKeyBuilder::FillByte(const TKeyPart* part, bool in_string_value, bool high) const {
  // Covers the cases where key bytes were not inverted although the order runs backwards; parts
  // that Build inverted need no swap.
  const bool reversed = layout_.descending || (layout_.locale && part != nullptr && part->descending);
  const bool want_high = high != reversed;
  // Under a locale the byte values do not give the order, so the ends of the collation are used.
  if (in_string_value && layout_.locale) return want_high ? highest_char_ : lowest_char_;
  return want_high ? 0xFF : 0x00;
}

void TKeyBuilder::FillAfter(uint8_t* key, size_t prefix_length, bool high) const {
  for (size_t i = 0; i < layout_.part_count; ++i) {
    const TKeyPart& part = layout_.parts[i];
    const size_t begin = part.key_offset;
    const size_t end = begin + 1u + part.value_length;
    // Example: a 4-byte part takes bytes 0 to 4 and a string part starts at 5. With a prefix of 9
    // the first is skipped, the string keeps its flag and first 3 characters, and filling starts
    // at byte 9.
    if (end <= prefix_length) continue;
    if (begin >= prefix_length) key[begin] = FillByte(&part, false, high);
    const uint8_t value_fill = FillByte(&part, part.kind == TKeyPartKind::kString, high);
    std::memset(key + std::max(begin + 1, prefix_length), value_fill,
                end - std::max(begin + 1, prefix_length));
  }
  if (layout_.record_id_suffix && layout_.part_count > 0) {
    const size_t begin = layout_.key_length - kRecordIdSuffixLength;
    const size_t from = std::max(begin, prefix_length);
    // A prefix that covers the whole key leaves nothing to fill, and a longer one would make the
    // unsigned length wrap.
    if (from < layout_.key_length)
      std::memset(key + from, FillByte(nullptr, false, high), layout_.key_length - from);
  }
}

// Writes 5 bytes, the length New() gives the "Sys Deleted" slot: records are grouped by their
// state byte, taken unchanged, and ordered by unique id within it.
void TKeyBuilder::BuildSysDeletedKey(const uint8_t* record, uint8_t* key) {
  key[0] = record[kRecordStateOffset];
  PutSigned32(key + 1, base::GetLE32(record + kRecordUniqueIdOffset));
}

}  // namespace kestrel::engine
