// TFilterEvaluator: one filter of a cursor, its evaluation tree over an open
// data file; tests single records and evaluates the whole filter into the
// bitmap of the records that pass.
//
// Record evaluation takes the right operand first: AND is false without its
// left operand when the right one is false, OR true when the right one is
// true. A null field holds its zero value (0, empty text, day 0):
//
//   is null / is not null          the field's null flag / its negation
//   = / <> with the empty text      is null / is not null (empty texts are stored as null)
//   =                               both null: true; one null: false; else equal values
//   <>                              both null: false; one null: true; else unequal values
//   <, >, <=, >=                    the values as they are, a null side with its zero value
//   string compare                  = / <> of the texts over the prefix, case-insensitive
//                                   when asked; the null rules of = and <>
//
// A comparison an index answers counts a null field as neither less nor
// greater than anything, in the bitmap and in the record test alike, so a
// record posted later is judged the way a rebuild would judge it.
//
// Whole-filter evaluation: nodes of level 0 are answered by their index,
// level 2 nodes by reading the records still in question; AND hands its left
// result to its right operand, OR and NOT combine bitmaps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "engine/cursor/record_bitmap.h"
#include "engine/filter/filter_tree.h"

namespace kestrel::engine {

class TDataFile;

// One side of a comparison: the engine type and the value bytes (a text
// without its zero; a null field with its zero bytes).
struct TFilterValue {
  uint8_t type = 0;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  bool null = false;
};

class TFilterEvaluator {
 public:
  // `file` must outlive the evaluator.
  TFilterEvaluator(TDataFile& file, TFilterTree tree);
  static std::unique_ptr<TFilterEvaluator> FromCompiled(std::span<const uint8_t> block, TDataFile& file);

  const TFilterTree& Tree() const { return tree_; }

  // Whether `record` (a record buffer of the file) passes.
  bool Passes(const uint8_t* record) const;

  // The records of `incoming` (live records) that pass. Starts over when a
  // record read finds that another user changed the table.
  TRecordBitmap Evaluate(const TRecordBitmap& incoming);

  // The order of two values: < 0, 0, > 0, or nullopt for types that do not
  // compare. Texts compare byte by byte (upper-cased a-z when
  // `case_insensitive`) over `prefix` bytes, or with 0 over the longer
  // text and its terminating zero, a text before its extensions; with a
  // `rank` (a table with a language id other than 0: each byte's place in
  // the table's collation) characters compare by their places, the order
  // its index keys have. Numbers compare as numbers, a BCD by its value; a
  // date against a timestamp as its first millisecond; booleans only for
  // equality of their truth.
  static std::optional<int> CompareValues(const TFilterValue& left, const TFilterValue& right,
                                          bool case_insensitive, size_t prefix,
                                          const std::array<uint8_t, 256>* rank = nullptr);

 private:
  bool Test(const TFilterNode& node, const uint8_t* record) const;
  bool TestComparison(const TFilterNode& node, const uint8_t* record) const;
  // The records of `incoming` that pass `node`; false when a read was cut short.
  bool Narrow(const TFilterNode& node, const TRecordBitmap& incoming, TRecordBitmap& result);
  bool ReadEach(const TFilterNode& node, const TRecordBitmap& incoming, TRecordBitmap& result);

  TDataFile& file_;
  TFilterTree tree_;
  // Each byte's place in the collation of a table with a language id other than 0.
  std::optional<std::array<uint8_t, 256>> rank_;
};

}  // namespace kestrel::engine
