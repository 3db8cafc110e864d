/*
 * Moves values between callers and one field of the table's current record. Bind attaches the
 * field to a definition, and nearly every accessor goes through Def(), which throws while there is
 * none. From there the path splits: ordinary fields are converted in the record buffer by the
 * field_access functions, while memo and blob fields go through the table's blob calls. Writes are
 * bracketed by BeginFieldWrite and EndFieldWrite, or by WritableBlob and BlobWritten.
 */
#include "engine/field.h"

#include <vector>

#include "engine/EngineTable.h"
#include "engine/blob/blob_buffer.h"
#include "engine/data/data_file.h"
#include "engine/errors/database_error.h"
#include "engine/errors/error_codes.h"
#include "engine/field_access.h"

namespace kestrel::engine {

TField::TField(TEngineTable& table, std::string name, TFieldType kind, int size, bool required)
    : table_(table), name_(std::move(name)), kind_(kind), size_(size), required_(required) {}

// Keeps a pointer to `def`, not a copy, so the definition has to outlive the binding. Size()
// depends on the kind: the declared size where there is one, the scale for BCD (scale 4 gives 4),
// otherwise 0.
void TField::Bind(const TFieldDef& def, int index) {
  def_ = &def;
  index_ = index;
  kind_ = FieldTypeOf(def.type, def.subtype);
  size_ = HasDeclaredSize(kind_) ? def.size : (kind_ == kFieldBcd ? def.scale : 0);
  required_ = def.required;
}

void TField::Unbind() {
  def_ = nullptr;
  index_ = -1;
}

const TFieldDef& TField::Def() const {
  // Unbound means the table is closed (or the field was declared for another table).
  if (def_ == nullptr) table_.RequireOpen();
  // Reached when RequireOpen returned, so the table is open but has no field bound under this
  // name.
  if (def_ == nullptr) throw EDatabaseError(FormatMessage(kMsgFieldNotFound, {name_}));
  return *def_;
}

// Tests def_ directly rather than through Def(), so it answers on an unbound field without
// throwing. The fallback relies on the blob kinds being contiguous in TFieldType.
bool TField::IsBlob() const {
  return def_ != nullptr ? def_->IsBlob() : kind_ >= kFieldBlob && kind_ <= kFieldTypedBinary;
}

TValue TField::Value() const {
  const TFieldDef& def = Def();
  if (def.IsBlob()) {
    // A blob's value is text even when it holds nothing; to tell a null blob apart, ask IsNull,
    // which goes to the table.
    std::string text;
    table_.ReadBlob(*this,
                    [&](const std::vector<uint8_t>& bytes) { text.assign(bytes.begin(), bytes.end()); });
    return TValue::Text(std::move(text));
  }
  return ReadFieldValue(table_.DataFile(), def, table_.CurrentBuffer());
}

void TField::SetValue(const TValue& value) {
  const TFieldDef& def = Def();
  if (def.IsBlob()) {
    const std::string text =
        value.IsNull() ? std::string() : value.ToText(table_.DataFile().LiteralFormats());
    TBlobBuffer& blob = table_.WritableBlob(*this, TBlobMode::Replace);
    // Null and empty text end alike: the length becomes 0 and nothing is written.
    blob.Truncate(0);
    if (!text.empty())
      blob.Write(0, static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()));
    table_.BlobWritten(*this);
    return;
  }
  uint8_t* buffer = table_.BeginFieldWrite(*this);
  // A value that cannot be converted throws here, so EndFieldWrite is reached only after a
  // successful store.
  StoreFieldValue(table_.DataFile(), def, buffer, value, name_);
  table_.EndFieldWrite(*this);
}

bool TField::IsNull() const {
  const TFieldDef& def = Def();
  if (def.IsBlob()) return table_.BlobIsNull(*this);
  return ReadFieldValue(table_.DataFile(), def, table_.CurrentBuffer()).IsNull();
}

int32_t TField::AsInteger() const {
  const TValue value = Value();
  if (value.IsNull()) return 0;
  int64_t number = 0;
  // A value outside the 32-bit range fails instead of wrapping: 3000000000 from an unsigned 32-bit
  // field throws.
  if (!value.ToInteger(&number) || number < INT32_MIN || number > INT32_MAX) {
    throw EDatabaseError(
        FormatMessage(kMsgInvalidInteger, {value.ToText(table_.DataFile().LiteralFormats()), name_}));
  }
  return static_cast<int32_t>(number);
}

void TField::SetAsInteger(int32_t value) { SetValue(TValue::Integer(value)); }

std::string TField::AsString() const {
  const TFieldDef& def = Def();
  if (def.IsBlob()) return Value().ToText(table_.DataFile().LiteralFormats());
  return FieldText(table_.DataFile(), def, table_.CurrentBuffer());
}

// Takes StoreFieldText rather than SetValue for ordinary fields, because there an empty text
// clears a number or date instead of failing to parse.
void TField::SetAsString(std::string_view text) {
  const TFieldDef& def = Def();
  if (def.IsBlob()) {
    SetValue(TValue::Text(std::string(text)));
    return;
  }
  uint8_t* buffer = table_.BeginFieldWrite(*this);
  StoreFieldText(table_.DataFile(), def, buffer, text, name_);
  table_.EndFieldWrite(*this);
}

double TField::AsDateTime() const {
  const TValue value = Value();
  double date_time = 0;
  // Null and the date-time 0 give the same result; IsNull tells them apart.
  if (value.IsNull()) return 0;
  if (!value.ToDateTime(table_.DataFile().LiteralFormats(), &date_time)) {
    throw EDatabaseError(
        FormatMessage(kMsgInvalidDate, {value.ToText(table_.DataFile().LiteralFormats()), name_}));
  }
  return date_time;
}

void TField::SetAsDateTime(double date_time) { SetValue(TValue::DateTime(date_time)); }

void TField::SaveToStream(base::TStream& stream) const {
  if (!Def().IsBlob()) throw EDatabaseError(FormatMessage(kMsgNotBlobField, {name_}));
  table_.ReadBlob(*this, [&](const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) stream.Write(bytes.data(), bytes.size());
  });
}

void TField::LoadFromStream(base::TStream& stream) {
  if (!Def().IsBlob()) throw EDatabaseError(FormatMessage(kMsgNotBlobField, {name_}));
  TBlobBuffer& blob = table_.WritableBlob(*this, TBlobMode::Replace);
  const int64_t size = stream.Size();
  // Checked before the cast below, which would cut a larger size down to 32 bits.
  if (size < 0 || size > int64_t{kMaxBlobLength}) table_.DataFile().Fail(kErrBlobLength);
  blob.Truncate(static_cast<uint32_t>(size));
  stream.SetPosition(0);
  size_t read = 0;
  std::vector<uint8_t>& bytes = blob.MutableBytes();
  // Read may deliver less than asked, so the loop goes on until the buffer is full or a read
  // returns nothing.
  while (read < bytes.size()) {
    const size_t got = stream.Read(bytes.data() + read, bytes.size() - read);
    if (got == 0) break;
    read += got;
  }
  // Drops the part no read filled: a stream that announced 100 bytes but gave 60 leaves a blob of
  // 60.
  blob.Truncate(static_cast<uint32_t>(read));
  table_.BlobWritten(*this);
}

}  // namespace kestrel::engine
