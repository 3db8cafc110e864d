// The filter path of TEngineTable::Locate (and MakeEqualityFilter): a record
// test that ANDs one equality test per field against a search record.
//
// Each field of `fields` passes when the record's value equals the search
// record's: null only equals null; strings compare their stored characters,
// with a-z taken as A-Z when `case_insensitive`, and the last field, when
// `prefix_last` and it is a string, passes when the record's text begins
// with the searched text; every other kind compares its stored value bytes.
// A trailing "*" is an ordinary character.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cursor/cursor.h"
#include "engine/format/field_def.h"

namespace kestrel::engine {

TCursor::TRecordTest EqualityTest(std::vector<TFieldDef> fields, std::vector<uint8_t> search_record,
                                  bool case_insensitive, bool prefix_last);

}  // namespace kestrel::engine
