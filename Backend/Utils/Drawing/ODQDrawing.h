// The rest of the Quartz support layer: conversions between the rectangle forms,
// colours from RGBColor, filled and stroked shapes (rounded rectangles, rings, arcs),
// the grey gradient, the numbered fill patterns and tests on paths.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Backend/Utils/LongRectangleS.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

// ---- Rectangles ----
void ODQMakeCGRectFromLongRect(CGRect* out, LongRectangleS r);
LongRectangleS ODQMakeLongRectFromCGRect(CGRect r);
void ODQMakeOffsetCGRectFromLongRect(CGRect* out, LongRectangleS r, double dx, double dy);
void ODQMakeCGRectFromQuickDrawRect(CGRect* out, Rect r);
Rect ODQMakeQuickDrawRectFromCGRect(CGRect r);

// ---- Colours ----
/// A new colour (generic RGB, alpha 1); the caller releases it.
CGColorRef ODQCreateCGColorFromRGBColor(RGBColor c);
void ODQSetFillRGBColor(CGContextRef c, RGBColor colour);
void ODQSetStrokeRGBColor(CGContextRef c, RGBColor colour);
/// Made once; not to be released.
CGColorRef ODQGetGenericRedColor();
CGColorRef ODQGetGenericGreenColor();
CGColorRef ODQGetGenericBlueColor();
/// 256 entries over generic RGB, each the palette colour's components >> 8.
CGColorSpaceRef ODQCreateIndexedColorSpaceFromPalette(const RGBColor palette[256]);

// ---- Shapes ----
void ODQFillOffsetLongRect(CGContextRef c, LongRectangleS r, double dx, double dy);
void ODQFillEllipseInOffsetLongRect(CGContextRef c, LongRectangleS r, double dx, double dy);
void ODQStrokeRectInside(CGContextRef c, double lineWidth, CGRect r);
void ODQPlotPoint(CGContextRef c, RGBColor colour, double x, double y);
/// Angles in degrees, counted clockwise from 12 o'clock.
void ODQAddArcInRect(CGContextRef c, double startAngle, double arcAngle, CGRect r);
void ODQAddRoundedRect(CGContextRef c, double rx, double ry, CGRect r);
void ODQFillRoundedRect(CGContextRef c, double rx, double ry, CGRect r);
void ODQFillEllipseRing(CGContextRef c, RGBColor colour, bool antialias, double ringWidth, CGRect r);
void ODQFillRoundedRectRing(CGContextRef c, RGBColor colour, bool antialias, double rx, double ry, double ringWidth,
                            CGRect r);
CGGradientRef ODQCreateGrayGradient(double startGrey, double startAlpha, double endGrey, double endAlpha);

// ---- Patterns ----

/// The custom fill patterns the user made (numbers from 1000 index them) live in the
/// pattern store of the editing engine, which installs the lookup: for an index it
/// answers the pattern's coloured or grey image and its image mask (both owned by the
/// store), or false when the index names no pattern. Without a lookup there are none.
struct ODCustomPatternImages {
  CGImageRef image = nullptr;
  CGImageRef maskImage = nullptr;
};
using ODCustomPatternLookup = std::function<bool(std::size_t index, ODCustomPatternImages* out)>;
void setCustomPatternLookup(ODCustomPatternLookup lookup);

/// Pattern number -> image mask of the bundle's "pattern_<n>.tiff" files, n = 1, 2, ...
/// up to the first missing file.
std::map<int, CGPtr<CGImage>> ODQLoadBundlePatterns();
/// The pattern's image (falls back to pattern 1; null when that is missing too); not to
/// be released.
CGImageRef ODQGetPatternImage(int number);
CGPatternRef ODQCreatePatternForNumber(int number, CGColorRef foreground, CGColorRef background);
void ODQSetContextFillPattern(CGContextRef c, int number, CGColorRef foreground, CGColorRef background);
CGPatternRef ODQCreatePatternFromImage(CGImageRef image);
/// A width x height one-bit image of the packed rows (most significant bit leftmost, rows
/// of (width + 7) / 8 bytes, copied) over two indexed entries of the base space: 0 the
/// background, 1 the foreground (the high byte of each component). Null without bits or
/// with a base space that is not RGB; the caller releases it.
CGImageRef createPatternImageFromBits(const std::uint8_t* bits, std::size_t width, std::size_t height,
                                      CGColorSpaceRef baseColorSpace, RGBColor foreColor, RGBColor backColor);
void ODQDrawPatternImage(void* info, CGContextRef c);
void ODQReleasePatternImage(void* info);

// ---- Paths ----
bool ODQIsPathAxisAlignedRectangle(CGPathRef path);
bool ODQIsPathBoundingBoxEmpty(CGPathRef path);
bool ODQDoesPathHitRect(CGPathRef path, CGRect r);
bool ODQDoesPathCoverAnyPixelOfRect(CGPathRef path, CGRect r);

// ---- Core Graphics wrappers ----
void ODQSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode);
void ODQSetRGBFillColor(CGContextRef c, float r, float g, float b, float a);

}  // namespace od
