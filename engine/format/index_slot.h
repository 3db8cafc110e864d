// TIndexSlot: one index of the index file as the engine works with it,
// decoded from (and encoded into) its 120-byte slot of the header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrel::engine {

inline constexpr size_t kIndexPageSize = 4096;
inline constexpr int kIndexSlotCount = 33;
inline constexpr int kPrimarySlot = 0;
inline constexpr int kMaxSecondaryIndexes = 30;
inline constexpr int kSysDeletedSlot = 31;
inline constexpr size_t kMaxKeyFields = 16;
inline constexpr uint16_t kMaxKeyLength = 1036;
inline constexpr uint16_t kSysDeletedKeyLength = 5;
inline constexpr const char* kSysDeletedName = "Sys Deleted";

// Leaf compression of an index.
enum TCompression : uint8_t {
  kCompressNone = 0,
  kCompressLeading = 1,   // leading bytes shared with the previous key are left out
  kCompressTrailing = 2,  // trailing zero bytes are left out
  kCompressBoth = 3,
};

struct TIndexSlot {
  std::string name;  // empty for the primary index
  uint16_t key_length = 0;
  bool descending = false;
  bool case_insensitive = false;
  bool unique = false;
  uint8_t compression = kCompressNone;
  uint8_t field_count = 0;
  std::array<uint8_t, kMaxKeyFields> field_descending{};
  std::array<uint16_t, kMaxKeyFields> field_numbers{};  // 1-based field numbers
  uint32_t root = 0;                                    // offset of the root page; 0 = the index holds no key
  uint32_t free_head = 0;                               // head of this index's free-page list; 0 = none

  bool operator==(const TIndexSlot&) const = default;
};

// Whether keys of the index in `slot_number` end in the 4-byte record id
// (secondary indexes that are not unique).
constexpr bool HasRecordIdSuffix(int slot_number, const TIndexSlot& slot) {
  return slot_number >= 1 && slot_number <= kMaxSecondaryIndexes && !slot.unique;
}

}  // namespace kestrel::engine
