// The part of TEngineTable that exists while the table is open: the data
// file, the cursor, the current record buffer and the Locate clone. Kept out
// of EngineTable.h so that the editor's header names no engine internals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/cursor/cursor.h"
#include "engine/cursor/index_choice.h"
#include "engine/data/data_file.h"
#include "engine/filter/cursor_filters.h"

namespace kestrel::engine {

struct TEngineTable::TOpenTable {
  explicit TOpenTable(TFileSession& session) : file(session) {}

  TDataFile file;
  std::unique_ptr<TCursor> cursor;
  // The cursor's filters: the compiled Filter expression while Filtered is
  // on, and the record test of SetFilterTest (handles 0 = none).
  std::unique_ptr<TCursorFilters> filters;
  std::vector<uint8_t> compiled_filter;
  int expression_filter = 0;
  int test_filter = 0;
  // The current record as the field objects see it.
  std::vector<uint8_t> buffer;
  // The record being edited (physical number).
  uint32_t edit_record = 0;
  std::vector<TIndexChoiceEntry> indexes;
  // The cursor Locate searched with on another index, kept for the next
  // Locate with the same fields and options.
  std::unique_ptr<TCursor> locate_clone;
  std::string locate_fields;
  int locate_options = 0;
};

}  // namespace kestrel::engine
