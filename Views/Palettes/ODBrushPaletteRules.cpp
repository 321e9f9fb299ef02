/*
 * Holds the arithmetic behind the brush palettes and the cross-hair preview, free of widgets.
 * Number fields pass from typed text to a whole number in range and on to a stored value by scale
 * and optional inversion, and the same way back for display. A second part reads and writes the
 * shared corner as text and fits a palette's frame to the best screen. The functions keep no
 * state, and bad text or out-of-range settings end in an empty result, a default or a limit.
 */
#include "Views/Palettes/ODBrushPaletteRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace od {

// Spaces and percent signs at the end are dropped before parsing: " 12.6 % " becomes "12.6" and
// yields 13, while "%" alone leaves nothing and yields none.
std::optional<double> ODBrushNumberFormat::valueForText(const std::string& text) const {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  std::string digits = text.substr(begin);
  while (!digits.empty() && (digits.back() == '%' || digits.back() == ' ')) digits.pop_back();
  if (digits.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(digits.c_str(), &end);
  // Parsing has to reach the end of the text, so "12px" is refused instead of read as 12. The
  // finite test refuses "inf", "nan" and numbers too large for a double, all of which strtod
  // accepts.
  if (end == digits.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return std::clamp(std::round(v), minimum, maximum);
}

std::string ODBrushNumberFormat::textForValue(double value) const {
  // A value that is not finite becomes the minimum first, because clamp lets NaN through and
  // lround has no defined result for it.
  const long whole = std::lround(std::clamp(std::isfinite(value) ? value : minimum, minimum, maximum));
  return std::to_string(whole) + (percent ? "%" : "");
}

// With scale 2 a radius of 5 is stored as the diameter 10. With scale 0.01 and inverse, a
// smoothness of 30 is stored as the hardness 1 - 0.3 = 0.7.
double ODBrushNumberField::storedValueForShown(double shown) const {
  const double v = std::clamp(std::round(shown), format.minimum, format.maximum) * scale;
  return inverse ? 1 - v : v;
}

// Undoes storedValueForShown: hardness 0.7 gives (1 - 0.7) / 0.01, about 30, and the rounding
// removes the floating-point remainder. Stored values outside the range show the nearest limit,
// but the stored value itself stays as it is.
double ODBrushNumberField::shownValueForStored(double stored) const {
  if (!std::isfinite(stored)) stored = registeredDefault;
  const double v = (inverse ? 1 - stored : stored) / scale;
  return std::clamp(std::round(v), format.minimum, format.maximum);
}

namespace {

ODBrushNumberField number(const char* name, const char* key, ODBrushNumberFormat format, double scale, bool inverse,
                          double registeredDefault) {
  return ODBrushNumberField{name, key, format, scale, inverse, registeredDefault};
}

// Dodge and burn: diameter, hardness, spacing and alpha as they are stored, the exposure
// in percent and a tonal range.
#define OD_EXPOSURE_BRUSH(Kind, hardness)                                                              \
  ODBrushPaletteFields {                                                                               \
    {number("diameter", "ODTool" Kind "BrushDiameter", kBrushDiameterFormat, 1, false, 10),            \
     number("hardness", "ODTool" Kind "BrushHardness", kBrushHardnessFormat, 0.01, false, hardness),    \
     number("spacing", "ODTool" Kind "BrushSpacing", kBrushSpacingFormat, 0.01, false, 0.25),           \
     number("alpha", "ODTool" Kind "BrushFlow", kBrushAlphaFormat, 0.01, false, 1),                    \
     number("exposure", "ODTool" Kind "BrushExposure", kBrushExposureFormat, 0.01, false, 0.5)},       \
        ODBrushChoiceField{"range", "ODTool" Kind "BrushRange", 3, 1}                                  \
  }

// Blur, sharpen and sponge: the radius is half the stored diameter and the smoothness the
// hardness turned round, as the soft brush's palette shows them.
#define OD_STRENGTH_BRUSH(Kind, choice)                                                                \
  ODBrushPaletteFields {                                                                               \
    {number("radius", "ODTool" Kind "BrushDiameter", kBrushDiameterFormat, 2, false, 10),              \
     number("smoothness", "ODTool" Kind "BrushHardness", kBrushHardnessFormat, 0.01, true, 0.5),        \
     number("spacing", "ODTool" Kind "BrushSpacing", kBrushSpacingFormat, 0.01, false, 0.25),           \
     number("alpha", "ODTool" Kind "BrushFlow", kBrushAlphaFormat, 0.01, false, 1),                    \
     number("strength", "ODTool" Kind "BrushStrength", kBrushExposureFormat, 0.01, false, 0.5)},       \
        choice                                                                                         \
  }

}  // namespace

std::optional<ODBrushPaletteFields> brushPaletteFieldsForTool(int tool) {
  // The macros build each key by joining neighbouring string literals, so their first argument
  // must be a literal. The names and keys thus last for the whole run, and the plain pointers in
  // the fields can be copied freely.
  switch (tool) {
    // The second argument is the default hardness in stored units: 0 shows as 0% here, and 0.5 for
    // the next tool as 50%.
    case 29: return OD_EXPOSURE_BRUSH("Dodge", 0);
    case 30: return OD_EXPOSURE_BRUSH("Burn", 0.5);
    case 31: return OD_STRENGTH_BRUSH("Blur", std::nullopt);
    case 32: return OD_STRENGTH_BRUSH("Sharpen", std::nullopt);
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    case 33: return OD_STRENGTH_BRUSH("Sponge", (ODBrushChoiceField{"mode", "ODToolSpongeBrushMode", 2, 0}));
    default: return std::nullopt;
  }
}

// ---- The shared position ------------------------------------------------------------------------

std::string stringFromPoint(CGPoint p) {
  char text[96];
  // %g keeps six significant digits, so 1234.5678 is stored as 1234.57.
  std::snprintf(text, sizeof text, "{%g, %g}", p.x, p.y);
  return text;
}

std::optional<CGPoint> pointFromString(const std::string& text) {
  if (text.size() > 200) return std::nullopt;
  double x = 0, y = 0;
  // sscanf reports two numbers even when the closing brace is missing, as in "{1, 2"; consumed
  // then stays -1 and the text is refused. Text after the brace makes consumed smaller than the
  // size and is refused too.
  int consumed = -1;
  if (std::sscanf(text.c_str(), " { %lf , %lf } %n", &x, &y, &consumed) != 2 || consumed != int(text.size()))
    return std::nullopt;
  constexpr double kLimit = 1e6;
  // %lf also reads "nan" and "inf", hence the finite test.
  if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLimit || std::fabs(y) > kLimit) return std::nullopt;
  return CGPointMake(x, y);
}

namespace {

double overlapArea(CGRect a, CGRect b) {
  const double w = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width) - std::max(a.origin.x, b.origin.x);
  const double h = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height) - std::max(a.origin.y, b.origin.y);
  // Both sides must be positive: for rectangles apart in both directions two negative numbers
  // would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

// The distance between two rectangles (0 when they touch or overlap).
double gap(CGRect a, CGRect b) {
  // Each axis counts the empty space between the rectangles, 0 where their spans meet. Spaces of
  // 30 across and 40 up give a distance of 50.
  const double dx = std::max({0.0, b.origin.x - (a.origin.x + a.size.width), a.origin.x - (b.origin.x + b.size.width)});
  const double dy = std::max({0.0, b.origin.y - (a.origin.y + a.size.height), a.origin.y - (b.origin.y + b.size.height)});
  return std::hypot(dx, dy);
}

}  // namespace

CGRect brushPaletteFrame(const std::optional<std::string>& stored, CGRect ownFrame,
                         const std::vector<CGRect>& visibleFrames) {
  // The stored corner is the top-left one, so the height is taken off to get the origin. "{950,
  // 600}" with a size of 200 × 250 gives (950, 350), and on a 1000 × 800 screen the fitting below
  // moves it to (800, 350).
  CGRect r = ownFrame;
  if (auto p = stored ? pointFromString(*stored) : std::nullopt)
    r = CGRectMake(p->x, p->y - ownFrame.size.height, ownFrame.size.width, ownFrame.size.height);
  // With no screen known the frame is returned unfitted, and the search below can count on at
  // least one entry.
  if (visibleFrames.empty()) return r;
  // The screen it overlaps most; off every screen the nearest one.
  const CGRect* best = nullptr;
  // The comparison is strict, so a frame that merely touches a screen's edge doesn't overlap it,
  // and on equal areas the earlier screen wins.
  double bestArea = 0;
  for (const CGRect& f : visibleFrames)
    if (const double a = overlapArea(r, f); a > bestArea) bestArea = a, best = &f;
  if (!best) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const CGRect& f : visibleFrames)
      if (const double d = gap(r, f); d < nearest) nearest = d, best = &f;
  }
  const CGRect v = *best;
  // Moved in, the top-left corner kept where the screen is too small for the whole frame.
  if (r.origin.x + r.size.width > v.origin.x + v.size.width) r.origin.x = v.origin.x + v.size.width - r.size.width;
  // Comes after the right edge's test so that the left edge wins on a narrow screen. Likewise the
  // top is tested after the bottom: 800 high on a screen from 0 to 700, the palette ends at y =
  // -100 with its top at 700.
  if (r.origin.x < v.origin.x) r.origin.x = v.origin.x;
  if (r.origin.y < v.origin.y) r.origin.y = v.origin.y;
  if (r.origin.y + r.size.height > v.origin.y + v.size.height) r.origin.y = v.origin.y + v.size.height - r.size.height;
  return r;
}

// ---- The cross-hair preview -----------------------------------------------------------------------

std::vector<std::string> crossHairPreviewKeys() {
  return {"ODAntialias",
          "ODToolCrossHairLinesType",
          "ODToolCrossHairCenterHole",
          "ODToolCrossHairInnerCircle",
          "ODToolCrossHairOuterCircle",
          "ODToolCrossHairHoleRadius"};
}

double crossHairInnerCircleRadius(double size, bool centerHole, double holeRadius) {
  // For size 20 the radius is 5 without a hole and 20 × (0.8 × 0.25 + 0.2) = 8 with a hole radius
  // of 0.2. The hole radius is a fraction of the size: 0 gives the plain quarter again and 1 the
  // full size.
  return centerHole ? size * ((1 - holeRadius) * 0.25 + holeRadius) : size * 0.25;
}

ODCrossHairPreviewMark crossHairPreviewMark(CGRect bounds) {
  // Bounds of 50 × 50 at the origin give the centre (25, 25) and the size 20. The height affects
  // the centre alone.
  return {CGPointMake(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2),
          bounds.size.width / 2 - 5};
}

// The range is tested on the wide type before narrowing, so a huge stored number can't wrap into a
// valid type.
int crossHairLinesType(long long stored) { return stored >= 0 && stored <= 4 ? int(stored) : 0; }

}  // namespace od
