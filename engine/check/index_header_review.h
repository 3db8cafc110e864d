// Whether the index definitions in an index file's header can be trusted,
// judged from the header and the data file's fields alone, and the header
// rebuilt from definitions the caller knows the table to have.
//
// The definitions of a header are damaged when:
//   1. an index in use (slot 0 unless the no-primary flag is set, slots 1 to
//      the secondary count) has no key length, or one its key fields do not
//      give, or fails the checks of creation (name, fields);
//   2. two secondary indexes share a name (without regard to case);
//   3. the table has a primary index and slot 31 is not "Sys Deleted" with
//      key length 5 and no fields;
//   4. expected definitions are given and the indexes in use are not those:
//      their number, names or key layouts differ.
// Key lengths of expected definitions are computed here; their roots and
// free lists are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format/field_def.h"
#include "engine/format/index_header.h"
#include "engine/format/index_slot.h"

namespace kestrel::engine {

// One line per damage found; empty when the definitions are sound.
// `expected` lists the primary definition first; empty means not known.
std::vector<std::string> IndexHeaderProblems(const TIndexHeader& header, const std::vector<TFieldDef>& fields,
                                             const std::vector<TIndexSlot>& expected);

// A header holding `expected` (primary first) and no pages, with change
// counter `counter`; false when a definition does not fit `fields`.
bool BuildIndexHeader(const std::vector<TFieldDef>& fields, const std::vector<TIndexSlot>& expected,
                      uint32_t counter, TIndexHeader* header);

}  // namespace kestrel::engine
