// Whole-image effects on neighbourhood sums: gradient intensity (the Prewitt gradient
// magnitude), edges (pixels away from edges become white) and average (the image filled
// with its mean colour), and the 5 x 5 box blur the edges effect smooths with.
#pragma once

#include <cstddef>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// 8-bit grey, 16-bit grey, 32- and 64-bit RGB: every value becomes the unnormalised
/// Prewitt gradient magnitude (of fractions) x 255 or x 65535, clamped and truncated;
/// neighbourhoods are clamped to the image. Other depths and empty buffers: no change.
void computeGradientMagnitude(void* data, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                              std::size_t bitsPerPixel);
/// 8-bit grey and 32-bit RGB: every value becomes the 5 x 5 mean (edges clamped),
/// truncated. Other depths: no change.
void boxBlur5x5(void* data, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                std::size_t bitsPerPixel);
void applyGradientIntensityToContext(CGContextRef context);
/// 32-bit RGB and 8-bit grey only: pixels whose blurred gradient is weak become white.
void applyEdgesToContext(CGContextRef context);
/// Every pixel gets the integer mean of each component over the image.
void fillContextWithAverageColor(CGContextRef context);

}  // namespace od
