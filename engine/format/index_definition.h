// Index definitions in the slots of an index-file header: the checks that
// creation and restructure run on a new definition, and how a definition is
// stored into or taken out of the slots.
//
// Invariants of the slots kept here:
//   1. Slots 1..secondary count hold the secondary indexes in order of
//      creation; the slots above hold no definition, only the free-page
//      lists of removed indexes (a later index in that position reuses them).
//   2. A slot's free-page list stays with its slot position when a
//      definition is stored into it; pages are never shared between slots.
//   3. Slot 0 holds no key length exactly when the no-primary flag is set
//      (a table is created with a primary definition, which may be empty).
// These functions only change the header in memory; TIndexFile requires the
// file to be open exclusively, frees the pages of an index before its slot
// changes, marks the header changed and raises the errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/field_def.h"
#include "engine/format/index_header.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

struct TDefinitionResult {
  int code = 0;       // 0 = acceptable
  std::string index;  // the index concerned, as messages name it
  std::string field;  // the key field concerned, as its number
  uint16_t key_length = 0;
};

// How messages name the index in `slot_number` with `name`: "Primary" for slot 0.
std::string IndexDisplayName(int slot_number, const std::string& name);

// Checks a definition for slot 0; `adding` refuses a slot 0 that already has
// a key length (9993). Then 9487 (more than 16 fields), 10023, 12292, 10026
// (a key above 1036 bytes). A definition without fields is acceptable: it
// makes a table without primary index. Key length = sum of 1 + stored length.
TDefinitionResult CheckPrimaryDefinition(const TIndexHeader& header, const TIndexSlot& def,
                                         const std::vector<TFieldDef>& fields, bool adding);

// Checks a secondary definition meant for `slot_number` (secondary count + 1
// when adding), in this order: 10010 empty name; 10022 a name longer than 30
// or not starting with a letter (A-Z, a-z, 129..254); 10027 the name of
// another secondary index, ignoring case; 9487 a 31st index (when adding) or
// more than 16 fields; 10023; 12292; 10026 no key bytes or above 1036. Key
// length = sum of 1 + stored length, + 4 when not unique (the record id).
TDefinitionResult CheckSecondaryDefinition(const TIndexHeader& header, int slot_number, const TIndexSlot& def,
                                           const std::vector<TFieldDef>& fields, bool adding);

// Whether two definitions order and store their keys alike, so that the
// pages of one serve the other (only the name may differ).
bool SameKeyLayout(const TIndexSlot& a, const TIndexSlot& b);

// Stores a checked definition with its key length into `slot_number`; the
// slot keeps its root and free list. Slot 0 with key length 0 is left empty
// and sets the no-primary flag, any other primary clears it; a secondary one
// past the last raises the secondary count.
void StoreDefinition(TIndexHeader& header, int slot_number, const TIndexSlot& def, uint16_t key_length);

// Takes secondary `slot_number` (1..secondary count, its pages already freed
// into its own list) out: the later slots move down by one, the removed slot
// goes after the last remaining one holding only its free list, and the
// secondary count drops by one.
void RemoveSecondarySlot(TIndexHeader& header, int slot_number);

// Empties slot 0 (its free list stays) and sets the no-primary flag.
void RemovePrimarySlot(TIndexHeader& header);

}  // namespace kestrel::engine
