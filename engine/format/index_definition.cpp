#include "engine/format/index_definition.h"

#include <algorithm>
#include <cassert>

#include "base/text.h"
#include "engine/errors/error_codes.h"
#include "engine/format/key_builder.h"

namespace kestrel::engine {

namespace {

bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 129 && c <= 254);
}

TDefinitionResult CheckKeyFields(int slot_number, const TIndexSlot& def, const std::vector<TFieldDef>& fields,
                                 TDefinitionResult result) {
  TKeyLayout layout;
  const TKeyLayoutResult laid_out = MakeKeyLayout(def, slot_number, fields, false, &layout);
  result.code = laid_out.code;
  result.field = laid_out.field;
  result.key_length = layout.key_length;
  if (result.code == 0 && slot_number != kPrimarySlot && layout.key_length == 0) result.code = kErrKeySize;
  return result;
}

}  // namespace

std::string IndexDisplayName(int slot_number, const std::string& name) {
  return slot_number == kPrimarySlot ? "Primary" : name;
}

TDefinitionResult CheckPrimaryDefinition(const TIndexHeader& header, const TIndexSlot& def,
                                         const std::vector<TFieldDef>& fields, bool adding) {
  TDefinitionResult result;
  result.index = IndexDisplayName(kPrimarySlot, def.name);
  if (adding && header.slots[kPrimarySlot].key_length != 0) {
    result.code = kErrPrimaryExists;
    return result;
  }
  return CheckKeyFields(kPrimarySlot, def, fields, result);
}

TDefinitionResult CheckSecondaryDefinition(const TIndexHeader& header, int slot_number, const TIndexSlot& def,
                                           const std::vector<TFieldDef>& fields, bool adding) {
  TDefinitionResult result;
  result.index = def.name;
  auto fail = [&result](int code) {
    result.code = code;
    return result;
  };
  if (def.name.empty()) return fail(kErrIndexNameMissing);
  if (def.name.size() > kIndexNameChars || !IsNameStart(static_cast<unsigned char>(def.name[0]))) {
    return fail(kErrIndexName);
  }
  for (int i = 1; i <= header.secondary_count; ++i) {
    if (i != slot_number && base::EqualsIgnoringCase(header.slots[i].name, def.name))
      return fail(kErrIndexExists);
  }
  if (adding && header.secondary_count >= kMaxSecondaryIndexes) return fail(kErrIndexLimits);
  return CheckKeyFields(slot_number, def, fields, result);
}

bool SameKeyLayout(const TIndexSlot& a, const TIndexSlot& b) {
  if (a.key_length != b.key_length || a.descending != b.descending ||
      a.case_insensitive != b.case_insensitive || a.unique != b.unique || a.compression != b.compression ||
      a.field_count != b.field_count) {
    return false;
  }
  const size_t n = std::min<size_t>(a.field_count, kMaxKeyFields);
  return std::equal(a.field_numbers.begin(), a.field_numbers.begin() + n, b.field_numbers.begin()) &&
         std::equal(a.field_descending.begin(), a.field_descending.begin() + n, b.field_descending.begin());
}

void StoreDefinition(TIndexHeader& header, int slot_number, const TIndexSlot& def, uint16_t key_length) {
  TIndexSlot& slot = header.slots[slot_number];
  TIndexSlot stored = def;
  stored.key_length = key_length;
  stored.root = slot.root;
  stored.free_head = slot.free_head;
  // Unused field positions stay 0 on disk.
  for (size_t i = def.field_count; i < kMaxKeyFields; ++i) {
    stored.field_numbers[i] = 0;
    stored.field_descending[i] = 0;
  }
  if (slot_number == kPrimarySlot) {
    stored.name.clear();
    header.no_primary = key_length == 0;
    if (header.no_primary) {
      RemovePrimarySlot(header);
      return;
    }
  } else if (slot_number > header.secondary_count) {
    assert(slot_number == header.secondary_count + 1);
    header.secondary_count = static_cast<uint8_t>(slot_number);
  }
  slot = stored;
}

void RemoveSecondarySlot(TIndexHeader& header, int slot_number) {
  assert(slot_number >= 1 && slot_number <= header.secondary_count);
  const int last = header.secondary_count;
  TIndexSlot removed;
  removed.free_head = header.slots[slot_number].free_head;
  for (int i = slot_number; i < last; ++i) header.slots[i] = header.slots[i + 1];
  header.slots[last] = removed;
  header.secondary_count = static_cast<uint8_t>(last - 1);
}

void RemovePrimarySlot(TIndexHeader& header) {
  TIndexSlot emptied;
  emptied.free_head = header.slots[kPrimarySlot].free_head;
  header.slots[kPrimarySlot] = emptied;
  header.no_primary = true;
}

}  // namespace kestrel::engine
