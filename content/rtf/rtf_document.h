// The neutral document model between RTF and the editor: paragraphs of runs,
// and tables of rows of cells of paragraphs. A run is text, a picture, or a
// group the model does not understand kept as its bytes were read.
// Lengths are in twips (1/1440 inch), font sizes in half points, as RTF
// counts them, so that a read followed by a write changes no number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrel::content::rtf {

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
  bool strike = false;
  std::optional<TColor> color;      // none: the automatic text colour
  std::optional<TColor> highlight;  // none: no background
  // The field the text is the shown result of: its whole instruction group
  // ({\*\fldinst HYPERLINK "..."}) as read; empty for plain text.
  std::string field = {};
  bool operator==(const TCharFormat&) const = default;
};

enum class TPictureKind : uint8_t { kPng, kJpeg };

// A picture the editor shows: the bytes of a PNG or JPEG file.
struct TPicture {
  TPictureKind kind = TPictureKind::kPng;
  std::string data;
  int width = 0;        // \picw: pixels
  int height = 0;       // \pich
  int goal_width = 0;   // \picwgoal: twips, 0 when not given
  int goal_height = 0;  // \pichgoal
  int scale_x = 100;    // \picscalex: percent
  int scale_y = 100;
  bool operator==(const TPicture&) const = default;
};

// A group kept as it was read (\object, pictures of other kinds, unknown
// \* destinations) and written back byte for byte. Shown as a box of its
// size; nothing is shown when the size is 0.
struct TKeptGroup {
  std::string rtf;  // from '{' to its '}'
  int width = 0;    // twips
  int height = 0;
  std::string description;  // what the box says it stands for
  bool operator==(const TKeptGroup&) const = default;
};

// Text in UTF-8. '\t' is a tab, '\n' a line break inside the paragraph. A
// run with a picture or a kept group has no text.
struct TRun {
  std::string text;
  TCharFormat format;
  std::optional<TPicture> picture = {};
  std::optional<TKeptGroup> kept = {};
  bool operator==(const TRun&) const = default;
};

struct TRow;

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
  // Not empty: this entry of the flow is a table, and holds nothing else.
  std::vector<TRow> table;
  // Written out: paragraphs, cells and rows hold each other.
  bool operator==(const TParagraph&) const;
};

enum class TMerge : uint8_t { kNone, kFirst, kContinued };

struct TCell {
  int right_edge = 0;                 // \cellx: twips from the left margin
  TMerge horizontal = TMerge::kNone;  // \clmgf, \clmrg
  TMerge vertical = TMerge::kNone;    // \clvmgf, \clvmrg
  // The cell's other definition words as read (borders, shading, alignment).
  std::string properties;
  std::vector<TParagraph> paragraphs;  // at least one
  bool operator==(const TCell&) const;
};

struct TRow {
  int left = 0;            // \trleft
  int gap = 0;             // \trgaph: half the space between cells
  std::string properties;  // the row's other definition words as read
  std::vector<TCell> cells;
  bool operator==(const TRow&) const;
};

struct TDocument {
  std::vector<TParagraph> paragraphs;
  bool operator==(const TDocument&) const = default;
};

}  // namespace kestrel::content::rtf
