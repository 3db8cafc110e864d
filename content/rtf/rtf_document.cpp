/*
 * Compares the model by value, descending from a paragraph to its table's rows, their cells and
 * the cells' paragraphs until no table is left. A field added to one of these structs must be
 * added here too, or documents differing only there compare equal.
 */
#include "content/rtf/rtf_document.h"

namespace kestrel::content::rtf {

bool TParagraph::operator==(const TParagraph& other) const {
  return alignment == other.alignment && bullet == other.bullet && first_indent == other.first_indent &&
         left_indent == other.left_indent && right_indent == other.right_indent && tabs == other.tabs &&
         runs == other.runs && end_format == other.end_format && table == other.table;
}

bool TCell::operator==(const TCell& other) const {
  return right_edge == other.right_edge && horizontal == other.horizontal && vertical == other.vertical &&
         properties == other.properties && paragraphs == other.paragraphs;
}

bool TRow::operator==(const TRow& other) const {
  return left == other.left && gap == other.gap && properties == other.properties && cells == other.cells;
}

}  // namespace kestrel::content::rtf
