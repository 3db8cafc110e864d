// Conversions between a paragraph's indents (whole points, as the editor
// reports them) and the pixel positions of a ruler's handles. The two
// directions use different formulas (a fixed 4/3 one way, the screen's pixels
// per point the other, with different offsets), so they are not inverses:
// showing a paragraph and dropping a handle where it was shown can move the
// paragraph by a few points.
#pragma once

namespace kestrel::richbar {

// A paragraph's indents in points: the first line's indent, the other lines'
// indent counted from the first line's, and the right indent.
struct TParagraphIndents {
  int first = 0;
  int left = 0;
  int right = 0;
};

// Where the ruler shows a paragraph's indents.
struct TRulerPositions {
  int first = 0;
  int left = 0;
  int right = 0;
};

TRulerPositions RulerPositionsFor(const TParagraphIndents& indents, int ruler_client_width);

// The screen's pixels per point: horizontal pixels per inch / 72.
double PixelsPerPoint(double pixels_per_inch);

// The indents a dropped handle gives the paragraph.
int FirstIndentFromRuler(int indent_first, int margin_left, double pixels_per_point);
int LeftIndentFromRuler(int indent_left, int indent_first, double pixels_per_point);
int RightIndentFromRuler(int ruler_width, int margin_right, int indent_right, double pixels_per_point);

}  // namespace kestrel::richbar
