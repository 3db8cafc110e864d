/*
 * Turns indents into handle positions with integer arithmetic, and dropped handle positions into
 * whole points by dividing pixel distances by the screen's scale and rounding.
 */
#include "richbar/indent_conversion.h"

#include <cmath>

namespace kestrel::richbar {
namespace {

// Points to ruler pixels at a fixed 96 pixels per inch, truncated toward zero.
int RulerPixels(int points) { return points * 4 / 3; }

// Nearest integer; halves go away from zero.
int Rounded(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

TRulerPositions RulerPositionsFor(const TParagraphIndents& indents, int ruler_client_width) {
  // Left and first are summed before scaling, so truncation happens once: first 10 and left -1
  // give 9 * 4 / 3 + 2 = 14.
  return TRulerPositions{
      .first = RulerPixels(indents.first) + 2,
      .left = RulerPixels(indents.left + indents.first) + 2,
      .right = (ruler_client_width - 6) - RulerPixels(indents.right + 6),
  };
}

double PixelsPerPoint(double pixels_per_inch) { return pixels_per_inch / 72.0; }

int FirstIndentFromRuler(int indent_first, int margin_left, double pixels_per_point) {
  // At 96 dpi, a handle at 50 and a margin at 20 give 30 / (4/3) + 4 = 26.5, hence 27.
  return Rounded((indent_first - margin_left) / pixels_per_point + 4);
}

int LeftIndentFromRuler(int indent_left, int indent_first, double pixels_per_point) {
  return Rounded((indent_left - indent_first) / pixels_per_point);
}

int RightIndentFromRuler(int ruler_width, int margin_right, int indent_right, double pixels_per_point) {
  return Rounded((ruler_width - margin_right - indent_right - 4) / pixels_per_point);
}

}  // namespace kestrel::richbar
