#include "engine/types/definition_builder.h"

#include <string_view>

#include "base/text.h"
#include "engine/errors/database_error.h"

namespace kestrel::engine {

namespace {

TFieldDef BaseDef(uint16_t number, const std::string& name, TFieldType type, int size, bool required) {
  const TEngineTypePair engine = EngineTypeOf(type);
  TFieldDef def;
  def.number = number;
  def.name = name;
  def.type = engine.type;
  def.subtype = engine.subtype;
  // The lists have checked the size, so it fits its byte.
  if (HasDeclaredSize(type)) def.size = static_cast<uint8_t>(size);
  if (type == kFieldBcd) def.scale = static_cast<uint8_t>(size);
  def.required = required;
  return def;
}

TIndexSlot BuildSlot(bool first, const std::string& name, const std::string& field_list, uint8_t options,
                     uint8_t compression, const std::vector<TFieldDef>& fields) {
  TIndexSlot slot;
  slot.name = name;
  slot.descending = (options & kIndexDescending) != 0;
  slot.case_insensitive = (options & kIndexCaseInsensitive) != 0;
  slot.unique = first || (options & (kIndexUnique | kIndexPrimary)) != 0;
  slot.compression = compression;
  slot.field_descending.fill(slot.descending ? 1 : 0);
  std::string_view rest = field_list;
  while (!rest.empty() && slot.field_count < kMaxKeyFields) {
    const size_t separator = rest.find(';');
    const std::string_view key_name = base::TrimBlanks(rest.substr(0, separator));
    rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    if (key_name.empty()) continue;
    const TFieldDef* found = nullptr;
    for (const TFieldDef& def : fields) {
      if (base::EqualsIgnoringCase(def.name, key_name)) {
        found = &def;
        break;
      }
    }
    if (found == nullptr) throw EDatabaseError(FormatMessage(kMsgFieldNotFound, {key_name}));
    slot.field_numbers[slot.field_count++] = found->number;
  }
  return slot;
}

}  // namespace

std::vector<TFieldDef> BuildFieldDefs(const TFieldDefs& list) {
  std::vector<TFieldDef> defs;
  for (const TFieldDefItem& item : list) {
    defs.push_back(
        BaseDef(static_cast<uint16_t>(defs.size() + 1), item.name, item.kind, item.size, item.required));
  }
  return defs;
}

std::vector<TFieldDef> BuildFieldDefs(const TRestructureFieldDefs& list) {
  std::vector<TFieldDef> defs;
  for (const TRestructureFieldDef& item : list) {
    TFieldDef def = BaseDef(item.field_number, item.name, item.type, item.size, item.required);
    def.default_value = item.default_value;
    def.minimum = item.minimum;
    def.maximum = item.maximum;
    def.description = item.description;
    defs.push_back(std::move(def));
  }
  return defs;
}

std::vector<TIndexSlot> BuildIndexSlots(const TIndexDefs& list, const std::vector<TFieldDef>& fields) {
  std::vector<TIndexSlot> slots;
  for (const TIndexDefItem& item : list) {
    slots.push_back(BuildSlot(slots.empty(), item.name, item.fields, item.options, kCompressNone, fields));
  }
  return slots;
}

std::vector<TIndexSlot> BuildIndexSlots(const TRestructureIndexDefs& list,
                                        const std::vector<TFieldDef>& fields) {
  std::vector<TIndexSlot> slots;
  for (const TRestructureIndexDef& item : list) {
    slots.push_back(BuildSlot(slots.empty(), item.name, item.fields, item.options, item.compression, fields));
  }
  return slots;
}

}  // namespace kestrel::engine
