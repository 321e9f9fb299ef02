/*
 * Holds the decisions and arithmetic behind the toolbox and its pop-ups, apart from any widget, so
 * they can be checked with plain values. Typed text becomes a number within a range, pattern
 * numbers are turned into matrix cells or custom indexes and back, and tool numbers, tags and
 * colour depths are looked up in switches. Only the aspect ratios touch stored state, which they
 * read from and write to the preferences at each call. Input without an answer gives an empty
 * optional, an empty title, a zero or a default choice.
 */
#include "Views/Palettes/ODToolSettingsRules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

namespace od {

// Several tool numbers may share one kind; 14 and 18 differ from 15 and 19 only in the first flag.
// A number without a case gets the default choice.
ODToolSettingsChoice toolSettingsForTool(int tool) {
  using K = ODToolSettingsKind;
  switch (tool) {
    case 3: return {K::selectionOptions, false, true};
    case 4: return {K::ellipseSelection, false, true};
    case 5: return {K::magicPen, false, false};
    case 8: return {K::eraser, false, false};
    case 9: return {K::pen, false, false};
    case 10: return {K::eyedropper, false, false};
    case 11: return {K::fill, false, false};
    case 12: return {K::line, false, true};
    case 14: case 18: return {K::shape, true, true};
    case 15: case 19: return {K::shape, false, true};
    case 21: return {K::transparency, false, true};
    case 22: return {K::stamp, false, true};
    case 24: return {K::smudge, false, false};
    case 25: return {K::slicePalette, false, true};
    case 28: return {K::softBrushPalette, false, false};
    case 29: case 30: case 31: case 32: case 33: return {K::retouchBrushPalette, false, false};
    case 20: return {K::text, false, true};
    case 27: case 127: return {K::whitePoint, false, true};
    case 34: return {K::crossHair, false, false};
    default: return {};
  }
}

// Gives no value when the text is blank or not wholly a number, so the caller can tell bad text
// from a number outside the range, which is moved to the nearer end.
std::optional<std::int64_t> ODSettingsRange::valueForText(const std::string& text) const {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  const std::string digits = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  // Refuses text where nothing was read, where something follows the number, as in "12px", and the
  // "inf" and "nan" that strtod accepts.
  if (end == digits.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  // The ends are compared as doubles before rounding, because llround has no defined result for a
  // number too large for its type, such as 1e300.
  if (v <= double(minimum)) return minimum;
  if (v >= double(maximum)) return maximum;
  return clamp(std::llround(v));
}

// Numbers from 1000 on are custom patterns: 1005 gives index 5, while 999 gives none.
std::optional<std::int64_t> ODPatternIndexes::customPatternSelection(std::int64_t documentIndex) {
  if (documentIndex < 1000) return std::nullopt;
  return documentIndex - 1000;
}

std::int64_t ODPatternIndexes::documentIndexForCustomPattern(std::int64_t index) { return 1000 + index; }

// Cells are counted row by row from 0, so with 19 columns index 19 is row 1, column 0. A custom
// pattern's index, such as 1004, has no cell.
std::optional<std::pair<int, int>> ODPatternIndexes::cellForIndex(std::int64_t matrixIndex) {
  if (matrixIndex < 0 || matrixIndex >= std::int64_t(kRows) * kColumns) return std::nullopt;
  return std::pair<int, int>{int(matrixIndex / kColumns), int(matrixIndex % kColumns)};
}

namespace {

// The stored entry as whole numbers (the preferences hold them as sizes).
void aspectEntry(ODUserDefaultsBridge* p, int entry, double* w, double* h) {
  *w = *h = 0;
  // Without preferences both sides stay 0, so the getters return 0.
  if (p) p->userDefinedAspectRationForIndex(entry, w, h);
}

}  // namespace

std::int64_t ODUserDefinedAspectRatios::aspectX(int entry) const {
  double w, h;
  aspectEntry(preferences_, entry, &w, &h);
  return std::int64_t(std::trunc(w));
}

std::int64_t ODUserDefinedAspectRatios::aspectY(int entry) const {
  double w, h;
  aspectEntry(preferences_, entry, &w, &h);
  return std::int64_t(std::trunc(h));
}

// The preferences store both sides of an entry together, so the height is read first and written
// back unchanged; only the new width is held to the range.
void ODUserDefinedAspectRatios::setAspectX(int entry, std::int64_t width) {
  double w, h;
  aspectEntry(preferences_, entry, &w, &h);
  if (preferences_) preferences_->setUserDefinedAspectRation(double(aspectRatioFormatter.clamp(width)), h, entry);
}

void ODUserDefinedAspectRatios::setAspectY(int entry, std::int64_t height) {
  double w, h;
  aspectEntry(preferences_, entry, &w, &h);
  if (preferences_) preferences_->setUserDefinedAspectRation(w, double(aspectRatioFormatter.clamp(height)), entry);
}

// The two escaped bytes are the multiplication sign in UTF-8, so the result must be read as UTF-8;
// 4 and 5 give "User-defined (4 × 5)".
std::string userDefinedFormatTitle(double width, double height) {
  char text[96];
  std::snprintf(text, sizeof text, "User-defined (%.0f \xC3\x97 %.0f)", width, height);
  return text;
}

// An empty result tells the caller to use the item's own text.
std::string selectionModeTitleForTag(std::int64_t tag) {
  switch (tag) {
    case 1: return "None";
    case 3: return "Square";
    case 5: return "16 x 9";
    case 6: return "15 x 10";
    case 7: return "18 x 13";
    case 8: return "4 x 3";
    case 9: return "10 x 8";
    case 11: return "10 x 15";
    case 12: return "13 x 18";
    case 13: return "3 x 4";
    case 14: return "8 x 10";
    case 16: return "Monitor";
    case 17: return "Selection";
    case 18: return "Image";
    case 20: return "User. 1";
    case 21: return "User. 2";
    case 22: return "User. 3";
    case 23: return "User. 4";
    default: return {};
  }
}

const char* popUpCellImageState(bool enabled, bool highlighted) {
  if (!enabled) return "Over";
  return highlighted ? "Pressed" : "Normal";
}

// The ends keep their widths and the centre takes the rest, so the pieces join without a gap.
ODPopUpCellPieces popUpCellPieces(CGRect frame, double l, double r) {
  const double x = frame.origin.x, y = frame.origin.y, h = frame.size.height;
  const double center = frame.size.width - l - r;
  return {CGRectMake(x, y, l, h), CGRectMake(x + l, y, center, h), CGRectMake(x + l + center, y, r, h)};
}

ODPopUpLine popUpLineForTag(std::int64_t tag, CGRect frame, double r) {
  const double w = double(tag < 1 ? 1 : tag > 8 ? 8 : tag);
  double y = frame.origin.y + frame.size.height / 2;
  // Even widths move by half a point so that their edges fall on halves as those of odd widths do:
  // around a middle of 9, width 3 spans 7.5 to 10.5 and width 2 spans 7.5 to 9.5.
  if (std::int64_t(w) % 2 == 0) y -= 0.5;
  return {w, y, 10, frame.size.width - 10 - r};
}

CGPoint toolboxTopLeftForPoint(CGPoint p, double w, CGRect u) {
  const double x = p.x + w, y = p.y - 10;
  // The point tested is one width to the right and 10 lower; one exactly on the far edge counts as
  // outside.
  const bool inside = x >= u.origin.x && x < u.origin.x + u.size.width && y >= u.origin.y && y < u.origin.y + u.size.height;
  if (inside) return p;
  return CGPointMake(u.origin.x + u.size.width - w - 2, p.y);
}

int indexColorCount(std::int64_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Matches indexColorCount: 16 colours make two rows of 8, and 256 make eight rows of 32.
int indexColorRows(std::int64_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
    case 2: return 1;
    case 4: return 2;
    case 8: return 8;
    default: return 0;
  }
}

std::optional<int> indexColorChoice(int index, std::int64_t bitsPerPixel, std::size_t loaded) {
  const int i = index < 0 ? 0 : index;
  // Held to the depth's colours: 2 to the power of the depth, and to the table loaded.
  const std::int64_t colours = bitsPerPixel >= 0 && bitsPerPixel <= 16 ? (std::int64_t(1) << bitsPerPixel) : 0;
  // At 4 bits index 15 is the last allowed, and with only 10 colours loaded index 12 is refused as
  // well. A negative index was already raised to 0.
  if (i >= colours || std::size_t(i) >= loaded) return std::nullopt;
  return i;
}

}  // namespace od
