// Choosing an index for a list of fields: the IndexFieldNames setting of the
// table object and the index path of Locate.
//
// Field lists are names separated by ";", compared ignoring letter case.
// Entries are looked at in their order (the primary index first, then the
// secondary indexes in slot order):
//   1. an index whose field list equals the given list;
//   2. else one whose field list begins with the given list followed by ";".
// Descending indexes are never chosen.
#pragma once

#include <string>
#include <vector>

#include "engine/format/field_def.h"
#include "engine/index/index_file.h"

namespace kestrel::engine {

// One index as the choice sees it.
struct TIndexChoiceEntry {
  int slot = 0;
  std::string name;    // "" for the primary index
  std::string fields;  // "Parent;Sequence"
  bool descending = false;
  bool case_insensitive = false;
};

// The indexes of an open index file: slot 0 when the table has a primary
// index, then the secondary indexes, with their fields named from `fields`.
std::vector<TIndexChoiceEntry> IndexChoiceList(const TIndexFile& index, const std::vector<TFieldDef>& fields);

struct TIndexChoice {
  bool found = false;
  int slot = 0;
  std::string name;
  // When not found: the table object's message, "No index for fields '...'".
  std::string error;
};

// The index for IndexFieldNames: "" is the primary index.
TIndexChoice ChooseIndexForFields(const std::vector<TIndexChoiceEntry>& list, const std::string& field_names);

// The index Locate searches with, or none (Locate then filters). `current`
// is the cursor's index (null in physical order); it is kept when its first
// fields are exactly the listed ones and its case-insensitive flag equals
// `case_insensitive`. Otherwise the list gives an index as above, taking only
// case-insensitive ones when `case_insensitive` is set, and it is used when
// its flag equals `case_insensitive`.
TIndexChoice ChooseLocateIndex(const std::vector<TIndexChoiceEntry>& list, const TIndexChoiceEntry* current,
                               const std::string& field_names, bool case_insensitive);

}  // namespace kestrel::engine
