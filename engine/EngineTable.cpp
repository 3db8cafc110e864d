#include "engine/EngineTable.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "engine/blob/blob_file.h"
#include "engine/create/table_creator.h"
#include "engine/create/table_restructurer.h"
#include "engine/errors/database_error.h"
#include "engine/errors/error_codes.h"
#include "engine/filter/filter_compiler.h"
#include "engine/format/field_value.h"
#include "engine/open_table.h"
#include "engine/types/definition_builder.h"

namespace kestrel::engine {

namespace {

bool NamesDirectory(std::string_view name) { return name.find_first_of(":\\/") != std::string_view::npos; }

uint8_t IndexOptions(const TIndexSlot& slot, bool primary) {
  uint8_t options = 0;
  if (primary) options |= kIndexPrimary | kIndexUnique;
  if (slot.unique) options |= kIndexUnique;
  if (slot.descending) options |= kIndexDescending;
  if (slot.case_insensitive) options |= kIndexCaseInsensitive;
  return options;
}

}  // namespace

TEngineTable::TEngineTable() : TEngineTable(TFileSession::Instance()) {}

TEngineTable::TEngineTable(TFileSession& session) : session_(session) {}

TEngineTable::~TEngineTable() {
  try {
    Close();
  } catch (const std::exception&) {
    // A destructor cannot report; the owner calls Close() to see failures.
  }
}

// ---------------------------------------------------------------------------
// Failures and checks

void TEngineTable::Fail(std::string_view message) const {
  if (name_.empty()) throw EDatabaseError(std::string(message));
  throw EDatabaseError(name_ + ": " + std::string(message));
}

void TEngineTable::FailPlain(std::string_view message) const { throw EDatabaseError(std::string(message)); }

void TEngineTable::RequireClosed(std::string_view message) const {
  if (Active()) FailPlain(message);
}

void TEngineTable::RequireOpen() const {
  if (!Active()) Fail(kMsgDataSetClosed);
}

void TEngineTable::RequireWritable() const {
  if (read_only_) Fail(kMsgDataSetReadOnly);
}

void TEngineTable::AssertState() const {
  switch (state_) {
    case TTableState::Inactive:
      assert(!open_ && bof_ && eof_);
      break;
    case TTableState::Browse:
      assert(open_ && open_->cursor && !modified_);
      assert(open_->cursor->OnRecord() || (bof_ && eof_));
      break;
    case TTableState::Edit:
      assert(open_ && open_->cursor && open_->cursor->OnRecord() && open_->edit_record != 0);
      break;
    case TTableState::Insert:
      assert(open_ && open_->cursor);
      break;
  }
}

void TEngineTable::SetState(TTableState state) {
  if (state == state_) return;
  state_ = state;
  AssertState();
  NotifyStateChanged();
}

// ---------------------------------------------------------------------------
// Settings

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
  if (!filtered_) return;
  DropLocateClone();
  ActivateFilter();
  DoFirst();
  NotifyDataSetChanged();
}

void TEngineTable::SetFilter(const std::string& expression) {
  if (Active()) CheckBrowseMode();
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

void TEngineTable::SetFilterTest(TRecordFilter filter) {
  if (Active()) CheckBrowseMode();
  filter_test_ = std::move(filter);
  if (!Active()) return;
  DropLocateClone();
  ActivateFilter();
  DoFirst();
  NotifyDataSetChanged();
}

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

// ---------------------------------------------------------------------------
// Paths and files

std::string TEngineTable::TablePath() const {
  if (table_name_.empty()) FailPlain(kMsgMissingTableName);
  std::string directory;
  if (NamesDirectory(database_name_)) {
    directory = database_name_;
    while (!directory.empty() && directory.back() == ' ') directory.pop_back();
    // "\" separates directories as "/" does; ".\" is "./".
    std::replace(directory.begin(), directory.end(), '\\', '/');
    directory = TableDirectory(directory);
  }
  std::string path = directory + table_name_;
  if (path.size() > kMaxPathLength) FailPlain(FormatMessage(kMsgPathTooLong, {path}));
  return path;
}

void TEngineTable::FileSettings(TTableFileSettings& settings) const {
  settings.path = TablePath();
  settings.in_memory = in_memory_;
  settings.exclusive = exclusive_;
  settings.read_only = read_only_setting_;
  settings.strict_change_detection = strict_change_detection_;
  settings.force_buffer_flush = force_buffer_flush_;
  settings.lock_retry_count = lock_retry_count_;
  settings.lock_wait_time = lock_wait_time_;
}

// ---------------------------------------------------------------------------
// Open and close

void TEngineTable::SetActive(bool on) {
  if (on) {
    Open();
  } else {
    Close();
  }
}

void TEngineTable::Open() {
  if (Active()) return;
  TTableFileSettings settings;
  FileSettings(settings);
  auto open = std::make_unique<TOpenTable>(session_);
  ConfigureDataFile(open->file, settings);
  open->file.Open();
  open_ = std::move(open);
  try {
    try {
      open_->cursor = std::make_unique<TCursor>(open_->file);
    } catch (const std::bad_alloc&) {
      FailPlain(kMsgTableHandle);
    }
    open_->buffer.assign(open_->file.RecordBufferLength(), 0);
    open_->indexes = IndexChoiceList(open_->file.IndexFile(), open_->file.FieldDefs());
    BuildFields();
    FillIndexDefs();
    SelectInitialIndex();
    open_->compiled_filter = CompileExpression(filter_, filter_options_);
    ActivateFilter();
  } catch (...) {
    for (TField* field : fields_) field->Unbind();
    fields_.clear();
    made_.clear();
    open_->filters.reset();
    open_->cursor.reset();
    open_.reset();
    throw;
  }
  read_only_ = open_->file.ReadOnly();
  state_ = TTableState::Browse;
  modified_ = false;
  DoFirst();
  AssertState();
  NotifyActiveChanged();
}

void TEngineTable::Close() {
  if (!Active()) return;
  ReleaseBlobs();
  std::unique_ptr<TOpenTable> open = std::move(open_);
  open->locate_clone.reset();
  open->filters.reset();
  open->cursor.reset();
  for (TField* field : fields_) field->Unbind();
  fields_.clear();
  made_.clear();
  state_ = TTableState::Inactive;
  bof_ = eof_ = true;
  modified_ = false;
  read_only_ = read_only_setting_;
  AssertState();
  // The table is closed even when writing back its buffers fails.
  struct TNotify {
    TEngineTable& table;
    ~TNotify() { table.NotifyActiveChanged(); }
  } notify{*this};
  open->file.Close();
}

void TEngineTable::BuildFields() {
  const std::vector<TFieldDef>& defs = open_->file.FieldDefs();
  if (!declared_.empty()) {
    for (const std::unique_ptr<TField>& field : declared_) {
      auto def = std::find_if(defs.begin(), defs.end(),
                              [&](const TFieldDef& d) { return SameName(d.name, field->Name()); });
      if (def == defs.end()) Fail(FormatMessage(kMsgFieldNotFound, {field->Name()}));
      field->Bind(*def, static_cast<int>(fields_.size()));
      fields_.push_back(field.get());
    }
    return;
  }
  for (const TFieldDef& def : defs) {
    made_.push_back(std::unique_ptr<TField>(new TField(*this, def.name, kFieldUnknown, 0, false)));
    made_.back()->Bind(def, static_cast<int>(fields_.size()));
    fields_.push_back(made_.back().get());
  }
}

void TEngineTable::FillIndexDefs() {
  index_defs_.Clear();
  const TIndexFile& index = open_->file.IndexFile();
  for (const TIndexChoiceEntry& entry : open_->indexes) {
    index_defs_.Add(entry.name, entry.fields,
                    IndexOptions(index.Slot(entry.slot), entry.slot == kPrimarySlot));
  }
}

void TEngineTable::SelectInitialIndex() {
  TCursor& cursor = *open_->cursor;
  if (!index_field_names_.empty()) {
    const TIndexChoice choice = ChooseIndexForFields(open_->indexes, index_field_names_);
    if (!choice.found) FailPlain(choice.error);
    cursor.SelectIndex(choice.slot);
  } else if (!index_name_.empty()) {
    cursor.SelectIndexByName(index_name_);
  }
}

bool TEngineTable::Exists() {
  if (Active()) return true;
  if (table_name_.empty()) return false;
  TDataFile file(session_);
  file.SetInMemory(in_memory_);
  file.SetFileName(TablePath());
  return file.Exists();
}

// ---------------------------------------------------------------------------
// Creation, restructure, emptying

void TEngineTable::CreateTable() {
  RequireClosed(kMsgDataSetOpen);
  TTableFileSettings settings;
  FileSettings(settings);
  settings.exclusive = true;
  settings.read_only = false;
  if (field_defs_.Empty()) {
    for (const std::unique_ptr<TField>& field : declared_) {
      if (field->Kind() != kFieldUnknown) {
        field_defs_.Add(field->Name(), field->Kind(), field->Size(), field->Required());
      }
    }
  }
  TTableStructure structure;
  structure.fields = BuildFieldDefs(field_defs_);
  structure.indexes = BuildIndexSlots(index_defs_, structure.fields);
  // A table without index definitions has no primary key.
  if (structure.indexes.empty()) structure.indexes.emplace_back();
  TTableCreator(session_).Create(settings, std::move(structure));
}

void TEngineTable::RestructureTable(uint16_t language_id, uint16_t sort_id, uint16_t version_word_a,
                                    uint16_t version_word_b, bool encrypted, const std::string& password,
                                    const std::string& description, uint32_t blob_block_size,
                                    bool backup_flag) {
  RequireClosed(kMsgDataSetOpen);
  TTableFileSettings settings;
  FileSettings(settings);
  settings.exclusive = true;
  settings.read_only = false;
  TTableStructure structure;
  structure.fields = BuildFieldDefs(restructure_field_defs_);
  structure.indexes = BuildIndexSlots(restructure_index_defs_, structure.fields);
  if (structure.indexes.empty()) structure.indexes.emplace_back();
  structure.language_id = language_id;
  structure.sort_id = sort_id;
  structure.version_word_a = version_word_a;
  structure.version_word_b = version_word_b;
  structure.encrypted = encrypted;
  structure.password = password;
  structure.description = description;
  structure.blob_block_size = blob_block_size;
  TRestructureEvents events;
  if (OnRestructureProgress) {
    events.OnRestructureProgress = [this](uint32_t record, uint16_t percent) {
      OnRestructureProgress(*this, record, percent);
    };
  }
  if (OnDataLost) {
    events.OnDataLost = [this](int cause, const std::string& context, bool& go_on, bool& stop_asking) {
      OnDataLost(*this, cause, context, go_on, stop_asking);
    };
  }
  TTableRestructurer(session_, std::move(events)).Restructure(settings, std::move(structure), backup_flag);
}

void TEngineTable::EmptyTable() {
  if (!Active()) {
    TTableFileSettings settings;
    FileSettings(settings);
    settings.exclusive = true;
    settings.read_only = false;
    TDataFile file(session_);
    ConfigureDataFile(file, settings);
    file.Open();
    file.Empty();
    file.Close();
    return;
  }
  CheckBrowseMode();
  DropLocateClone();
  TDataFile& file = open_->file;
  const int slot = open_->cursor->Index();
  // The cursor pins an index page: it goes before the index file is cut,
  // and its filters with it (they are made anew for the new cursor).
  open_->filters.reset();
  open_->expression_filter = 0;
  open_->test_filter = 0;
  open_->cursor.reset();
  try {
    file.Empty();
  } catch (...) {
    open_->cursor = std::make_unique<TCursor>(file);
    open_->cursor->SelectIndex(slot);
    ActivateFilter();
    DoFirst();
    throw;
  }
  open_->cursor = std::make_unique<TCursor>(file);
  open_->cursor->SelectIndex(slot);
  ActivateFilter();
  DoFirst();
  NotifyDataSetChanged();
}

// ---------------------------------------------------------------------------
// Moves

void TEngineTable::CheckBrowseMode() {
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) return;
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

void TEngineTable::ShowCursorRecord() {
  std::vector<uint8_t>& buffer = open_->buffer;
  const TCursor& cursor = *open_->cursor;
  if (cursor.OnRecord()) {
    std::memcpy(buffer.data(), cursor.Record(), buffer.size());
  } else {
    std::fill(buffer.begin(), buffer.end(), 0);
  }
}

void TEngineTable::Shown(bool bof, bool eof) {
  const bool empty = !open_->cursor->OnRecord();
  bof_ = bof || empty;
  eof_ = eof || empty;
  ShowCursorRecord();
}

void TEngineTable::SettleOnRecord() {
  TCursor& cursor = *open_->cursor;
  if (!cursor.OnRecord()) {
    // Ran off the end (a deleted last record, a hidden one): the last
    // visible record; from the start: the first.
    if (cursor.Eof()) {
      cursor.Prior();
    } else {
      cursor.Next();
    }
  }
  Shown(false, false);
}

void TEngineTable::DoFirst() {
  TCursor& cursor = *open_->cursor;
  cursor.First();
  cursor.Next();
  Shown(true, false);
}

void TEngineTable::DoLast() {
  TCursor& cursor = *open_->cursor;
  cursor.Last();
  cursor.Prior();
  Shown(false, true);
}

void TEngineTable::First() {
  RequireOpen();
  CheckBrowseMode();
  DoFirst();
  NotifyDataSetChanged();
}

void TEngineTable::Last() {
  RequireOpen();
  CheckBrowseMode();
  DoLast();
  NotifyDataSetChanged();
}

void TEngineTable::Next() {
  RequireOpen();
  CheckBrowseMode();
  TCursor& cursor = *open_->cursor;
  if (cursor.Next() == 0) {
    Shown(false, false);
    NotifyRecordMoved();
    return;
  }
  // Past the last record: stay on it with Eof set.
  cursor.Prior();
  Shown(bof_, true);
}

void TEngineTable::Prior() {
  RequireOpen();
  CheckBrowseMode();
  TCursor& cursor = *open_->cursor;
  if (cursor.Prior() == 0) {
    Shown(false, false);
    NotifyRecordMoved();
    return;
  }
  cursor.Next();
  Shown(true, eof_);
}

bool TEngineTable::IsEmpty() const { return !open_ || !open_->cursor->OnRecord(); }

uint32_t TEngineTable::RecordCount() const { return open_ ? open_->cursor->RecordCount() : 0; }

uint32_t TEngineTable::RecNo() const {
  if (!open_ || state_ == TTableState::Insert) return 0;
  return open_->cursor->Position();
}

void TEngineTable::SetRecNo(uint32_t position) {
  RequireOpen();
  CheckBrowseMode();
  open_->cursor->GoToOrdinal(position);
  SettleOnRecord();
  NotifyDataSetChanged();
}

void TEngineTable::Refresh() {
  RequireOpen();
  CheckBrowseMode();
  open_->cursor->Refresh();
  // Other users' records are judged again.
  if (open_->expression_filter != 0 || open_->test_filter != 0) open_->filters->Rebuild();
  SettleOnRecord();
  NotifyDataSetChanged();
}

// ---------------------------------------------------------------------------
// Changes

void TEngineTable::Append() {
  RequireOpen();
  CheckBrowseMode();
  RequireWritable();
  open_->file.InitRecordBuffer(open_->buffer.data());
  modified_ = false;
  bof_ = false;
  eof_ = true;
  SetState(TTableState::Insert);
  NotifyDataSetChanged();
}

void TEngineTable::Edit() {
  if (state_ == TTableState::Edit || state_ == TTableState::Insert) return;
  RequireOpen();
  RequireWritable();
  if (IsEmpty()) {
    Append();
    return;
  }
  TCursor& cursor = *open_->cursor;
  // Locks the record and reads it again, so the edit starts from what is stored now.
  cursor.Current(true);
  ShowCursorRecord();
  open_->edit_record = cursor.RecordNumber();
  modified_ = false;
  SetState(TTableState::Edit);
}

void TEngineTable::Post() {
  RequireOpen();
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) Fail(kMsgNotEditing);
  NotifyAboutToPost();
  TDataFile& file = open_->file;
  uint8_t* buffer = open_->buffer.data();
  uint8_t value[256];
  for (const TFieldDef& def : file.FieldDefs()) {
    if (def.required && !file.GetField(def, buffer, value)) {
      FailPlain(FormatMessage(kMsgFieldRequired, {def.name}));
    }
  }
  uint32_t n;
  if (state_ == TTableState::Insert) {
    file.InsertRecord(buffer);
    n = file.CurrentRecord();
  } else {
    n = open_->edit_record;
    file.SetCurrentRecord(n);
    file.UpdateRecord(buffer, true);
  }
  ReleaseBlobs();
  open_->edit_record = 0;
  modified_ = false;
  open_->filters->AfterPost(n);
  SettleOnRecord();
  SetState(TTableState::Browse);
  NotifyDataSetChanged();
}

void TEngineTable::Cancel() {
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) return;
  ReleaseBlobs();
  if (state_ == TTableState::Edit) open_->file.UnlockRecord(open_->edit_record);
  open_->edit_record = 0;
  modified_ = false;
  Shown(false, false);
  SetState(TTableState::Browse);
  NotifyDataSetChanged();
}

void TEngineTable::Delete() {
  RequireOpen();
  if (state_ == TTableState::Insert) {
    Cancel();
    return;
  }
  if (IsEmpty()) Fail(kMsgDataSetEmpty);
  RequireWritable();
  TDataFile& file = open_->file;
  TCursor& cursor = *open_->cursor;
  ReleaseBlobs();
  const uint32_t n = cursor.RecordNumber();
  file.SetCurrentRecord(n);
  file.DeleteRecord();
  if (state_ == TTableState::Edit) file.UnlockRecord(n);
  open_->edit_record = 0;
  modified_ = false;
  open_->filters->AfterDelete(n);
  SettleOnRecord();
  SetState(TTableState::Browse);
  NotifyDataSetChanged();
}

void TEngineTable::ReleaseBlobs() {
  for (TBlobStream* stream : streams_) stream->Detach();
  streams_.clear();
  if (!open_) return;
  if (TBlobFile* blobs = open_->file.BlobFile()) blobs->ReleaseAllBlobs();
}

void TEngineTable::DropLocateClone() {
  if (!open_) return;
  open_->locate_clone.reset();
  open_->locate_fields.clear();
}

// ---------------------------------------------------------------------------
// Field objects

TField& TEngineTable::DeclareField(std::string name, TFieldType kind, int size, bool required) {
  RequireClosed(kMsgDataSetOpen);
  declared_.push_back(std::unique_ptr<TField>(new TField(*this, std::move(name), kind, size, required)));
  return *declared_.back();
}

void TEngineTable::ClearDeclaredFields() {
  RequireClosed(kMsgDataSetOpen);
  declared_.clear();
}

TField& TEngineTable::Fields(int position) const {
  if (position < 0 || position >= FieldCount()) {
    FailPlain(FormatMessage(kMsgFieldNotFound, {std::to_string(position)}));
  }
  return *fields_[position];
}

TField* TEngineTable::FindField(std::string_view name) const {
  for (TField* field : fields_) {
    if (SameName(field->Name(), name)) return field;
  }
  return nullptr;
}

TField& TEngineTable::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) Fail(FormatMessage(kMsgFieldNotFound, {name}));
  return *field;
}

const TDataFile& TEngineTable::DataFile() const {
  RequireOpen();
  return open_->file;
}

const uint8_t* TEngineTable::CurrentBuffer() const {
  RequireOpen();
  return open_->buffer.data();
}

uint8_t* TEngineTable::BeginFieldWrite(const TField& field) const {
  RequireOpen();
  if (state_ != TTableState::Edit && state_ != TTableState::Insert) FailPlain(kMsgNotEditing);
  if (field.ReadOnly()) FailPlain(FormatMessage(kMsgFieldReadOnly, {field.Name()}));
  return open_->buffer.data();
}

void TEngineTable::EndFieldWrite(TField& field) {
  modified_ = true;
  NotifyFieldChanged(field);
}

uint32_t TEngineTable::OwnerOfBuffer() const {
  switch (state_) {
    case TTableState::Insert:
      return 0;
    case TTableState::Edit:
      return open_->edit_record;
    default:
      return open_->cursor->OnRecord() ? open_->cursor->RecordNumber() : 0;
  }
}

void TEngineTable::ReadBlob(const TField& field,
                            const std::function<void(const std::vector<uint8_t>&)>& use) const {
  static const std::vector<uint8_t> kNothing;
  const TFieldDef& def = field.Def();
  uint8_t* buffer = open_->buffer.data();
  TDataFile& file = open_->file;
  TBlobFile* blobs = file.BlobFile();
  if (blobs == nullptr) {
    use(kNothing);
    return;
  }
  if (const TBlobBuffer* open = blobs->FindOpenBlob(buffer, def)) {
    use(open->Bytes());
    return;
  }
  if (GetBlobOffset(def, buffer) == 0) {
    use(kNothing);
    return;
  }
  const TBlobBuffer& blob = blobs->OpenBlob(buffer, def, OwnerOfBuffer(), TBlobMode::Read);
  try {
    use(blob.Bytes());
  } catch (...) {
    blobs->CloseBlob(buffer, def);
    file.EndCursorOperation();
    throw;
  }
  blobs->CloseBlob(buffer, def);
  file.EndCursorOperation();
}

bool TEngineTable::BlobIsNull(const TField& field) const {
  const TFieldDef& def = field.Def();
  const uint8_t* buffer = open_->buffer.data();
  if (TBlobFile* blobs = open_->file.BlobFile()) {
    if (const TBlobBuffer* open = blobs->FindOpenBlob(buffer, def)) return open->Size() == 0;
  }
  return GetBlobOffset(def, buffer) == 0;
}

TBlobBuffer& TEngineTable::WritableBlob(const TField& field) {
  uint8_t* buffer = BeginFieldWrite(field);
  TDataFile& file = open_->file;
  TBlobFile* blobs = file.BlobFile();
  if (blobs == nullptr || !field.IsBlob()) FailPlain(FormatMessage(kMsgNotBlobField, {field.Name()}));
  TBlobBuffer& blob = blobs->OpenBlob(buffer, field.Def(), OwnerOfBuffer(), TBlobMode::Write);
  file.EndCursorOperation();
  return blob;
}

void TEngineTable::BlobWritten(TField& field) {
  const TFieldDef& def = field.Def();
  uint8_t* buffer = open_->buffer.data();
  // The indicator follows the open blob: present while it holds bytes.
  uint8_t marker[4];
  std::memcpy(marker, buffer + def.offset + 1, sizeof marker);
  open_->file.SetField(def, buffer, marker);
  EndFieldWrite(field);
}

std::unique_ptr<TBlobStream> TEngineTable::CreateBlobStream(TField& field, int mode) {
  RequireOpen();
  if (!field.IsBlob()) FailPlain(FormatMessage(kMsgNotBlobField, {field.Name()}));
  std::unique_ptr<TBlobStream> stream(new TBlobStream(*this, field, mode));
  StreamOpened(stream.get());
  return stream;
}

void TEngineTable::StreamOpened(TBlobStream* stream) { streams_.push_back(stream); }

void TEngineTable::StreamClosed(TBlobStream* stream) {
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

// ---------------------------------------------------------------------------
// Views

void TEngineTable::DisableControls() {
  if (disable_count_++ == 0) state_at_disable_ = state_;
}

void TEngineTable::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ > 0) return;
  if (state_ != state_at_disable_) NotifyStateChanged();
  if (Active()) NotifyDataSetChanged();
}

void TEngineTable::AttachView(TTableView* view) {
  if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void TEngineTable::DetachView(TTableView* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

namespace {

// Views may detach themselves while notified: each notification walks a copy.
template <typename TCall>
void ForEachView(const std::vector<TTableView*>& views, TCall call) {
  const std::vector<TTableView*> copy = views;
  for (TTableView* view : copy) call(*view);
}

}  // namespace

void TEngineTable::NotifyActiveChanged() {
  if (!ControlsDisabled()) ForEachView(views_, [](TTableView& v) { v.ActiveChanged(); });
}

void TEngineTable::NotifyStateChanged() {
  if (!ControlsDisabled()) ForEachView(views_, [](TTableView& v) { v.StateChanged(); });
}

void TEngineTable::NotifyDataSetChanged() {
  if (!ControlsDisabled()) ForEachView(views_, [](TTableView& v) { v.DataSetChanged(); });
}

void TEngineTable::NotifyRecordMoved() {
  if (!ControlsDisabled()) ForEachView(views_, [](TTableView& v) { v.RecordMoved(); });
}

void TEngineTable::NotifyFieldChanged(TField& field) {
  if (!ControlsDisabled()) ForEachView(views_, [&](TTableView& v) { v.FieldChanged(field); });
}

void TEngineTable::NotifyAboutToPost() {
  ForEachView(views_, [](TTableView& v) { v.AboutToPost(); });
}

}  // namespace kestrel::engine
