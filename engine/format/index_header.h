// TIndexHeader: the 4096-byte header at the start of an index file, and the
// 120-byte slot codec of the index definitions it holds.
//
// All integers little-endian; a short string[n] is a length byte followed by
// n character bytes, the rest zero. Pages follow the header at 4096, 8192, ...;
// a page is named by its byte offset and 0 means no page.
//
//   OFFSET   SIZE     MEANING
//        0      4     change counter: +1 at every header write; other users
//                     compare it to notice that the table changed
//        4      4     reserved, 0
//        8      1     format version, always 3
//        9      4     end offset: where the next new page goes; 4096 in a new
//                     file, +4096 per new page, a multiple of 4096
//       13      1     number of secondary indexes, 0..30
//       14 33*120     slots 0..32: 0 primary, 1..30 secondary in order of
//                     creation, 31 "Sys Deleted", 32 unused (0)
//     3974      4     live records: +1 per insert, -1 per delete, 0 after emptying
//     3978      1     no-primary flag: 1 = the table has no primary index
//     3979      1     written as the writer's header-changed flag; ignored on reading
//     3980    116     reserved, 0
//
// Slot (120 bytes):
//
//   OFFSET   SIZE     MEANING
//        0     31     name, short string[30]; empty for the primary index
//       31      2     key length, 1..1036; 0 = the slot holds no index
//       33      1     descending: 1 = the whole index runs backwards
//       34      1     case-insensitive: 1 = string parts are upper-cased
//       35      1     unique: 1 = no two records have equal keys
//       36      1     leaf compression (TCompression), 0..3
//       37      1     number of key fields, 0..16
//       38     16     per-field descending flags
//       54     32     16 field numbers (uint16, 1-based; unused 0)
//       86      4     root page offset; 0 = the index holds no key
//       90      4     head of the index's free-page list; 0 = empty
//       94     26     reserved, 0
//
// When the table is encrypted the whole header is scrambled as one run with
// kDataSeeds (TIndexFile does that), so its first 4 bytes unscramble alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/format/index_slot.h"

namespace kestrel::engine {

inline constexpr size_t kIndexHeaderSize = 4096;
inline constexpr size_t kIndexHeaderCounter = 0;
inline constexpr size_t kIndexHeaderReserved = 4;
inline constexpr size_t kIndexHeaderVersion = 8;
inline constexpr size_t kIndexHeaderEndOffset = 9;
inline constexpr size_t kIndexHeaderSecondaryCount = 13;
inline constexpr size_t kIndexHeaderSlots = 14;
inline constexpr size_t kIndexHeaderRecordCount = 3974;
inline constexpr size_t kIndexHeaderNoPrimary = 3978;
inline constexpr size_t kIndexHeaderChangedFlag = 3979;
inline constexpr size_t kIndexHeaderReservedTail = 3980;
inline constexpr uint8_t kIndexFormatVersion = 3;

inline constexpr size_t kIndexSlotSize = 120;
inline constexpr size_t kSlotName = 0;
inline constexpr size_t kSlotKeyLength = 31;
inline constexpr size_t kSlotDescending = 33;
inline constexpr size_t kSlotCaseInsensitive = 34;
inline constexpr size_t kSlotUnique = 35;
inline constexpr size_t kSlotCompression = 36;
inline constexpr size_t kSlotFieldCount = 37;
inline constexpr size_t kSlotFieldDescending = 38;
inline constexpr size_t kSlotFieldNumbers = 54;
inline constexpr size_t kSlotRoot = 86;
inline constexpr size_t kSlotFreeHead = 90;
inline constexpr size_t kSlotReserved = 94;
inline constexpr size_t kIndexNameChars = 30;

// A new page is refused once the end offset is above this.
inline constexpr uint32_t kMaxIndexEndOffset = 2000000000;

static_assert(kIndexHeaderSlots + kIndexSlotCount * kIndexSlotSize == kIndexHeaderRecordCount);
static_assert(kIndexHeaderReservedTail + 116 == kIndexHeaderSize);
static_assert(kIndexHeaderSize == kIndexPageSize, "the first page follows the header");
static_assert(kSlotName + 1 + kIndexNameChars == kSlotKeyLength);
static_assert(kSlotFieldDescending + kMaxKeyFields == kSlotFieldNumbers);
static_assert(kSlotFieldNumbers + 2 * kMaxKeyFields == kSlotRoot);
static_assert(kSlotReserved + 26 == kIndexSlotSize);

// Encodes one slot into kIndexSlotSize bytes; a name longer than 30 is cut.
void EncodeIndexSlot(const TIndexSlot& slot, uint8_t* bytes);
// Decodes one slot; false when it is no slot this engine writes (name length
// above 30, key length above 1036, more than 16 fields, compression above 3).
bool DecodeIndexSlot(const uint8_t* bytes, TIndexSlot* slot);

struct TIndexHeader {
  uint32_t change_counter = 0;
  uint8_t version = kIndexFormatVersion;
  uint32_t end_offset = kIndexHeaderSize;
  uint8_t secondary_count = 0;
  std::array<TIndexSlot, kIndexSlotCount> slots{};
  uint32_t record_count = 0;
  bool no_primary = false;

  // The header of a new index file: version 3, end offset 4096, slot 31
  // "Sys Deleted" with key length 5, everything else 0.
  static TIndexHeader New();

  // kIndexHeaderSize bytes, unscrambled; `changed` goes to byte 3979.
  void Encode(uint8_t* bytes, bool changed) const;
  // False when the bytes are no header this engine writes: a slot that does
  // not decode, more than 30 secondary indexes, an end offset that is not a
  // multiple of 4096 at or above 4096. The version is taken as stored (the
  // caller refuses another one with 12035); byte 3979 is ignored.
  bool Decode(const uint8_t* bytes);

  bool operator==(const TIndexHeader&) const = default;
};

}  // namespace kestrel::engine
