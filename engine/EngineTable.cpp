// TEngineTable's life: failures and checks, paths and files, open and close,
// and its views. Its settings, structure changes, moves, changes and field
// objects are in EngineTable_<part>.cpp.
#include "engine/EngineTable.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "base/text.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "engine/create/table_creator.h"
#include "engine/errors/database_error.h"
#include "engine/open_table.h"

namespace kestrel::engine {

namespace {

// Opens and closes a table and tells its views about it. Open turns the settings into a path and
// file settings, opens the data file, then builds the cursor, record buffer, fields and index list
// and the filter on top of it; Close takes these down before the file. The open parts live in
// open_, while state_, bof_, eof_ and modified_ must agree with it, which AssertState checks.
// Notifications go to the attached views and, apart from the one before a post, are held back
// while controls are disabled.
bool NamesDirectory(std::string_view name) { return name.find_first_of(":\\/") != std::string_view::npos; }

// A primary index is reported as unique even when its slot does not say so.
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
  // Puts the table's name in front when it has one: a table named Orders gives "Orders: " and then
  // the message.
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
      // An empty result has no current record; then both ends must be set at once.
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

// The caller must bring cursor, edit record and modified_ in line with the new state first,
// because AssertState checks them before the views hear of it. Setting the current state again
// does nothing.
void TEngineTable::SetState(TTableState state) {
  if (state == state_) return;
  state_ = state;
  AssertState();
  NotifyStateChanged();
}

// ---------------------------------------------------------------------------
// Paths and files

std::string TEngineTable::TablePath() const {
  if (table_name_.empty()) FailPlain(kMsgMissingTableName);
  std::string directory;
  // A database name without a colon or slash is not taken as a directory; the path is then the
  // table name alone. "C:\data " becomes "C:/data" before TableDirectory gets it.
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
  // Passes on what was asked for. read_only_ is taken from the file once it is open and may
  // differ.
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
  // Kept in a local until the file is open, so a failure up to there leaves the table closed with
  // nothing to undo.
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
    // The list must exist before FillIndexDefs and SelectInitialIndex, which both read it.
    open_->indexes = IndexChoiceList(open_->file.IndexFile(), open_->file.FieldDefs());
    BuildFields();
    FillIndexDefs();
    SelectInitialIndex();
    open_->compiled_filter = CompileExpression(filter_, filter_options_);
    ActivateFilter();
  } catch (...) {
    // Declared fields outlive this attempt, so those already bound must let go of the file's
    // definitions. The filters and the cursor go before the file they work on.
    for (TField* field : fields_) field->Unbind();
    fields_.clear();
    made_.clear();
    open_->filters.reset();
    open_->cursor.reset();
    open_.reset();
    throw;
  }
  read_only_ = open_->file.ReadOnly();
  ++own_changes_;
  // Set directly and not through SetState, whose check would run before DoFirst has placed the
  // cursor. The views get a single ActiveChanged at the end instead.
  state_ = TTableState::Browse;
  modified_ = false;
  DoFirst();
  AssertState();
  NotifyActiveChanged();
}

void TEngineTable::Close() {
  if (!Active()) return;
  ReleaseBlobs();
  // Taking the parts out of open_ lets the table become inactive at once, while the file stays
  // alive in the local until it has been closed.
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
    // The destructor runs whether the file's Close returns or throws, so the views hear of the
    // closing either way. ActiveChanged must not throw here, since an exception leaving a
    // destructor ends the program.
    TEngineTable& table;
    ~TNotify() { table.NotifyActiveChanged(); }
  } notify{*this};
  open->file.Close();
}

void TEngineTable::BuildFields() {
  const std::vector<TFieldDef>& defs = open_->file.FieldDefs();
  // Declared fields replace the table's own list and keep their own order: with C and A declared
  // on a table of A, B, C, C gets position 0, A gets 1, and B has no field.
  if (!declared_.empty()) {
    for (const std::unique_ptr<TField>& field : declared_) {
      auto def = std::find_if(defs.begin(), defs.end(), [&](const TFieldDef& d) {
        return base::EqualsIgnoringCase(d.name, field->Name());
      });
      if (def == defs.end()) Fail(FormatMessage(kMsgFieldNotFound, {field->Name()}));
      field->Bind(*def, static_cast<int>(fields_.size()));
      fields_.push_back(field.get());
    }
    return;
  }
  for (const TFieldDef& def : defs) {
    made_.push_back(std::unique_ptr<TField>(new TField(*this, def.name, kFieldUnknown, 0, false)));
    made_.back()->Bind(def, static_cast<int>(fields_.size()));
    // fields_ holds plain pointers to objects owned by made_ or declared_, so it has to be cleared
    // before made_ is.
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
  // Field names win over an index name when both are set. With neither, the cursor keeps the order
  // it started with.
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
  // Checked first because TablePath throws on an empty name. A path that is too long still throws.
  if (table_name_.empty()) return false;
  TDataFile file(session_);
  file.SetInMemory(in_memory_);
  file.SetFileName(TablePath());
  return file.Exists();
}

// ---------------------------------------------------------------------------
// Views

void TEngineTable::DisableControls() {
  // Calls nest, and the outermost one remembers the state.
  if (disable_count_++ == 0) state_at_disable_ = state_;
}

void TEngineTable::EnableControls() {
  if (disable_count_ == 0) return;
  if (--disable_count_ > 0) return;
  // Compares just the two ends: going from Browse to Edit and back sends no StateChanged, but an
  // open table still reports DataSetChanged.
  if (state_ != state_at_disable_) NotifyStateChanged();
  if (Active()) NotifyDataSetChanged();
}

void TEngineTable::AttachView(TTableView* view) {
  // A view attached twice is listed once, so it is notified once and one DetachView removes it.
  if (std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void TEngineTable::DetachView(TTableView* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

namespace {

// Views may detach themselves while notified: each notification walks a copy.
template <typename TCall>
void ForEachView(const std::vector<TTableView*>& views, TCall call) {
  // A view detached during the walk is still called from the copy, so it must stay alive until the
  // walk is over.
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

// Sent even while controls are disabled, unlike the notifications above.
void TEngineTable::NotifyAboutToPost() {
  ForEachView(views_, [](TTableView& v) { v.AboutToPost(); });
}

}  // namespace kestrel::engine
