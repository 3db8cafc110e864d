// TFilterIndex: comparisons of a field with a constant (and null tests)
// answered from the keys of an index whose first key field is that field,
// without reading records.
//
// The constant becomes the first key part; the answer is the run of keys
// between a low and a high bound, found by the subtree counts:
//
//   =, string prefix   keys whose first part (or its first 1 + prefix bytes) equals the constant's
//   >, >=, <, <=       keys above / from / below / up to it, among keys whose field is not null
//   <>                 the inversion of =
//   is null            keys whose first byte is 0 (also = with the empty text)
//   is not null        keys whose first byte is 1 (also <> with the empty text)
//
// Whichever of the hits and their complement holds fewer keys is walked, so
// a range over most of the table costs its small remainder. Unlike record
// reading, a null field is never less or greater than a constant here.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/cursor/record_bitmap.h"
#include "engine/filter/filter_tree.h"

namespace kestrel::engine {

class TDataFile;

class TFilterIndex {
 public:
  // The slot whose index answers the comparison `node` alone (primary
  // first, then the secondaries in slot order), or -1. String comparisons
  // need the index's case setting; a table without a primary index, or
  // with a language id other than 0 for a string field, uses none.
  static int ChooseSlot(TDataFile& file, const TFilterNode& node);

  // The records of `incoming` (live records) that pass `node`, whose
  // index_slot is set.
  static TRecordBitmap Answer(TDataFile& file, const TFilterNode& node, const TRecordBitmap& incoming);

 private:
  // None when another user's change was found while the keys were read.
  static std::optional<TRecordBitmap> TryAnswer(TDataFile& file, const TFilterNode& node,
                                                const TRecordBitmap& incoming);
};

}  // namespace kestrel::engine
