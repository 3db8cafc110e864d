/*
 * Turns the index-file header and its slots into bytes and back. Encoding clears the target first
 * and then writes the fields at their fixed offsets, so bytes without a field are zero. Decoding
 * fills a local copy, checks the ranges and assigns the copy as its last step, so refused bytes
 * leave the caller's object as it was. The header functions pass each slot to the slot functions,
 * and one bad slot refuses the whole header.
 */
#include "engine/format/index_header.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"

namespace kestrel::engine {

void EncodeIndexSlot(const TIndexSlot& slot, uint8_t* bytes) {
  std::memset(bytes, 0, kIndexSlotSize);
  // A longer name would run past its 30 bytes into the key length at offset 31.
  const size_t name_length = std::min(slot.name.size(), kIndexNameChars);
  bytes[kSlotName] = static_cast<uint8_t>(name_length);
  std::memcpy(bytes + kSlotName + 1, slot.name.data(), name_length);
  base::PutLE16(bytes + kSlotKeyLength, slot.key_length);
  bytes[kSlotDescending] = slot.descending ? 1 : 0;
  bytes[kSlotCaseInsensitive] = slot.case_insensitive ? 1 : 0;
  bytes[kSlotUnique] = slot.unique ? 1 : 0;
  bytes[kSlotCompression] = slot.compression;
  bytes[kSlotFieldCount] = slot.field_count;
  // All 16 entries are written, not just the first field_count, so that a decoded slot compares
  // equal to the one encoded.
  for (size_t i = 0; i < kMaxKeyFields; ++i) {
    bytes[kSlotFieldDescending + i] = slot.field_descending[i];
    base::PutLE16(bytes + kSlotFieldNumbers + 2 * i, slot.field_numbers[i]);
  }
  base::PutLE32(bytes + kSlotRoot, slot.root);
  base::PutLE32(bytes + kSlotFreeHead, slot.free_head);
}

bool DecodeIndexSlot(const uint8_t* bytes, TIndexSlot* slot) {
  const uint8_t name_length = bytes[kSlotName];
  // Checked before the copy: a length byte of up to 255 would otherwise read past the 120-byte
  // slot.
  if (name_length > kIndexNameChars) return false;
  TIndexSlot decoded;
  decoded.name.assign(reinterpret_cast<const char*>(bytes + kSlotName + 1), name_length);
  decoded.key_length = base::GetLE16(bytes + kSlotKeyLength);
  decoded.descending = bytes[kSlotDescending] != 0;
  decoded.case_insensitive = bytes[kSlotCaseInsensitive] != 0;
  decoded.unique = bytes[kSlotUnique] != 0;
  decoded.compression = bytes[kSlotCompression];
  decoded.field_count = bytes[kSlotFieldCount];
  // A larger field_count would send loops over the key fields past the 16 array entries.
  if (decoded.key_length > kMaxKeyLength || decoded.field_count > kMaxKeyFields ||
      decoded.compression > kCompressBoth) {
    return false;
  }
  for (size_t i = 0; i < kMaxKeyFields; ++i) {
    decoded.field_descending[i] = bytes[kSlotFieldDescending + i];
    decoded.field_numbers[i] = base::GetLE16(bytes + kSlotFieldNumbers + 2 * i);
  }
  decoded.root = base::GetLE32(bytes + kSlotRoot);
  decoded.free_head = base::GetLE32(bytes + kSlotFreeHead);
  *slot = std::move(decoded);
  return true;
}

TIndexHeader TIndexHeader::New() {
  TIndexHeader header;
  TIndexSlot& deleted = header.slots[kSysDeletedSlot];
  deleted.name = kSysDeletedName;
  deleted.key_length = kSysDeletedKeyLength;
  return header;
}

void TIndexHeader::Encode(uint8_t* bytes, bool changed) const {
  std::memset(bytes, 0, kIndexHeaderSize);
  base::PutLE32(bytes + kIndexHeaderCounter, change_counter);
  bytes[kIndexHeaderVersion] = version;
  base::PutLE32(bytes + kIndexHeaderEndOffset, end_offset);
  bytes[kIndexHeaderSecondaryCount] = secondary_count;
  // Slots above the secondary count are written too, since they may hold the free lists of removed
  // indexes. Slot i starts at 14 + i * 120, so slot 31 is at 3734 and slot 32 ends at 3974, where
  // the record count begins.
  for (int i = 0; i < kIndexSlotCount; ++i) {
    EncodeIndexSlot(slots[i], bytes + kIndexHeaderSlots + i * kIndexSlotSize);
  }
  base::PutLE32(bytes + kIndexHeaderRecordCount, record_count);
  bytes[kIndexHeaderNoPrimary] = no_primary ? 1 : 0;
  bytes[kIndexHeaderChangedFlag] = changed ? 1 : 0;
}

bool TIndexHeader::Decode(const uint8_t* bytes) {
  TIndexHeader decoded;
  decoded.change_counter = base::GetLE32(bytes + kIndexHeaderCounter);
  decoded.version = bytes[kIndexHeaderVersion];
  decoded.end_offset = base::GetLE32(bytes + kIndexHeaderEndOffset);
  decoded.secondary_count = bytes[kIndexHeaderSecondaryCount];
  if (decoded.secondary_count > kMaxSecondaryIndexes) return false;
  // Both tests are needed: 0 is a multiple of 4096 but would put a new page over the header, and
  // 28673 is large enough but lies inside a page.
  if (decoded.end_offset < kIndexHeaderSize || decoded.end_offset % kIndexPageSize != 0) return false;
  for (int i = 0; i < kIndexSlotCount; ++i) {
    if (!DecodeIndexSlot(bytes + kIndexHeaderSlots + i * kIndexSlotSize, &decoded.slots[i])) return false;
  }
  decoded.record_count = base::GetLE32(bytes + kIndexHeaderRecordCount);
  decoded.no_primary = bytes[kIndexHeaderNoPrimary] != 0;
  *this = std::move(decoded);
  return true;
}

}  // namespace kestrel::engine
