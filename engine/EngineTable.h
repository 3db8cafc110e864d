// TEngineTable: the table object, the one way the editor reaches a table.
//
// It holds the table's settings, and while open the table's data file (which
// owns the index and blob files), a cursor on it, the buffer of the current
// record, the field objects and the optional filter.
//
// States and the functions behind the transitions:
//
//            Open / SetActive(true)
//   Inactive ---------------------------> Browse (on the first record)
//      ^                                   |  ^  ^
//      | Close / SetActive(false)          |  |  | Post (on the written record),
//      | (from any open state; a pending   |  |  | Cancel (on the record before),
//      |  change is dropped)               |  |  | Delete in Insert
//      |                      Edit (table  |  |  |
//      |                      not empty)   v  |  |
//      +------------------------------- Edit  |  |
//      +------------------------------- Insert   <--- Append, Edit on an empty table
//
//   In Edit and Insert, First, Last, Next, Prior, Refresh, Locate, Append,
//   SetRecNo, EmptyTable and any change of index or filter first post the
//   pending change when a field was written since Edit or Append, else
//   cancel it (CheckBrowseMode), then run from Browse.
//
// Invariants (checked at each transition in debug builds):
//   1. Inactive: no data file, cursor or bound field; Bof and Eof are true.
//   2. Browse on a table with records: the cursor stands on the record the
//      buffer shows; Eof / Bof say that a move went past the end / start and
//      stayed. On an empty table both are true and the buffer is all null.
//   3. Edit: the edited record is locked (in shared mode); the buffer holds
//      its changes, memos in open blobs of the buffer.
//   4. Insert: the buffer holds the new record; the cursor stays on the
//      record Cancel returns to.
//
// Failures: EDatabaseError with the texts of database_error.h (some preceded
// by Name() and ": "), EEngineError from the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.h"
#include "engine/blob/blob_buffer.h"
#include "engine/blob_stream.h"
#include "engine/field.h"
#include "engine/table_view.h"
#include "engine/types/field_type.h"
#include "engine/types/table_defs.h"
#include "engine/types/value.h"

namespace kestrel::engine {

class TDataFile;
class TFileSession;
struct TFieldDef;
struct TTableFileSettings;

enum class TTableState { Inactive, Browse, Edit, Insert };

// FilterOptions and Locate options.
enum TLocateOption : int {
  kCaseInsensitive = 1,  // strings compare with a-z as A-Z
  kPartialKey = 2,       // Locate: the last string field matches by prefix; Filter: no partial compare
};

// Modes of CreateBlobStream.
enum TBlobStreamMode : int { kBlobRead = 0, kBlobWrite = 1, kBlobReadWrite = 2 };

class TEngineTable {
 public:
  // The compiled form of a filter: whether a record buffer passes.
  using TRecordFilter = std::function<bool(const uint8_t* record)>;
  using TRestructureProgress =
      std::function<void(TEngineTable& sender, uint32_t current_record, uint16_t percent_done)>;
  using TDataLost = std::function<void(TEngineTable& sender, int cause, const std::string& context_info,
                                       bool& continue_restructure, bool& stop_asking)>;

  static constexpr std::string_view kEngineVersion = "1.21";
  static constexpr size_t kMaxPathLength = 255;

  // On the process's engine session.
  TEngineTable();
  explicit TEngineTable(TFileSession& session);
  ~TEngineTable();  // closes the table; a pending change is dropped
  TEngineTable(const TEngineTable&) = delete;
  TEngineTable& operator=(const TEngineTable&) = delete;

  // The engine session the table lives on (its clock and disk).
  TFileSession& Session() const { return session_; }

  // ---- Settings
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // A directory (a value holding ":", "\" or "/"); any other value, and "",
  // mean the current directory. Only while closed.
  const std::string& DatabaseName() const { return database_name_; }
  void SetDatabaseName(const std::string& name);
  const std::string& TableName() const { return table_name_; }
  void SetTableName(const std::string& name);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool on);
  // After Open: whether the files were in fact opened read-only.
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on);
  bool InMemory() const { return in_memory_; }
  void SetInMemory(bool on);
  bool StrictChangeDetection() const { return strict_change_detection_; }
  void SetStrictChangeDetection(bool on);
  bool ForceBufferFlush() const { return force_buffer_flush_; }
  void SetForceBufferFlush(bool on);
  uint8_t LockRetryCount() const { return lock_retry_count_; }
  void SetLockRetryCount(uint8_t count);
  uint16_t LockWaitTime() const { return lock_wait_time_; }
  void SetLockWaitTime(uint16_t milliseconds);
  // Setting one clears the other; on an open table the cursor switches and
  // keeps the current record ("No index for fields '%s'", 10022).
  const std::string& IndexFieldNames() const { return index_field_names_; }
  void SetIndexFieldNames(const std::string& names);
  const std::string& IndexName() const { return index_name_; }
  void SetIndexName(const std::string& name);
  // The expression is compiled at Open and, on an open table, when it or the
  // options change: a bad one fails there, and on an open table the filter
  // in force stays. Filtered puts the compiled expression in force.
  const std::string& Filter() const { return filter_; }
  void SetFilter(const std::string& expression);
  int FilterOptions() const { return filter_options_; }
  void SetFilterOptions(int options);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);
  // A compiled filter put in place directly (null removes it); on an open
  // table the cursor moves to the first record that passes.
  void SetFilterTest(TRecordFilter filter);
  // The AND of equality tests Locate filters with, for the open table.
  TRecordFilter MakeEqualityFilter(const std::string& fields, const std::vector<TValue>& values, int options);
  std::string_view EngineVersion() const { return kEngineVersion; }
  void SetEngineVersion(std::string_view) {}  // read-only: writing has no effect

  TFieldDefs& FieldDefs() { return field_defs_; }
  TIndexDefs& IndexDefs() { return index_defs_; }
  TRestructureFieldDefs& RestructureFieldDefs() { return restructure_field_defs_; }
  TRestructureIndexDefs& RestructureIndexDefs() { return restructure_index_defs_; }

  TRestructureProgress OnRestructureProgress;
  TDataLost OnDataLost;

  // ---- State
  TTableState State() const { return state_; }
  bool Active() const { return state_ != TTableState::Inactive; }
  void SetActive(bool on);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  // Whether a field was written since Edit or Append.
  bool Modified() const { return modified_; }
  // Records the cursor can visit (range and filter); 0 when closed.
  uint32_t RecordCount() const;
  // Position of the current record, from 1 (0 when there is none), and the
  // move to a position: one descent each, so a grid shows any row at once.
  uint32_t RecNo() const;
  void SetRecNo(uint32_t position);

  // ---- Field objects
  // Declares a field object before Open; while any are declared the table
  // exposes exactly these, in this order. `kind` and `size` describe the
  // field for a CreateTable with empty FieldDefs.
  TField& DeclareField(std::string name, TFieldType kind = kFieldUnknown, int size = 0,
                       bool required = false);
  void ClearDeclaredFields();
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField& Fields(int position) const;
  // Letter case ignored; "Field '%s' not found" (prefixed).
  TField& FieldByName(std::string_view name) const;
  TField* FindField(std::string_view name) const;

  // A stream on the memo `field` of the current record. Write and
  // read-write need Edit or Insert; write starts empty. Closing a stream that
  // wrote marks the field written and raises field changed.
  std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, int mode);

  // ---- Operations
  void Open();
  void Close();
  bool Exists();
  void CreateTable();
  void RestructureTable(uint16_t language_id, uint16_t sort_id, uint16_t version_word_a,
                        uint16_t version_word_b, bool encrypted, const std::string& password,
                        const std::string& description, uint32_t blob_block_size, bool backup_flag);
  void EmptyTable();
  void First();
  void Last();
  void Next();
  void Prior();
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // A number that moves when someone else (another process, another table
  // object) has changed the table, and only then: how many times this
  // object's change checks found the table changed, plus 1 while the data
  // file's update counter on disk differs from the one this object keeps (a
  // change it has not looked at yet). Its own posts leave it as it is. A
  // view that remembers the value it read the table at sees the others'
  // posts as a different value. One 4-byte read, no lock; 0 when closed and
  // in exclusive mode, where no one else writes.
  uint32_t ForeignChanges();
  // A number that moves with every change this object makes to the table,
  // and with what makes a view read it from scratch: each Post and Delete
  // that stored its change (a failed one is rolled back), each EmptyTable,
  // even a failed one, and each Open. A view that read the table when
  // OwnChanges and ForeignChanges had the values they have now still shows
  // what the table holds.
  uint32_t OwnChanges() const { return own_changes_; }
  // The largest value of `field` in the table (null for an empty table or
  // when every value is null), read from the last key of the index that
  // starts with `field` under read access, so it counts the records every
  // process has posted. The current record stays. "No index for fields
  // '%s'" (10022) when no index starts with the field.
  TValue LargestValue(const std::string& field);
  // `fields` separated by ";"; one value per field; options TLocateOption bits.
  bool Locate(const std::string& fields, const TValue& value, int options);
  bool Locate(const std::string& fields, const std::vector<TValue>& values, int options);

  // ---- Views
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disable_count_ > 0; }
  // `view` must stay alive while attached.
  void AttachView(TTableView* view);
  void DetachView(TTableView* view);

 private:
  friend class TField;
  friend class TBlobStream;
  friend class TTableReadHold;
  struct TOpenTable;

  // Name-prefixed and plain interface failures.
  [[noreturn]] void Fail(std::string_view message) const;
  [[noreturn]] void FailPlain(std::string_view message) const;
  void RequireClosed(std::string_view message) const;
  void RequireOpen() const;
  void RequireWritable() const;
  void AssertState() const;
  void SetState(TTableState state);
  std::string TablePath() const;
  void FileSettings(TTableFileSettings& settings) const;

  void BuildFields();
  void FillIndexDefs();
  void SelectInitialIndex();
  void SwitchIndex(const std::string& field_names, const std::string& index_name);
  // Puts the compiled expression (while Filtered) and the record test on the cursor.
  void ActivateFilter();
  std::vector<uint8_t> CompileExpression(const std::string& expression, int options) const;
  // Compiles and puts in force a new expression or options of an open table.
  void ReplaceFilter(const std::string& expression, int options);
  void DropLocateClone();
  // Pending change rule: post when written since Edit or Append, else cancel.
  void CheckBrowseMode();
  // The buffer from the cursor's record (or all null on an empty table).
  void ShowCursorRecord();
  // After a change that may have left the cursor at a crack: onto the record
  // it should show (the last one when it ran off the end).
  void SettleOnRecord();
  // Drops the open blobs of the buffer and the streams on them.
  void ReleaseBlobs();
  void DoFirst();
  void DoLast();
  // Shows the cursor's record; Bof and Eof as given, both on an empty table.
  void Shown(bool bof, bool eof);
  uint32_t OwnerOfBuffer() const;
  bool LocateOnCursor(const std::string& fields, const std::vector<TValue>& values, int options);

  // Field access (TField, TBlobStream).
  const TDataFile& DataFile() const;
  const uint8_t* CurrentBuffer() const;
  uint8_t* BeginFieldWrite(const TField& field) const;
  void EndFieldWrite(TField& field);
  // Hands the memo's bytes to `use`: the open blob's when the field has one,
  // else read from the blob file for the call.
  void ReadBlob(const TField& field, const std::function<void(const std::vector<uint8_t>&)>& use) const;
  bool BlobIsNull(const TField& field) const;
  // The field's blob opened for writing on the current record buffer;
  // Replace when the caller sets the value whole (the old bytes are not kept).
  TBlobBuffer& WritableBlob(const TField& field, TBlobMode mode = TBlobMode::Write);
  // Marks the field written after its blob changed, and notifies.
  void BlobWritten(TField& field);
  void StreamOpened(TBlobStream* stream);
  void StreamClosed(TBlobStream* stream);

  void NotifyActiveChanged();
  void NotifyStateChanged();
  void NotifyDataSetChanged();
  void NotifyRecordMoved();
  void NotifyFieldChanged(TField& field);
  void NotifyAboutToPost();

  TFileSession& session_;
  std::string name_;
  std::string database_name_;
  std::string table_name_;
  bool exclusive_ = false;
  bool read_only_ = false;
  bool read_only_setting_ = false;
  bool in_memory_ = false;
  bool strict_change_detection_ = false;
  bool force_buffer_flush_ = false;
  uint8_t lock_retry_count_ = 15;
  uint16_t lock_wait_time_ = 100;
  std::string index_field_names_;
  std::string index_name_;
  std::string filter_;
  int filter_options_ = 0;
  bool filtered_ = false;
  TRecordFilter filter_test_;
  TFieldDefs field_defs_;
  TIndexDefs index_defs_;
  TRestructureFieldDefs restructure_field_defs_;
  TRestructureIndexDefs restructure_index_defs_;

  TTableState state_ = TTableState::Inactive;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  std::unique_ptr<TOpenTable> open_;
  std::vector<std::unique_ptr<TField>> declared_;
  std::vector<std::unique_ptr<TField>> made_;  // field objects made at Open when none are declared
  std::vector<TField*> fields_;
  std::vector<TBlobStream*> streams_;

  int disable_count_ = 0;
  uint32_t own_changes_ = 0;
  TTableState state_at_disable_ = TTableState::Inactive;
  std::vector<TTableView*> views_;
};

}  // namespace kestrel::engine
