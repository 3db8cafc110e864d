// TTableView: what a view attached to a table object (the topic tree, the
// grid, a bound rich-text editor) is told about the table.
//
// Every notification but AboutToPost is held back while the table's
// DisableControls counter is above zero. AboutToPost is always sent: a bound
// editor that missed it would lose the text it has not written yet.
#pragma once

namespace kestrel::engine {

class TField;

class TTableView {
 public:
  virtual ~TTableView() = default;

  // After Open and Close (the change between Inactive and Browse).
  virtual void ActiveChanged() {}
  // Whenever the state changes among Browse, Edit and Insert.
  virtual void StateChanged() {}
  // After First, Last, Append, Post, Cancel, Delete, Refresh, EmptyTable, a
  // Locate that found a record, a change of index or filter, a jump to an
  // ordinal, and at the end of EnableControls: the views read the table anew.
  virtual void DataSetChanged() {}
  // After Next or Prior moved by one record.
  virtual void RecordMoved() {}
  // After `field` was given a value or a memo stream that wrote was closed.
  virtual void FieldChanged(TField& /*field*/) {}
  // Just before Post stores the record: a view writes its pending text into
  // the record now (the table is in Edit or Insert).
  virtual void AboutToPost() {}
};

}  // namespace kestrel::engine
