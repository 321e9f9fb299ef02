// The rules of exposure merging without a toolkit: every picture taking part is copied at
// the base picture's size (cut at the right and bottom when larger, padded white when
// smaller), the base goes first and the others follow brightest first, previews are the
// copies reduced to one size, and the merge runs pairwise down the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Effects/Dialogs/States/ODCurveDialogRules.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A new xRGB context of width × height (the caller releases it), white, with the image
/// drawn at its own pixel size from the top-left corner; null when it cannot be made.
CGContextRef newExposureWorkingContext(CGImageRef image, std::size_t width, std::size_t height);

/// Indices of the entries in merging order: the base first, then the others by falling
/// brightness (equal ones keep their order). A base index outside the list puts none first.
std::vector<std::size_t> exposureMergeOrder(const std::vector<double>& brightness, std::size_t baseIndex);

/// The preview of a w × h base in bounds of the given size: the bounds' width and the
/// height in proportion for a landscape base, else the bounds' height and the width in
/// proportion (rounded to whole pixels, at least one).
ODPixelSize exposurePreviewSize(double baseWidth, double baseHeight, double boundsWidth, double boundsHeight);

/// A new xRGB context of the size: white, with the working context drawn reduced by size
/// width / working width from the top-left corner; null when it cannot be made.
CGContextRef newExposurePreviewContext(CGContextRef working, ODPixelSize size);

/// A new image of the preview context for its thumbnail (the caller releases it): with a
/// transparent colour, that colour (exactly) masked out when masking succeeds, else the
/// plain image; null for no context.
CGImageRef newExposureThumbnailSource(CGContextRef preview, const RGBColor* transparentColor);

/// The merge down the list: the first two merged, then each result with the next. A new
/// context (the caller releases it); null for fewer than two contexts or a failed step.
CGContextRef newMergedExposures(const std::vector<CGContextRef>& contexts, std::int32_t threshold,
                                std::int32_t luminance, std::int32_t response);

}  // namespace od
