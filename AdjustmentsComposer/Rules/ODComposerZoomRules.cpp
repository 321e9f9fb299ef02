/*
 * Converts between zoom factors, numbered zoom steps and percent text, and between crop edges,
 * crop rectangles and typed side lengths. The code keeps no changing state: functions take plain
 * values and return new ones. Zoom 1 means 100 %, while the step tables hold percents, hence the
 * factors of 100. Zooming in or out goes from a zoom to a fractional step, then to the
 * neighbouring whole step and back to a zoom. Crop values are fractions of the image, with edges
 * measured from the top and rectangles from the bottom.
 */
#include "AdjustmentsComposer/Rules/ODComposerZoomRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace od {

namespace ODComposerZoomRules {

// Must stay ascending, since lookups take the first entry not below the zoom. An entry's position
// is its step number.
const std::array<double, 13>& scaleGradations() {
  static const std::array<double, 13> t{5, 6.25, 8.33, 12.5, 16.67, 25, 33.33, 50, 66.67, 85, 100, 150, 200};
  return t;
}

// Starts with the same 13 entries as the shorter table, so a step number up to 12 means the same
// percent in both.
const std::array<double, 19>& allScaleGradations() {
  static const std::array<double, 19> t{5,  6.25, 8.33, 12.5, 16.67, 25,   33.33, 50,   66.67, 85,
                                        100, 150, 200,  300,  400,   500, 1000,  2000, 5000};
  return t;
}

double clampedZoom(double zoom) {
  if (!std::isfinite(zoom)) return 1;
  return std::clamp(zoom, kZoomMinimum, kZoomMaximum);
}

double imageScaleGradation(double zoom) {
  const auto& t = scaleGradations();
  const double z = zoom * 100;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] < z) continue;
    const double before = i == 0 ? 0.0 : t[i - 1];
    // Interpolates back from the step above: 90 % lies between 85 (step 9) and 100 (step 10),
    // giving 10 - 10/15 = 9.33. Below 5 % the result is negative.
    return double(i) + (z - t[i]) / (t[i] - before);
  }
  return kImageScaleGradationMaximum;
}

std::optional<double> zoomForImageScaleGradation(double gradation) {
  const double i = std::round(gradation);
  // Written as a negated range test so that NaN is refused too, before the cast to an index.
  if (!(i >= kImageScaleGradationMinimum && i <= kImageScaleGradationMaximum)) return std::nullopt;
  return scaleGradations()[std::size_t(i)] / 100;
}

int imageAllScaleGradation(double zoom) {
  const auto& t = allScaleGradations();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] >= zoom * 100) return int(i);
  return kImageAllScaleGradationMaximum;
}

std::optional<double> zoomForAllScaleGradation(double gradation) {
  const double i = std::round(gradation);
  if (!(i >= 0 && i <= kImageAllScaleGradationMaximum)) return std::nullopt;
  return allScaleGradations()[std::size_t(i)] / 100;
}

bool isValidAllScaleGradation(double gradation) {
  const auto zoom = zoomForAllScaleGradation(gradation);
  // A step may be in the table and still be invalid, because the zoom limits decide as well.
  return zoom && *zoom * 100 >= kZoomMinimum * 100 && *zoom * 100 <= kZoomMaximum * 100;
}

std::string imageScaleAsPercent(double zoom) {
  char text[64];
  const double p = zoom * 100;
  std::snprintf(text, sizeof text, p >= 80 ? "%.0lf%%" : "%.1lf%%", p);
  return text;
}

std::optional<double> zoomForPercentText(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  // Parsing stops at the first character that is no number, so "150%" gives 1.5. The result is not
  // held to the zoom limits.
  if (end == begin || !std::isfinite(v)) return std::nullopt;
  return v / 100;
}

bool canZoomIn(double zoom) { return imageScaleGradation(zoom) < kImageScaleGradationMaximum; }
bool canZoomOut(double zoom) { return imageScaleGradation(zoom) > kImageScaleGradationMinimum; }

std::optional<double> zoomInTarget(double zoom) {
  if (!canZoomIn(zoom)) return std::nullopt;
  // From 9.33 this gives step 10; from exactly 10 it gives 11, so a zoom already on a step still
  // moves.
  return zoomForImageScaleGradation(std::floor(imageScaleGradation(zoom)) + 1);
}

std::optional<double> zoomOutTarget(double zoom) {
  if (!canZoomOut(zoom)) return std::nullopt;
  return zoomForImageScaleGradation(std::ceil(imageScaleGradation(zoom)) - 1);
}

double originSizeZoom(double xdpi, double ydpi) {
  if (!(xdpi > 0 && ydpi > 0) || !std::isfinite(xdpi) || !std::isfinite(ydpi)) return 0;
  // At 72 dpi one pixel is one point; 300 dpi gives 0.24. With unequal resolutions the higher one
  // decides.
  return std::min(72 / xdpi, 72 / ydpi);
}

double windowSizeZoom(CGSize frame, double backingScale, CGSize image) {
  if (!(image.width > 0 && image.height > 0)) return 0;
  const double s = backingScale > 0 ? backingScale : 1;
  // The margin of 4 is taken off in points, before scaling to pixels: a width of 804 at backing
  // scale 2 leaves 1600.
  const double w = std::max(0.0, frame.width - 4) * s, h = std::max(0.0, frame.height - 4) * s;
  return std::min(w / image.width, h / image.height);
}

double workingScale(double zoom, double fit) { return std::min(1.0, std::max(std::min(1.0, zoom), fit)); }

MenuItemState validateZoomByPercents(int tag, double zoom) {
  MenuItemState s;
  s.enabled = isValidAllScaleGradation(tag);
  const auto entry = zoomForAllScaleGradation(tag);
  // Both tests are needed: 90 % rounds up to the 100 % step but differs in whole percent. The 1e-9
  // keeps products such as 28.999999999999996 from truncating to 28.
  s.on = entry && imageAllScaleGradation(zoom) == tag &&
         std::trunc(zoom * 100 + 1e-9) == std::trunc(*entry * 100 + 1e-9);
  return s;
}

MenuItemState validateFittedZoom(double zoom, double fittedZoom) {
  MenuItemState s;
  s.on = std::trunc(zoom * 100 + 1e-9) == std::trunc(fittedZoom * 100 + 1e-9);
  return s;
}

}  // namespace ODComposerZoomRules

namespace ODComposerCropRules {

// The vertical axis flips: top 0.2 and bottom 0.9 become y 0.1 and height 0.7.
CGRect rectForEdges(const Edges& e) { return CGRectMake(e.left, 1 - e.bottom, e.right - e.left, e.bottom - e.top); }

Edges edgesForRect(CGRect r) {
  if (r == CGRectZero) return {};
  return {r.origin.x, r.origin.x + r.size.width, 1 - (r.origin.y + r.size.height), 1 - r.origin.y};
}

bool cropsAnything(const Edges& e) { return e.left != 0 || e.right != 1 || e.top != 0 || e.bottom != 1; }

// An uncropped image is shown as the zero rectangle, which edgesForRect turns back into default
// edges.
CGRect viewRectForEdges(const Edges& e) { return cropsAnything(e) ? rectForEdges(e) : CGRectZero; }

double validatedSide(double value, double imageSide) {
  // Unusable input selects the whole side instead of the nearest limit: 0 or 5000 on a side of
  // 4000 both give 4000.
  if (!std::isfinite(value) || value < 1 || value > imageSide) return imageSide;
  return value;
}

double fractionForSide(double side, double imageSide) {
  if (!(side >= 1) || !(imageSide > 0)) return 1;
  return side / imageSide;
}

Edges edgesWithWidthFraction(Edges e, double fraction, bool fixedProportion) {
  const double w = e.right - e.left;
  // Left and top stay put; halving the width from 0.5 to 0.25 halves a height of 0.8 to 0.4.
  if (fixedProportion && w > 0) e.bottom = e.top + (e.bottom - e.top) * fraction / w;
  e.right = e.left + fraction;
  return e;
}

Edges edgesWithHeightFraction(Edges e, double fraction, bool fixedProportion) {
  const double h = e.bottom - e.top;
  if (fixedProportion && h > 0) e.right = e.left + (e.right - e.left) * fraction / h;
  e.bottom = e.top + fraction;
  return e;
}

// A crop view without a crop shows the whole image: a typed side starts from it.
static CGRect wholeWhenEmpty(CGRect r) { return CGRectIsEmpty(r) ? CGRectMake(0, 0, 1, 1) : r; }

CGRect rectWithWidthFraction(CGRect r, double fraction, bool fixedProportion) {
  // Also keeps the divisions below from meeting a zero width.
  r = wholeWhenEmpty(r);
  if (fixedProportion) {
    const double h = fraction * r.size.height / r.size.width;
    // Moves the origin so that the top edge stays: y 0.2 with height 0.8 shrinking to 0.4 gives y
    // 0.6.
    r.origin.y += r.size.height - h;
    r.size.height = h;
  }
  r.size.width = fraction;
  return r;
}

CGRect rectWithHeightFraction(CGRect r, double fraction, bool fixedProportion) {
  r = wholeWhenEmpty(r);
  const double top = r.origin.y + r.size.height;
  r.origin.y = top - fraction;
  // Must come before the height is overwritten, as the ratio needs the old one.
  if (fixedProportion) r.size.width = r.size.width * fraction / r.size.height;
  r.size.height = fraction;
  return r;
}

}  // namespace ODComposerCropRules

}  // namespace od
