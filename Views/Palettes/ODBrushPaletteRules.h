// The toolkit-free rules of the retouching brushes' palettes and of the cross-hair tool's
// pop-up: which fields each brush palette shows and which user default each edits (and
// how a shown number becomes a stored one), where a brush palette opens (the one shared
// top-left corner of every brush palette, kept on a screen), and the geometry of the
// cross-hair preview.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Fields -----------------------------------------------------------------------------------

/// The number format of a field: whole numbers from minimum to maximum, "%" after the
/// number where percent is set.
struct ODBrushNumberFormat {
  double minimum, maximum;
  bool percent;
  /// The typed text's number (a "%" after it allowed) rounded to a whole one and brought
  /// into the range; none for text that is no number.
  std::optional<double> valueForText(const std::string& text) const;
  /// The value rounded and within the range, as the field shows it.
  std::string textForValue(double value) const;
};
inline constexpr ODBrushNumberFormat kBrushDiameterFormat{1, 500, false};
inline constexpr ODBrushNumberFormat kBrushHardnessFormat{0, 100, true};
inline constexpr ODBrushNumberFormat kBrushSpacingFormat{1, 200, true};
inline constexpr ODBrushNumberFormat kBrushAlphaFormat{0, 100, true};
inline constexpr ODBrushNumberFormat kBrushExposureFormat{0, 100, true};

/// One numeric field of a brush palette: the shown number is stored × scale under the
/// key (inverse: 1 − shown × scale, the smoothness that is the hardness turned round).
struct ODBrushNumberField {
  const char* name;  // "diameter", "radius", "hardness", "smoothness", "spacing", "alpha", "exposure", "strength"
  const char* key;
  ODBrushNumberFormat format;
  double scale;
  bool inverse;
  double registeredDefault;
  /// The stored value the shown number stands for.
  double storedValueForShown(double shown) const;
  /// The number a stored value shows: rounded and within the format's range.
  double shownValueForStored(double stored) const;
};
/// One choice of a brush palette stored as an integer (the tonal range, the sponge mode).
struct ODBrushChoiceField {
  const char* name;  // "range", "mode"
  const char* key;
  int count;
  int registeredDefault;
  /// A stored value outside the choices shows the default.
  int shownIndexForStored(long long stored) const {
    return stored >= 0 && stored < count ? int(stored) : registeredDefault;
  }
};
struct ODBrushPaletteFields {
  std::vector<ODBrushNumberField> numbers;  // in the palette's order
  std::optional<ODBrushChoiceField> choice;
};
/// The fields of the palette of a retouching brush (tools 29 to 33); none for another
/// tool.
std::optional<ODBrushPaletteFields> brushPaletteFieldsForTool(int tool);
/// Whether the tool is one of the brushes whose palettes share one position (28 to 33).
inline bool isBrushPaletteTool(int tool) { return tool >= 28 && tool <= 33; }

// ---- The shared position ------------------------------------------------------------------------

inline constexpr const char* kBrushPalettePositionKey = "ODBrushPalettePosition";
/// "{x, y}": a point as the stored position keeps it.
std::string stringFromPoint(CGPoint p);
/// The point of a "{x, y}" text; none for any other text, and for numbers that are not
/// finite or lie beyond any screen a desktop can have (±1e6).
std::optional<CGPoint> pointFromString(const std::string& text);

/// Where a brush palette of frame ownFrame (its own, autosaved one) opens (screen
/// coordinates, y upward): with a stored top-left corner at that corner, its size
/// unchanged; then, like a frame without one, moved into the visible frame of the screen
/// it overlaps most, or of the nearest screen when it overlaps none, so that it can always
/// be reached.
CGRect brushPaletteFrame(const std::optional<std::string>& stored, CGRect ownFrame,
                         const std::vector<CGRect>& visibleFrames);

// ---- The cross-hair preview -----------------------------------------------------------------------

/// The user defaults whose change redraws the cross-hair preview (the last mark size the
/// tool used is not one of them).
std::vector<std::string> crossHairPreviewKeys();
/// The inner circle's radius for a mark of that size: a quarter of the size without a
/// centre hole, size × ((1 − holeRadius) × 0.25 + holeRadius) with one.
double crossHairInnerCircleRadius(double size, bool centerHole, double holeRadius);
/// The mark the preview draws in its bounds: at their centre, of size width / 2 − 5.
struct ODCrossHairPreviewMark {
  CGPoint center;
  double size;
};
ODCrossHairPreviewMark crossHairPreviewMark(CGRect bounds);
/// The lines type a stored value draws (0 to 4; others draw type 0).
int crossHairLinesType(long long stored);

}  // namespace od
