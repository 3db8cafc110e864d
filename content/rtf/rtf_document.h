// The neutral document model between RTF and the editor: paragraphs of runs.
// Lengths are in twips (1/1440 inch), font sizes in half points, as RTF
// counts them, so that a read followed by a write changes no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::rtf {

struct TColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const TColor&) const = default;
};

// The default size of RTF text: 12 points.
inline constexpr int kDefaultHalfPoints = 24;

struct TCharFormat {
  std::string font_name;  // empty: the document's default font
  int half_points = kDefaultHalfPoints;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<TColor> color;      // none: the automatic text colour
  std::optional<TColor> highlight;  // none: no background
  bool operator==(const TCharFormat&) const = default;
};

// Text in UTF-8. '\t' is a tab, '\n' a line break inside the paragraph.
struct TRun {
  std::string text;
  TCharFormat format;
  bool operator==(const TRun&) const = default;
};

enum class TAlignment { kLeft, kCenter, kRight, kJustify };

struct TParagraph {
  TAlignment alignment = TAlignment::kLeft;
  bool bullet = false;
  int first_indent = 0;  // first line, relative to left_indent
  int left_indent = 0;
  int right_indent = 0;
  std::vector<int> tabs;  // tab stops from the left edge, ascending
  std::vector<TRun> runs;
  // The format of the paragraph mark: what an empty paragraph is typed in.
  TCharFormat end_format;
  bool operator==(const TParagraph&) const = default;
};

struct TDocument {
  std::vector<TParagraph> paragraphs;
  bool operator==(const TDocument&) const = default;
};

}  // namespace kestrel::rtf
