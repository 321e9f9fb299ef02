// The two kernels of the dynamic-range increase, which merges several exposures of one
// scene: the rating of a picture by its mean luminance, and the merge of a base picture
// with a darker exposure where the base is bright beyond a threshold.
//
// Contexts: 32 bits per pixel (skip or alpha byte first, then red, green, blue) or 64
// bits per pixel (16-bit red, green, blue, then skip or alpha). Luminance is measured on
// a scale of 0 (black) to 10 (white).
#pragma once

#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The mean luminance of all pixels, (3 R + 5.9 G + 1.1 B) / maximum per pixel; 0 for a
/// context of another layout or no pixels.
double computeMeanExposureLuminance(CGContextRef context);

/// A new context (the caller releases it) of base's size: xRGB 8 bits for a 32-bit base,
/// RGBx 16 bits for a 64-bit one. Where the base pixel's luminance w lies above
/// threshold / 100, its red, green and blue are blended with further's by the weight
/// A = (1 - (w - t) / l) x r x maximum (t, l, r the parameters / 100), kept within
/// 0 ... maximum; elsewhere the base pixel is copied. Null for other layouts, a further
/// exposure of another size or layout, or when the context cannot be made.
/// How far a further exposure's content sits from the base's, in pixels: further's pixel
/// (x + dx, y + dy) shows what base's (x, y) shows (rows counted from the top).
struct ExposureShift {
  int dx = 0, dy = 0;
  bool operator==(const ExposureShift&) const = default;
};

/// Aligns further to base by translation and answers the shift found. Both pictures are
/// turned into median-threshold bitmaps (luma above or below its own median, pixels near
/// the median left out), which stay alike across exposures; a pyramid of halvings is
/// searched from its smallest level up, the shift doubled at each level and refined by
/// one pixel in each direction, for the fewest differing pixels over the overlap. further
/// is then moved by that shift in place, the uncovered border taking base's pixels (so
/// the merge leaves it as the base). Nothing changes for a shift of (0, 0), pictures
/// under 21 pixels on a side, or contexts of another size or layout.
ExposureShift alignExposure(CGContextRef base, CGContextRef further);

CGContextRef mergeExposures(CGContextRef base, CGContextRef further, std::int32_t threshold, std::int32_t luminance,
                            std::int32_t response);

}  // namespace od
