// The settings of TEngineTable: file and sharing settings, the index in use
// by field names or by name, the filter expression with its options and the
// record test.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineTable.h"
#include "engine/errors/database_error.h"
#include "engine/filter/filter_compiler.h"
#include "engine/open_table.h"

namespace kestrel::engine {

// Settings for files and sharing can change only while the table is closed, and here they are just
// stored. The index and filter setters also work on an open table, once CheckBrowseMode has posted
// or cancelled a pending edit. An index change goes through SwitchIndex, which tries to keep the
// current record; a filter change ends in ActivateFilter and DoFirst, so the table lands on the
// first visible record. On a closed table the index and filter setters store their value
// unchecked, and a filter text is not compiled there.
void TEngineTable::SetDatabaseName(const std::string& name) {
  RequireClosed(kMsgDatabaseOpen);
  database_name_ = name;
}

void TEngineTable::SetTableName(const std::string& name) {
  RequireClosed(kMsgDataSetOpen);
  table_name_ = name;
}

void TEngineTable::SetExclusive(bool on) {
  RequireClosed(kMsgDataSetOpen);
  exclusive_ = on;
}

void TEngineTable::SetReadOnly(bool on) {
  RequireClosed(kMsgDataSetOpen);
  read_only_setting_ = on;
  read_only_ = on;
}

void TEngineTable::SetInMemory(bool on) {
  RequireClosed(kMsgDataSetOpen);
  in_memory_ = on;
}

void TEngineTable::SetStrictChangeDetection(bool on) {
  RequireClosed(kMsgDataSetOpen);
  strict_change_detection_ = on;
}

void TEngineTable::SetForceBufferFlush(bool on) {
  RequireClosed(kMsgDataSetOpen);
  force_buffer_flush_ = on;
}

void TEngineTable::SetLockRetryCount(uint8_t count) {
  RequireClosed(kMsgDataSetOpen);
  lock_retry_count_ = count;
}

void TEngineTable::SetLockWaitTime(uint16_t milliseconds) {
  RequireClosed(kMsgDataSetOpen);
  lock_wait_time_ = milliseconds;
}

void TEngineTable::SetIndexFieldNames(const std::string& names) {
  if (Active()) {
    CheckBrowseMode();
    // Switches before the members change: names without an index throw here, and the old setting
    // stays. An index in use by name forces the switch even for equal names, as with "" given
    // while "TopicName" is in use.
    if (names != index_field_names_ || !index_name_.empty()) SwitchIndex(names, "");
  }
  index_field_names_ = names;
  index_name_.clear();
}

void TEngineTable::SetIndexName(const std::string& name) {
  if (Active()) {
    CheckBrowseMode();
    if (name != index_name_ || !index_field_names_.empty()) SwitchIndex("", name);
  }
  index_name_ = name;
  index_field_names_.clear();
}

void TEngineTable::SwitchIndex(const std::string& field_names, const std::string& index_name) {
  TCursor& cursor = *open_->cursor;
  // SetIndexName("") arrives here too, with both texts empty, and then chooses by an empty field
  // list.
  if (index_name.empty()) {
    const TIndexChoice choice = ChooseIndexForFields(open_->indexes, field_names);
    if (!choice.found) FailPlain(choice.error);
    cursor.SelectIndex(choice.slot);
  } else {
    cursor.SelectIndexByName(index_name);
  }
  SettleOnRecord();
  NotifyDataSetChanged();
}

std::vector<uint8_t> TEngineTable::CompileExpression(const std::string& expression, int options) const {
  // An empty program is what ActivateFilter takes as no expression filter.
  if (expression.empty()) return {};
  return CompileFilter(expression, static_cast<uint8_t>(options), open_->file.FieldDefs(),
                       open_->file.LiteralFormats());
}

void TEngineTable::ReplaceFilter(const std::string& expression, int options) {
  // Compiled before anything changes: a bad expression fails at the
  // assignment and the filter in force stays.
  std::vector<uint8_t> compiled = CompileExpression(expression, options);
  filter_ = expression;
  filter_options_ = options;
  open_->compiled_filter = std::move(compiled);
  // Compiled even with Filtered off, so that SetFiltered(true) has the program ready.
  if (!filtered_) return;
  DropLocateClone();
  ActivateFilter();
  DoFirst();
  NotifyDataSetChanged();
}

void TEngineTable::SetFilter(const std::string& expression) {
  if (Active()) CheckBrowseMode();
  // Equal text keeps the position, but a pending edit has already been posted or cancelled.
  if (expression == filter_) return;
  if (!Active()) {
    filter_ = expression;
    return;
  }
  ReplaceFilter(expression, filter_options_);
}

void TEngineTable::SetFilterOptions(int options) {
  if (Active()) CheckBrowseMode();
  if (options == filter_options_) return;
  if (!Active()) {
    filter_options_ = options;
    return;
  }
  ReplaceFilter(filter_, options);
}

void TEngineTable::SetFiltered(bool on) {
  if (Active()) CheckBrowseMode();
  const bool changed = on != filtered_;
  filtered_ = on;
  if (!Active()) return;
  if (changed) {
    DropLocateClone();
    ActivateFilter();
  }
  DoFirst();
  NotifyDataSetChanged();
}

// Works independently of Filtered: ActivateFilter looks at the function alone, and an empty one
// takes the test away.
void TEngineTable::SetFilterTest(TRecordFilter filter) {
  if (Active()) CheckBrowseMode();
  filter_test_ = std::move(filter);
  if (!Active()) return;
  DropLocateClone();
  ActivateFilter();
  DoFirst();
  NotifyDataSetChanged();
}

// Drops both filters and adds them again from the members, so it can be called repeatedly. Handle
// 0 means not added.
void TEngineTable::ActivateFilter() {
  TOpenTable& open = *open_;
  if (!open.filters) open.filters = std::make_unique<TCursorFilters>(*open.cursor);
  TCursorFilters& filters = *open.filters;
  for (int* handle : {&open.expression_filter, &open.test_filter}) {
    if (*handle != 0) filters.Remove(*handle);
    *handle = 0;
  }
  if (filtered_ && !open.compiled_filter.empty()) {
    open.expression_filter = filters.Add(open.compiled_filter);
    filters.SwitchOn(open.expression_filter);
  }
  if (filter_test_) {
    open.test_filter = filters.Add(filter_test_);
    filters.SwitchOn(open.test_filter);
  }
}

}  // namespace kestrel::engine
