// TKeyBuilder: the key of one index, built from a record buffer.
//
// A key is one part per key field, in the slot's order, then for a secondary
// index that is not unique the 4-byte record id. Each part is an indicator
// byte (1 value, 0 null, so nulls sort first) and the value encoded so that
// unsigned byte order is value order; a null field encodes the zero bytes it
// holds (a null int32 is 00 80 00 00 00):
//
//   KIND (engine type)              VALUE BYTES IN THE KEY
//   string (1)                      the characters, then zeros to the end of the part;
//                                   upper-cased a-z when the index is case-insensitive
//   date (2), int32 (6), time (10)  4 bytes big-endian, top bit inverted
//   int16 (5)                       2 bytes big-endian, top bit inverted
//   boolean (4), uint16 (12)        2 bytes big-endian
//   float (7), timestamp (11)       8 bytes big-endian; top bit set for a value >= 0,
//                                   all bytes inverted for a negative one
//   BCD (8)                         8 bytes big-endian, top bit inverted
//   the other kinds (9, 13..23)     the stored bytes unchanged
//   blob (3)                        never in a key
//
// An auto-increment field (offset 5, no indicator of its own) is never null:
// its part is 01 and the unique id encoded like an int32. The record-id
// suffix is the unique id of record bytes 5..8, encoded like an int32.
//
// Language id 0: a field marked descending in an index that is not itself
// descending has its part inverted (a string part but for its last byte,
// which is always 0). Any other language id: string parts hold the text
// through the locale's mapping (upper case of the Windows-1252 letters when
// case-insensitive) and nothing is inverted; TLocaleKeyComparator orders
// those keys part by part.
//
// Build, PrefixLength and FillAfter allocate nothing; a builder is made once
// per index and reused for every key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/field_def.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

inline constexpr uint16_t kRecordIdSuffixLength = 4;
inline constexpr uint16_t kRecordUniqueIdOffset = 5;
inline constexpr uint16_t kRecordStateOffset = 0;

enum class TKeyPartKind : uint8_t {
  kString,
  kSigned32,
  kSigned16,
  kUnsigned16,
  kDouble,
  kBcd,
  kRaw,
  kAutoIncrement,
};

struct TKeyPart {
  TKeyPartKind kind = TKeyPartKind::kRaw;
  uint16_t record_offset = 0;  // the indicator's offset (5 = the unique id for auto-increment)
  uint16_t key_offset = 0;     // the indicator's offset in the key
  uint8_t value_length = 0;    // the field's stored length; the part is 1 byte longer
  bool descending = false;     // the field's own flag in the slot
};

// Where each part of an index's key comes from and how it is ordered.
struct TKeyLayout {
  std::array<TKeyPart, kMaxKeyFields> parts{};
  uint8_t part_count = 0;
  uint16_t key_length = 0;
  bool record_id_suffix = false;
  bool descending = false;  // the whole index
  bool case_insensitive = false;
  bool locale = false;  // language id other than 0
};

struct TKeyLayoutResult {
  int code = 0;       // 0 = laid out
  std::string field;  // the key field concerned, as its number
};

// Lays out the key of `slot` (slot number `slot_number`) over `fields`,
// whose key fields are found by their field number. Fails, in this order:
//   9487  more than 16 key fields
//   10023 a key field number that names no field
//   12292 a blob or computed field among the key fields
//   8961  a field whose stored length does not fit its type
//   10026 a key length above 1036
// A key length of 0 (no fields) is laid out; the caller decides whether that
// is an index at all.
TKeyLayoutResult MakeKeyLayout(const TIndexSlot& slot, int slot_number, const std::vector<TFieldDef>& fields,
                               bool locale, TKeyLayout* layout);

class TKeyBuilder {
 public:
  TKeyBuilder() = default;
  // `collation`: the table's 256 byte values in locale order (only used for
  // the fill bytes of string parts when the layout is a locale one).
  TKeyBuilder(const TKeyLayout& layout, const std::array<uint8_t, 256>& collation);

  const TKeyLayout& Layout() const { return layout_; }
  uint16_t KeyLength() const { return layout_.key_length; }

  // Writes KeyLength() bytes for `record` (a record buffer of the table, or
  // a search record filled with the values searched for).
  void Build(const uint8_t* record, uint8_t* key) const;

  // The significant bytes of a search over the first `fields` key fields,
  // and when `partial_length` > 0 the first `partial_length` characters of
  // the next one (a string field; cut to its room).
  size_t PrefixLength(size_t fields, size_t partial_length) const;
  // Fills the key from `prefix_length` on so that it is the smallest
  // (`high` false) or largest key of the index with that prefix: 00 or FF
  // by the direction of each byte's part, and for string characters of a
  // locale layout the collation's lowest or highest byte.
  void FillAfter(uint8_t* key, size_t prefix_length, bool high) const;

  // The 5-byte "Sys Deleted" key: state byte, then the unique id like an int32.
  static void BuildSysDeletedKey(const uint8_t* record, uint8_t* key);

 private:
  uint8_t FillByte(const TKeyPart* part, bool in_string_value, bool high) const;

  TKeyLayout layout_;
  uint8_t lowest_char_ = 0;
  uint8_t highest_char_ = 0xFF;
};

}  // namespace kestrel::engine
