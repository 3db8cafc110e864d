// The value conversions of a full rebuild: a field's stored value bytes in
// an old definition turned into the value bytes of the new definition of the
// same field.
//
//   FROM            TO
//   same type       unchanged; strings cut to the new size (never inside a
//                   UTF-8 character of a UTF-8 text), bytes and the raw
//                   types cut or zero-padded, BCD moved to the new scale
//   string          date, time, timestamp, boolean, int16, int32, uint16,
//                   float, BCD: the text read in the table's literal formats
//   date            string (short date), timestamp (at midnight)
//   time            string (long time), timestamp (on 30 December 1899)
//   timestamp       string (short date, then the long time unless midnight),
//                   date (its day), time (its time)
//   boolean         string ("True"/"False"), int16, int32, uint16, BCD (0 or 1)
//   int16           string, boolean (non-zero), int32, uint16, float, BCD
//   int32           string, int16 and uint16 (the low 16 bits), float, BCD
//   float           string, int16, int32, uint16, BCD
//   BCD             string, int16, int32, uint16, float
//   uint16          string, boolean (non-zero), int16, int32, float, BCD
//   each of these   bytes: the stored value bytes, cut or zero-padded
//
// Between 16-bit integers of the other signedness the low 16 bits are kept,
// as from int32. Floats and BCD become integers rounded to the nearest,
// halves away from zero. Every other pair, and a blob on either side (the
// rebuild copies blobs itself), is not converted.
//
// A conversion fails when the pair is not listed, the text is unreadable,
// the number does not fit the new type (or loses BCD digits), a number's
// text does not fit the new string, or the old value is no valid value of
// its type. The bytes are then what the conversion produced: a cut text, and
// zero for everything else.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/format/field_def.h"
#include "engine/format/literal_format.h"

namespace kestrel::engine {

struct TConversion {
  bool converted = false;      // false: the rebuild reports the value as lost
  std::vector<uint8_t> bytes;  // to.stored_length value bytes
};

// `from_value` holds from.stored_length value bytes of a value that is not
// null. Both definitions have their stored lengths laid out.
TConversion ConvertValue(const TFieldDef& from, const uint8_t* from_value, const TFieldDef& to,
                         const TLiteralFormat& formats);

}  // namespace kestrel::engine
