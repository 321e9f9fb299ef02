// The Gaussian kernel behind the unsharp mask and the local contrast enhancement: a
// normalised kernel whose weights are integrated over 50 sub-samples per pixel, a blur
// along rows only (there is no vertical pass), and the merge of a context with its
// blurred copy.
//
// Pixels are 4 bytes (8 bits per component) or 8 bytes (16-bit components); all four
// components of a pixel, alpha or skip included, are blurred and merged independently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The kernel for a radius in pixels: sigma |radius| + 1, 2 x ceil(2 sigma - 0.5) + 1
/// taps (5 for radius 0), symmetric, summing to 1. Empty for a radius that is not finite
/// or would need more taps than any picture can use.
std::vector<double> makeGaussianKernel(double radius);

/// Blurs every row of the source into the destination (both width x height pixels of
/// bytesPerPixel 4 or 8, each with its own row bytes) with the kernel: the rounded
/// weighted sum, the weights renormalised over the columns that exist near the ends and
/// in rows narrower than the kernel. False, writing nothing, for another pixel size or
/// an empty kernel.
bool blurRowsWithGaussian(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* destination,
                          std::size_t destinationRowBytes, std::size_t width, std::size_t height, int bytesPerPixel,
                          const std::vector<double>& kernel);

/// Sharpens the context in place (unsharp mask: v + (v - blur) x amount where
/// |2 (v - blur)| reaches the threshold on the 8-bit scale) or, with localContrast set,
/// enhances its local contrast (((max - d) v + d trunc(v x amount)) / max, d = |v - blur|).
/// Radius in pixels, amount a fraction (1.0 = 100 %). Progress goes to the reporter from
/// the calling thread; a cancel while blurring, a failed allocation, a width, height or
/// pixel size the context does not have, or a radius that is not finite leave the
/// context unchanged.
void applyUnsharpMaskToContext(CGContextRef context, std::size_t width, std::size_t height, int bytesPerPixel,
                               int threshold, ProgressReporter* reporter, double radius, double amount,
                               int localContrast);

}  // namespace od
