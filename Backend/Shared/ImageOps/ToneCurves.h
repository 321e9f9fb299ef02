// Tone curves turned into lookup tables and applied in place: red, green and blue curves
// given as points, the three colour curves of the curves effect, the centre brightness
// correction (a curve of brightness over the distance from the image centre) and
// brightness with curve (a curve of brightness over luminance, scaled by a strength).
// The callers record the undo step; these kernels record and report nothing. The
// versions that read the curve store of the curves effect are in Effects/ODCurvesBridge.h.
//
// A curve is a list of up to 100 points (x, y) on the 0-255 scale; points whose x does not
// rise above the previous point's are dropped, and a curve left with fewer than two
// points is the identity.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// One lookup table: 256 entries (8 bits per component) or 65,536 (16, where the points
/// are widened x 257 first), linear between two points and a natural cubic spline
/// through more.
std::vector<std::uint16_t> buildCurveTable(const std::vector<CGPoint>& points, unsigned bitsPerComponent);

/// Applies one table per channel to a 32-bit (bytes 1, 2, 3) or 64-bit (components 0, 1,
/// 2) context; other contexts, grey ones included, stay unchanged.
void applyRGBCurvesToContext(CGContextRef context, const std::vector<CGPoint>& redPoints,
                             const std::vector<CGPoint>& greenPoints, const std::vector<CGPoint>& bluePoints);
/// The same with the colour curves 1 to 3 of the curves effect; a grey context (8 or 16
/// bits per pixel) takes curve 1 alone.
void applyCurvesToContext(CGContextRef context, const std::vector<CGPoint>& curve1,
                          const std::vector<CGPoint>& curve2, const std::vector<CGPoint>& curve3);
/// Adds the curve's brightness by distance from the centre (0 centre, 255 corner) to
/// red, green and blue, saturating. Colour contexts only; no curve changes nothing.
void applyCenterBrightnessCurveToContext(CGContextRef context, const std::vector<CGPoint>& curve);
/// Shifts each pixel by (curve(luminance) − luminance) × strength / 50; strength 0
/// changes nothing.
void applyBrightnessWithCurveToContext(CGContextRef context, int strength, const CGPoint* points, std::size_t count);

}  // namespace od
