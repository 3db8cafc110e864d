// TField: one field object of a table object, bound while the table is open
// to the table's field of the same name and reading and writing that field's
// value slot in the table's current record buffer.
//
// Kinds and their accessors (null reads as 0 or empty text):
//   integer kinds  AsInteger; AsString decimal, "" = null, other text that is
//                  no whole number fails ("'%s' is not a valid integer value
//                  for field '%s'"); Value integer or null
//   string         AsString at most Size() characters; Value text or null.
//                  Stored in Windows-1252 when every character fits, else in
//                  UTF-8; read as UTF-8 when the bytes are valid UTF-8 with a
//                  byte of 0x80 or more, else as Windows-1252. The API's
//                  texts are UTF-8.
//   date           AsDateTime the day with no time part; AsString the short
//                  date; Value date-time or null
//   memo and blob  AsString the bytes as they are; Value always text (empty
//                  when the memo holds nothing); SaveToStream, LoadFromStream
// Writing needs the table in Edit or Insert ("Dataset not in edit or insert
// mode") and a field not marked read-only ("Field '%s' cannot be modified");
// each write marks the record changed and raises the field-changed
// notification.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/stream.h"
#include "engine/types/field_type.h"
#include "engine/types/value.h"

namespace kestrel::engine {

class TEngineTable;
struct TFieldDef;

class TField {
 public:
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  const std::string& Name() const { return name_; }
  // The table's kind while bound; the declared kind (or unknown) otherwise.
  TFieldType Kind() const { return kind_; }
  int Size() const { return size_; }
  bool Required() const { return required_; }
  // Position among the table's field objects, from 0.
  int Index() const { return index_; }
  bool Bound() const { return def_ != nullptr; }
  bool IsBlob() const;
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on) { read_only_ = on; }
  TEngineTable& Table() const { return table_; }

  int32_t AsInteger() const;
  void SetAsInteger(int32_t value);
  std::string AsString() const;
  void SetAsString(std::string_view text);
  double AsDateTime() const;
  void SetAsDateTime(double date_time);
  TValue Value() const;
  void SetValue(const TValue& value);
  bool IsNull() const;
  void Clear() { SetValue(TValue()); }

  // Memo and blob fields: the bytes written at the stream's position /
  // replaced by the whole stream read from its beginning.
  void SaveToStream(base::TStream& stream) const;
  void LoadFromStream(base::TStream& stream);

 private:
  friend class TEngineTable;
  TField(TEngineTable& table, std::string name, TFieldType kind, int size, bool required);

  void Bind(const TFieldDef& def, int index);
  void Unbind();
  const TFieldDef& Def() const;

  TEngineTable& table_;
  std::string name_;
  TFieldType kind_;
  int size_;
  bool required_;
  bool read_only_ = false;
  const TFieldDef* def_ = nullptr;
  int index_ = -1;
};

}  // namespace kestrel::engine
