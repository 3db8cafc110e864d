/*
 * Reduces the definitions in an index file to plain entries and picks one of them by its field
 * names. IndexChoiceList builds the entries, and both choosers search them through Lookup, which
 * leaves the comparison of names to ListMatches. No state is kept between calls: the result
 * depends on the arguments, and the order of the list decides between equally good matches.
 */
#include "engine/cursor/index_choice.h"

#include <cstddef>

namespace kestrel::engine {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether `list` begins with `prefix` ignoring letter case, and when `whole`
// whether it is exactly `prefix`, else whether ";" follows the prefix.
bool ListMatches(const std::string& list, const std::string& prefix, bool whole) {
  if (list.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(list[i]) != Upper(prefix[i])) return false;
  }
  if (whole) return list.size() == prefix.size();
  // The ";" keeps matches to whole names: "Parent" fits "Parent;Sequence", whose character 6 is
  // ";", but "Par" does not.
  return list.size() > prefix.size() && list[prefix.size()] == ';';
}

const TIndexChoiceEntry* Lookup(const std::vector<TIndexChoiceEntry>& list, const std::string& fields,
                                bool only_case_insensitive) {
  // Exact matches are tried over the whole list first, so "Parent" in slot 4 wins over
  // "Parent;Sequence" in slot 1. The pointer returned is into `list`.
  for (bool whole : {true, false}) {
    for (const TIndexChoiceEntry& entry : list) {
      if (entry.descending || (only_case_insensitive && !entry.case_insensitive)) continue;
      if (ListMatches(entry.fields, fields, whole)) return &entry;
    }
  }
  return nullptr;
}

TIndexChoice Found(const TIndexChoiceEntry& entry) { return {true, entry.slot, entry.name, ""}; }

}  // namespace

std::vector<TIndexChoiceEntry> IndexChoiceList(const TIndexFile& index,
                                               const std::vector<TFieldDef>& fields) {
  std::vector<TIndexChoiceEntry> list;
  for (int slot = index.NoPrimary() ? 1 : kPrimarySlot; slot <= index.SecondaryCount(); ++slot) {
    const TIndexSlot& def = index.Slot(slot);
    TIndexChoiceEntry entry{slot, def.name, "", def.descending, def.case_insensitive};
    for (size_t i = 0; i < def.field_count; ++i) {
      const uint16_t number = def.field_numbers[i];
      if (i > 0) entry.fields += ';';
      // Field numbers count from 1. One outside the table's fields adds no name, but its separator
      // stays.
      if (number >= 1 && number <= fields.size()) entry.fields += fields[number - 1].name;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

TIndexChoice ChooseIndexForFields(const std::vector<TIndexChoiceEntry>& list,
                                  const std::string& field_names) {
  if (field_names.empty()) return {true, kPrimarySlot, "", ""};
  if (const TIndexChoiceEntry* entry = Lookup(list, field_names, false)) return Found(*entry);
  return {false, 0, "", "No index for fields '" + field_names + "'"};
}

TIndexChoice ChooseLocateIndex(const std::vector<TIndexChoiceEntry>& list, const TIndexChoiceEntry* current,
                               const std::string& field_names, bool case_insensitive) {
  if (current != nullptr && current->case_insensitive == case_insensitive &&
      (ListMatches(current->fields, field_names, true) || ListMatches(current->fields, field_names, false))) {
    return Found(*current);
  }
  const TIndexChoiceEntry* entry = Lookup(list, field_names, case_insensitive);
  // Without `case_insensitive`, Lookup may return a case-insensitive entry; it is refused here and
  // no later entry is tried.
  if (entry != nullptr && entry->case_insensitive == case_insensitive) return Found(*entry);
  return {};
}

}  // namespace kestrel::engine
