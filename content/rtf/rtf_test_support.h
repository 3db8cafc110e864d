// Shorthands for the RTF tests: documents built in a line or two, and
// readable output when a comparison fails.
#pragma once

#include <ostream>
#include <string>

#include "content/rtf/rtf_document.h"

namespace kestrel::content::rtf {

// Builds character formats and paragraphs from a few values, leaving the other fields at their
// defaults, and prints documents as text. The PrintTo overloads have the form GoogleTest looks up
// by argument type. The one for a document calls the one for paragraphs, which calls the one for
// formats.
inline TCharFormat Font(const std::string& name, int half_points) {
  TCharFormat format;
  format.font_name = name;
  format.half_points = half_points;
  return format;
}

inline TParagraph Paragraph(std::vector<TRun> runs, TCharFormat end_format) {
  TParagraph paragraph;
  paragraph.runs = std::move(runs);
  paragraph.end_format = std::move(end_format);
  return paragraph;
}

inline void PrintTo(const TCharFormat& f, std::ostream* os) {
  *os << "{" << f.font_name << " " << f.half_points << (f.bold ? " b" : "") << (f.italic ? " i" : "")
      << (f.underline ? " ul" : "") << (f.strike ? " strike" : "");
  // The casts print the colour components as numbers even where their type is a character type.
  if (f.color) *os << " cf" << int(f.color->red) << "," << int(f.color->green) << "," << int(f.color->blue);
  if (f.highlight) {
    *os << " hl" << int(f.highlight->red) << "," << int(f.highlight->green) << "," << int(f.highlight->blue);
  }
  *os << "}";
}

// Covers paragraph properties, run texts and formats; pictures, tables and fields do not appear in
// the output.
inline void PrintTo(const TParagraph& p, std::ostream* os) {
  *os << "\n  [align " << static_cast<int>(p.alignment) << (p.bullet ? " bullet" : "") << " fi"
      << p.first_indent << " li" << p.left_indent << " ri" << p.right_indent << " tabs";
  for (int t : p.tabs) *os << " " << t;
  *os << " end";
  PrintTo(p.end_format, os);
  *os << "]";
  for (const TRun& r : p.runs) {
    *os << " \"" << r.text << "\"";
    PrintTo(r.format, os);
  }
}

inline void PrintTo(const TDocument& d, std::ostream* os) {
  for (const TParagraph& p : d.paragraphs) PrintTo(p, os);
}

}  // namespace kestrel::content::rtf
