/*
 * Judges the index definitions of a header in two passes and builds a header from known
 * definitions. The first pass of IndexHeaderProblems needs only the header and the fields: it
 * recomputes key lengths, looks for shared names and checks the slot of deleted records. The
 * second runs only when expected definitions are given; it turns them into a header with
 * BuildIndexHeader and compares the two slot by slot. Slots the first pass found damaged are left
 * out of that comparison, so one fault is not reported twice.
 */
#include "engine/check/index_header_review.h"

#include <algorithm>

#include "base/text.h"
#include "engine/format/index_definition.h"

namespace kestrel::engine {

namespace {

bool InUse(const TIndexHeader& header, int slot) {
  return slot == kPrimarySlot ? !header.no_primary : slot >= 1 && slot <= header.secondary_count;
}

std::string SlotLabel(int slot, const std::string& name) {
  if (slot == kPrimarySlot) return "the primary index";
  return "index " + std::to_string(slot) + (name.empty() ? " (no name)" : " \"" + name + "\"");
}

// Key length the definition's fields give, 0 when it fails creation's checks.
uint16_t GivenKeyLength(const TIndexHeader& header, int slot, const TIndexSlot& def,
                        const std::vector<TFieldDef>& fields) {
  const TDefinitionResult result = slot == kPrimarySlot
                                       ? CheckPrimaryDefinition(header, def, fields, false)
                                       : CheckSecondaryDefinition(header, slot, def, fields, false);
  return result.code == 0 ? result.key_length : 0;
}

}  // namespace

std::vector<std::string> IndexHeaderProblems(const TIndexHeader& header, const std::vector<TFieldDef>& fields,
                                             const std::vector<TIndexSlot>& expected) {
  std::vector<std::string> problems;
  std::vector<bool> damaged(kIndexSlotCount, false);
  for (int slot = kPrimarySlot; slot <= header.secondary_count; ++slot) {
    if (!InUse(header, slot)) continue;
    const TIndexSlot& def = header.slots[slot];
    const uint16_t given = GivenKeyLength(header, slot, def, fields);
    // The stored length is tested for 0 on its own, because GivenKeyLength also answers 0 for an
    // invalid definition and the two would then look equal. A stored 12 where the fields give 16
    // is reported with both numbers.
    if (def.key_length == 0 || given != def.key_length) {
      damaged[slot] = true;
      problems.push_back(SlotLabel(slot, def.name) + ": key length " + std::to_string(def.key_length) +
                         (given == 0 ? ", and its definition is not valid"
                                     : ", its fields give " + std::to_string(given)));
      continue;
    }
    // Looks only at lower secondary slots, so a shared name is reported once, at the higher slot:
    // if slots 1 and 3 match, slot 3 is the damaged one. The primary index's name takes no part.
    for (int other = 1; other < slot; ++other) {
      if (base::EqualsIgnoringCase(header.slots[other].name, def.name)) {
        damaged[slot] = true;
        problems.push_back(SlotLabel(slot, def.name) + ": the name of index " + std::to_string(other) + " too");
        break;
      }
    }
  }
  const TIndexSlot& deleted = header.slots[kSysDeletedSlot];
  if (!header.no_primary && (deleted.name != kSysDeletedName || deleted.key_length != kSysDeletedKeyLength ||
                             deleted.field_count != 0)) {
    problems.push_back("slot 31: not \"" + std::string(kSysDeletedName) + "\" with key length " +
                       std::to_string(kSysDeletedKeyLength) + " (name \"" + deleted.name + "\", key length " +
                       std::to_string(deleted.key_length) + ")");
  }
  if (expected.empty()) return problems;

  TIndexHeader known;
  if (!BuildIndexHeader(fields, expected, 0, &known)) {
    problems.push_back("the known index definitions do not fit the fields");
    return problems;
  }
  if (known.no_primary != header.no_primary) {
    problems.push_back(known.no_primary ? "a primary index the table does not have"
                                        : "no primary index, the table has one");
  }
  if (known.secondary_count != header.secondary_count) {
    problems.push_back(std::to_string(header.secondary_count) + " secondary indexes, the table has " +
                       std::to_string(known.secondary_count));
  }
  const int common = std::min(known.secondary_count, header.secondary_count);
  for (int slot = kPrimarySlot; slot <= common; ++slot) {
    // Definitions are matched by slot number, so the right indexes in another order are still
    // reported. Slots beyond the smaller count are not visited; the differing counts were reported
    // above.
    if (!InUse(known, slot) || !InUse(header, slot) || damaged[slot]) continue;
    const TIndexSlot& want = known.slots[slot];
    const TIndexSlot& have = header.slots[slot];
    if (!base::EqualsIgnoringCase(want.name, have.name) || !SameKeyLayout(want, have)) {
      problems.push_back(SlotLabel(slot, have.name) + ": not the definition the table has" +
                         (base::EqualsIgnoringCase(want.name, have.name) ? "" : " (\"" + want.name + "\")"));
    }
  }
  return problems;
}

// Fills a local header and moves it to the caller at the end, so a false result leaves *header as
// it was. Each definition is checked against the header built so far, which already holds the ones
// before it; their order in `expected` therefore decides their slots.
bool BuildIndexHeader(const std::vector<TFieldDef>& fields, const std::vector<TIndexSlot>& expected,
                      uint32_t counter, TIndexHeader* header) {
  TIndexHeader built = TIndexHeader::New();
  built.change_counter = counter;
  for (size_t i = 0; i < expected.size(); ++i) {
    TIndexSlot def = expected[i];
    // The new header has no pages, so page offsets carried over from the caller's definition would
    // point at nothing.
    def.root = 0;
    def.free_head = 0;
    const int slot = i == 0 ? kPrimarySlot : built.secondary_count + 1;
    if (slot > kMaxSecondaryIndexes) return false;
    const TDefinitionResult result = slot == kPrimarySlot
                                         ? CheckPrimaryDefinition(built, def, fields, true)
                                         : CheckSecondaryDefinition(built, slot, def, fields, true);
    if (result.code != 0) return false;
    StoreDefinition(built, slot, def, result.key_length);
  }
  *header = std::move(built);
  return true;
}

}  // namespace kestrel::engine
