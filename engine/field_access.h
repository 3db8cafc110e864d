// The value conversions of the field objects, on a record buffer of an open
// data file: a TValue read from a stored field and stored into one. Used by
// TField on the table's current record and by Locate on its search record.
// Memo and blob fields are not handled here: their bytes live in the blob
// file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types/value.h"

namespace kestrel::engine {

class TDataFile;
struct TFieldDef;

// The API's UTF-8 text as a string field stores it: Windows-1252 when every
// character has a Windows-1252 byte, else UTF-8; cut to `max_bytes` without
// splitting a character.
std::string StoredText(std::string_view utf8, size_t max_bytes);
// A stored string as UTF-8: the bytes as they are when they are valid UTF-8
// holding a byte of 0x80 or more, else read as Windows-1252.
std::string ApiText(std::string_view stored);

// Null, or the field's value: integer kinds as integers, float, BCD and
// currency as floats, date, time and timestamp as date-times, strings as
// UTF-8 text, bytes as text of the raw bytes.
TValue ReadFieldValue(const TDataFile& file, const TFieldDef& def, const uint8_t* record);
// Stores `value` (null clears the field) converted to the field's kind;
// EDatabaseError with the value's text and `field_name` when it has no form
// of that kind.
void StoreFieldValue(const TDataFile& file, const TFieldDef& def, uint8_t* record, const TValue& value,
                     std::string_view field_name);
// The field's text as AsString gives it (empty for null).
std::string FieldText(const TDataFile& file, const TFieldDef& def, const uint8_t* record);
// AsString := text: for the number and date kinds "" clears the field and
// the text is parsed; strings store the text.
void StoreFieldText(const TDataFile& file, const TFieldDef& def, uint8_t* record, std::string_view text,
                    std::string_view field_name);

}  // namespace kestrel::engine
