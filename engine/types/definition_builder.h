// The stored definitions that CreateTable and RestructureTable hand to the
// data and index files, built from the table object's definition lists.
//
// A field definition takes name, engine type and subtype (field_type.h),
// required, and from the restructure list default, minimum, maximum and
// description; the size goes into the size byte for the types with a
// declared size and into the scale byte for BCD. Everything else is zero:
// stored lengths and offsets are laid out by CheckFieldDefs.
//
// An index slot takes name, compression, descending (option bit 2) for the
// index and for each of its 16 key fields, case-insensitive (bit 3) and
// unique (bit 1, and always for the primary index, the first of the list or
// one marked primary). The key fields are the names of the ";"-separated
// list, blanks around them and empty names left out; the first 16 are looked
// up in the built fields by name (A-Z = a-z) and give their field numbers,
// further names are not looked at. A name that is no field raises
// EDatabaseError "Field '%s' not found". Key length, root and free list stay
// zero: the index file sets the key length when it stores the definition.
#pragma once

#include <vector>

#include "engine/format/field_def.h"
#include "engine/format/index_slot.h"
#include "engine/types/table_defs.h"

namespace kestrel::engine {

// Field number = position + 1.
std::vector<TFieldDef> BuildFieldDefs(const TFieldDefs& list);
// Field number = the entry's field number (the field whose values it takes).
std::vector<TFieldDef> BuildFieldDefs(const TRestructureFieldDefs& list);

// Compression 0. `fields` as built from the table's FieldDefs.
std::vector<TIndexSlot> BuildIndexSlots(const TIndexDefs& list, const std::vector<TFieldDef>& fields);
std::vector<TIndexSlot> BuildIndexSlots(const TRestructureIndexDefs& list,
                                        const std::vector<TFieldDef>& fields);

}  // namespace kestrel::engine
