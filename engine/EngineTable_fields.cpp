// The field objects of TEngineTable: declared fields, their values in the
// record buffer and their memo streams.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text.h"
#include "engine/EngineTable.h"
#include "engine/blob/blob_file.h"
#include "engine/errors/database_error.h"
#include "engine/format/field_value.h"
#include "engine/open_table.h"

namespace kestrel::engine {

// Gives field objects and memo streams their access to the record buffer. A plain write runs from
// BeginFieldWrite, which checks the state and hands out the buffer, to EndFieldWrite, which marks
// the change and notifies; a memo write goes through WritableBlob and BlobWritten and ends in the
// same EndFieldWrite. Memo reads prefer a blob already open on the buffer to the blob file. Open
// streams are listed in streams_, so the table can detach them when it drops the blobs.
TField& TEngineTable::DeclareField(std::string name, TFieldType kind, int size, bool required) {
  RequireClosed(kMsgDataSetOpen);
  // The vector holds pointers, so a TField& returned earlier stays valid as more are declared,
  // until ClearDeclaredFields destroys it.
  declared_.push_back(std::unique_ptr<TField>(new TField(*this, std::move(name), kind, size, required)));
  return *declared_.back();
}

void TEngineTable::ClearDeclaredFields() {
  RequireClosed(kMsgDataSetOpen);
  declared_.clear();
}

TField& TEngineTable::Fields(int position) const {
  // Positions count from 0: with 3 fields, 2 is the last and 3 fails with the number shown in
  // place of a name.
  if (position < 0 || position >= FieldCount()) {
    FailPlain(FormatMessage(kMsgFieldNotFound, {std::to_string(position)}));
  }
  return *fields_[position];
}

TField* TEngineTable::FindField(std::string_view name) const {
  for (TField* field : fields_) {
    if (base::EqualsIgnoringCase(field->Name(), name)) return field;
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
  // Set before the notification, so a view that moves the table from its handler has this change
  // posted, not cancelled.
  modified_ = true;
  NotifyFieldChanged(field);
}

// The record number that blobs of the buffer are opened under. A new record has none yet, so
// Insert gives 0, as does a cursor that stands on no record.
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

// The bytes passed to `use` are good only during the call, as a blob opened here is closed right
// after it. Without a blob file, or with offset 0, `use` still runs, on an empty vector.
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
  // An open blob may hold bytes not yet posted, so it wins over the file.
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
    // The same closing steps as on the normal path, so a throwing `use` leaves no blob open.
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
    // Judged by size, so a memo emptied but not yet posted already counts as null.
    if (const TBlobBuffer* open = blobs->FindOpenBlob(buffer, def)) return open->Size() == 0;
  }
  return GetBlobOffset(def, buffer) == 0;
}

TBlobBuffer& TEngineTable::WritableBlob(const TField& field, TBlobMode mode) {
  uint8_t* buffer = BeginFieldWrite(field);
  TDataFile& file = open_->file;
  TBlobFile* blobs = file.BlobFile();
  if (blobs == nullptr || !field.IsBlob()) FailPlain(FormatMessage(kMsgNotBlobField, {field.Name()}));
  // Stays open on return, unlike in ReadBlob, until ReleaseBlobs drops it on post, cancel or
  // delete.
  TBlobBuffer& blob = blobs->OpenBlob(buffer, field.Def(), OwnerOfBuffer(), mode);
  file.EndCursorOperation();
  return blob;
}

void TEngineTable::BlobWritten(TField& field) {
  const TFieldDef& def = field.Def();
  uint8_t* buffer = open_->buffer.data();
  // The indicator follows the open blob: present while it holds bytes.
  uint8_t marker[4];
  // Skips one byte at def.offset and sets the next 4 aside, so SetField does not read from the
  // bytes it writes.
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

// The pointer does not own the stream; the caller of CreateBlobStream does.
void TEngineTable::StreamOpened(TBlobStream* stream) { streams_.push_back(stream); }

void TEngineTable::StreamClosed(TBlobStream* stream) {
  // Finds nothing, and changes nothing, when ReleaseBlobs has already emptied the list.
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

}  // namespace kestrel::engine
