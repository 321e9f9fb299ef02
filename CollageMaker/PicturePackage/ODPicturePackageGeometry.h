// Where the picture package puts things: the rule that places a picture in its zone
// (shared by the page view and the rendered page, so both look alike), the transform
// that fits the page into the view, and the geometry of editing zones with knobs.
// View geometry is unflipped (y grows upwards); page geometry grows downwards from
// the page's top-left corner.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Wider than high; a square is not landscape.
inline bool isPackageLandscape(double width, double height) { return width > height; }

/// The largest rectangle of the image's proportions inside the box, centred.
CGRect fitPackageRect(CGSize image, CGRect box);

/// How a picture of that pixel size sits in a zone rectangle: the same orientation
/// fitted and centred; otherwise turned a quarter turn clockwise on the page and fitted
/// to the turned zone. drawRect is where the (possibly turned) picture is drawn: for a
/// turned one, a rectangle centred on the zone's centre, zone height wide and zone
/// width high, before the turn.
struct ODZonePicturePlacement {
  bool turned = false;
  CGRect drawRect{};
};
ODZonePicturePlacement placePictureInZone(CGSize picture, CGRect zone);

/// Draws the image in the zone rectangle of a bottom-up bitmap context by the rule
/// above (the quarter turn clockwise as seen on the page, whichever way the context's
/// y axis points).
void drawZoneImage(CGImageRef image, CGRect zone, CGContextRef context);

/// The page fitted into a view: the page (0, 0) top-left lands on the top-left corner
/// of the fitted rectangle, page y downwards.
struct ODPackageViewTransform {
  CGRect fitted{};  // the page's rectangle in the view
  double sx = 0, sy = 0;
  CGPoint pageToView(CGPoint p) const { return {fitted.origin.x + p.x * sx, fitted.origin.y + fitted.size.height - p.y * sy}; }
  CGPoint viewToPage(CGPoint v) const {
    return {sx ? (v.x - fitted.origin.x) / sx : 0, sy ? (fitted.origin.y + fitted.size.height - v.y) / sy : 0};
  }
  /// A page rectangle in the view (positive width and height).
  CGRect pageRectToView(CGRect r) const;
  CGRect viewRectToPage(CGRect r) const;
};
/// Margin between the view's bounds and the page.
inline constexpr double kPackagePageMargin = 16;
ODPackageViewTransform packagePageToViewTransform(CGRect viewBounds, CGSize pageSize);

/// The part of a zone inside the page (empty when none).
CGRect zoneInsidePage(CGRect zone, CGSize pageSize);

// ---- Editing geometry --------------------------------------------------------------

/// Side flags of a resize.
enum : std::uint32_t { kResizeLeft = 1, kResizeRight = 2, kResizeTop = 4, kResizeBottom = 8 };
/// The sides a knob code (1 to 12) moves; 0 for anything else.
std::uint32_t knobResizeSides(int knob);
/// The knob's rectangle centred (in whole points) on the point.
CGRect knobRectForPoint(CGPoint p, CGSize knobSize);
/// Calls the block for knobs 9, 6, 1, 3, 4, 8, 12, 11 and, with the side strips, 10, 5,
/// 2, 7; a true answer stops.
void enumerateKnobsForRect(CGRect r, bool includeSideKnobs, CGSize knobSize,
                           const std::function<bool(int knob, CGRect rect)>& block);
/// The first knob (strips last) whose rectangle holds the point; 0 for none.
int knobUnderPoint(CGPoint p, CGRect zoneViewBounds, CGSize knobSize);
/// A moved rectangle kept inside the limit by moving it (its size kept).
CGRect validateMoveZoneBounds(CGRect r, CGRect limit);
/// A resized rectangle: at least the minimum, within the limit with the kept edge
/// fixed, and with keepAspect in the starting rectangle's proportions.
CGRect validateResizeZoneBounds(CGRect r, std::uint32_t sides, CGRect original, CGSize minimum, CGRect limit,
                                bool keepAspect);

}  // namespace od
