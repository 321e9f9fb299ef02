// The toolkit-free rules of the toolbox's pop-ups and pop-up buttons: which settings a
// double click on a tool opens, the numeric limits of the settings fields, the pattern
// numbers of the pattern pop-up, the four user-defined aspect ratios, the titles of the
// selection formats and the geometry of the drawn pop-up buttons.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODUserDefaultsBridge;

// ---- What a double click opens --------------------------------------------------------------

enum class ODToolSettingsKind {
  none,
  pen,
  magicPen,
  eraser,
  eyedropper,
  fill,
  line,
  shape,
  stamp,
  smudge,
  softBrushPalette,
  retouchBrushPalette,
  text,
  whitePoint,
  crossHair,
  selectionOptions,
  ellipseSelection,
  transparency,
  slicePalette,
};
struct ODToolSettingsChoice {
  ODToolSettingsKind kind = ODToolSettingsKind::none;
  /// The shape pop-up's fill controls (the filled shapes only).
  bool enableFillAttributes = false;
  /// Whether the pop-up is given the image's document data.
  bool documentData = false;
};
/// The settings a double click on the tool's button opens; none for the tools without
/// settings (move, hand, lasso, polygon lasso, zoom and unknown numbers). The rectangle
/// selection tool opens the selection options dialog, the transparency tool the
/// transparency dialog, the slice tool the slice palette.
ODToolSettingsChoice toolSettingsForTool(int tool);

// ---- Numeric fields -------------------------------------------------------------------------

/// The range of a whole-number settings field: a value outside comes to the nearer
/// limit.
struct ODSettingsRange {
  std::int64_t minimum, maximum;
  std::int64_t clamp(std::int64_t v) const { return v < minimum ? minimum : v > maximum ? maximum : v; }
  /// The typed text's number rounded and brought into the range; none for no number.
  std::optional<std::int64_t> valueForText(const std::string& text) const;
};
inline constexpr ODSettingsRange toleranceFormatter{0, 255};
inline constexpr ODSettingsRange widthHeightFormatter{1, 50};
inline constexpr ODSettingsRange eyedropperRadiusFormatter{1, 10};
inline constexpr ODSettingsRange fillToleranceFormatter{0, 255};
inline constexpr ODSettingsRange arrowSizeFormatter{1, 30};
inline constexpr ODSettingsRange stampRadiusFormatter{1, 255};
inline constexpr ODSettingsRange stampSmoothnessFormatter{0, 100};
inline constexpr ODSettingsRange toolSizeFormatter{1, 100};
inline constexpr ODSettingsRange aspectRatioFormatter{1, 32000};

// ---- Pattern numbers -------------------------------------------------------------------------

/// The document numbers the built-in patterns from 1 and the custom ones from 1000.
struct ODPatternIndexes {
  static constexpr int kRows = 2, kColumns = 19;
  /// The matrix index the document's number stands for (number − 1); a custom pattern's
  /// index lies beyond the matrix and selects no cell.
  static std::int64_t toolPatternIndex(std::int64_t documentIndex) { return documentIndex - 1; }
  /// The custom pattern the number selects; none for a built-in one.
  static std::optional<std::int64_t> customPatternSelection(std::int64_t documentIndex);
  /// The number stored for the matrix cell at (row, column).
  static std::int64_t documentIndexForCell(int row, int column) { return std::int64_t(kColumns) * row + column + 1; }
  /// The number stored for the custom pattern of that list index.
  static std::int64_t documentIndexForCustomPattern(std::int64_t index);
  /// The cell a matrix index shows (none outside the matrix).
  static std::optional<std::pair<int, int>> cellForIndex(std::int64_t matrixIndex);
};

// ---- User-defined aspect ratios ----------------------------------------------------------------

/// The four ratios of the preferences as whole numbers; every read goes to the
/// preferences and every write stores the entry at once, within 1 to 32000.
class ODUserDefinedAspectRatios {
 public:
  explicit ODUserDefinedAspectRatios(ODUserDefaultsBridge* preferences) : preferences_(preferences) {}
  /// Width (x) and height (y) of entry 0 to 3; 0 without preferences.
  std::int64_t aspectX(int entry) const;
  std::int64_t aspectY(int entry) const;
  void setAspectX(int entry, std::int64_t width);
  void setAspectY(int entry, std::int64_t height);

 private:
  ODUserDefaultsBridge* preferences_;
};

/// "User-defined (4 × 3)": the title of the selection format of user ratio entry 0 to 3.
std::string userDefinedFormatTitle(double width, double height);

// ---- Selection formats ------------------------------------------------------------------------

/// The selection format kind of the item that edits the user-defined ratios; never
/// stored.
inline constexpr int kEditAspectRatiosFormatKind = 25;
/// The title of a selection format kind ("Square" for 3); empty for a kind without one.
std::string selectionModeTitleForTag(std::int64_t tag);

// ---- Drawn pop-up buttons ----------------------------------------------------------------------

/// Which image set a drawn pop-up button uses: "Normal" enabled, "Pressed" enabled and
/// pressed, "Over" disabled.
const char* popUpCellImageState(bool enabled, bool highlighted);
/// The three pieces of a drawn button's frame: left and right as wide as their normal
/// images (l and r), the centre between them.
struct ODPopUpCellPieces {
  CGRect left, center, right;
};
ODPopUpCellPieces popUpCellPieces(CGRect frame, double l, double r);
/// The line a line button draws for its selected item's tag: width 1 to 8, at the
/// frame's middle (half a point less for even widths), from x 10 to frame width − 10 − r.
struct ODPopUpLine {
  double width, y, x0, x1;
};
ODPopUpLine popUpLineForTag(std::int64_t tag, CGRect frame, double r);

/// Where the toolbox (width w) following the main window puts its top-left corner for
/// the requested point p, with u the union of the screens' visible frames (y upward):
/// p itself when (p.x + w, p.y − 10) lies on the screens, else 2 points inside their
/// right edge at p's height.
CGPoint toolboxTopLeftForPoint(CGPoint p, double w, CGRect u);

/// The index colour pop-up's grid for an image of that depth: 1, 2, 4 and 8 bits per
/// pixel show 2, 4, 16 and 256 colours in 1, 1, 2 and 8 rows; other depths none.
int indexColorCount(std::int64_t bitsPerPixel);
int indexColorRows(std::int64_t bitsPerPixel);
/// The entry a click on index i chooses (a negative index counts as 0); none when it
/// lies beyond the depth's colours or the colours loaded, and the pop-up stays open.
std::optional<int> indexColorChoice(int index, std::int64_t bitsPerPixel, std::size_t loaded);

}  // namespace od
