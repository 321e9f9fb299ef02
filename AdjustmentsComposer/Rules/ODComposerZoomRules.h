// The composer's zoom and crop arithmetic without a toolkit: the slider's thirteen and the
// menu's nineteen gradations, the percent text, the zoom steps and the zoom menu's
// validation, the fitted zooms and the working scale, the conversions between the crop
// effect's edges and the crop view's rectangle, and the crop fields' pixel rules.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

namespace ODComposerZoomRules {

inline constexpr double kZoomMinimum = 0.05;
inline constexpr double kZoomMaximum = 2.0;
inline constexpr int kImageScaleGradationMinimum = 0;
inline constexpr int kImageScaleGradationMaximum = 12;
inline constexpr int kImageAllScaleGradationMaximum = 18;

/// The slider's gradations in percent, 0 to 12.
const std::array<double, 13>& scaleGradations();
/// The zoom menu's gradations in percent, tags 0 to 18.
const std::array<double, 19>& allScaleGradations();

/// The zoom held to 5 % … 200 %.
double clampedZoom(double zoom);
/// The continuous slider position of a zoom (between two indexes for a zoom between
/// their gradations).
double imageScaleGradation(double zoom);
/// The zoom of the nearest whole index; none outside 0 … 12.
std::optional<double> zoomForImageScaleGradation(double gradation);
/// The first menu index whose gradation is at least the zoom, else 18.
int imageAllScaleGradation(double zoom);
/// The zoom of the nearest whole menu index; none outside 0 … 18.
std::optional<double> zoomForAllScaleGradation(double gradation);
/// The nearest whole index lies in 0 … 18 and its entry between 5 % and 200 %.
bool isValidAllScaleGradation(double gradation);

/// "%.0lf%%" from 80 % up, else "%.1lf%%".
std::string imageScaleAsPercent(double zoom);
/// The zoom of a typed percent ("66.7%", "150"); none for no number.
std::optional<double> zoomForPercentText(const std::string& text);

bool canZoomIn(double zoom);
bool canZoomOut(double zoom);
/// The next step up (floor + 1) or down (ceil − 1) from a zoom; none at either end.
std::optional<double> zoomInTarget(double zoom);
std::optional<double> zoomOutTarget(double zoom);

/// min(72 / xdpi, 72 / ydpi); 0 for no resolution.
double originSizeZoom(double xdpi, double ydpi);
/// The smaller of the frame (less 4 on each side, in backing pixels) over the image; 0
/// for no image.
double windowSizeZoom(CGSize frame, double backingScale, CGSize image);
/// The working copy's scale: never above full size, never below what fills the window.
double workingScale(double zoom, double fit);

/// The zoom menu's validation.
struct MenuItemState {
  bool enabled = true;
  std::optional<bool> on;  ///< none: the state stays
};
MenuItemState validateZoomByPercents(int tag, double zoom);
/// The origin-size and window-size items: on when the whole percents agree.
MenuItemState validateFittedZoom(double zoom, double fittedZoom);

}  // namespace ODComposerZoomRules

namespace ODComposerCropRules {

/// The crop effect's edges (fractions, top and bottom from the top edge).
struct Edges {
  double left = 0, right = 1, top = 0, bottom = 1;
  friend bool operator==(const Edges&, const Edges&) = default;
};
/// The view's rectangle (origin bottom-left) of the edges: x = left, y = 1 − bottom,
/// width = right − left, height = bottom − top.
CGRect rectForEdges(const Edges& e);
/// The edges of a view rectangle; the zero rectangle is no crop.
Edges edgesForRect(CGRect r);
/// Whether the edges crop anything.
bool cropsAnything(const Edges& e);
/// The view's rectangle for the effect: the zero rectangle when nothing is cropped.
CGRect viewRectForEdges(const Edges& e);

/// A typed width or height: below 1 or above the image's side is the image's side.
double validatedSide(double value, double imageSide);
/// The fraction a typed side gives: 1 below one pixel, else side / image side.
double fractionForSide(double side, double imageSide);
/// The effect after a typed width (or height): with a fixed proportion the other side
/// follows.
Edges edgesWithWidthFraction(Edges e, double fraction, bool fixedProportion);
Edges edgesWithHeightFraction(Edges e, double fraction, bool fixedProportion);
/// The crop view's rectangle after a typed width (or height); the top edge stays.
CGRect rectWithWidthFraction(CGRect r, double fraction, bool fixedProportion);
CGRect rectWithHeightFraction(CGRect r, double fraction, bool fixedProportion);

}  // namespace ODComposerCropRules

}  // namespace od
