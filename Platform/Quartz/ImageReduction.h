// Pictures of a picture (thumbnails, previews) reduced many times over.
#pragma once

#include <cstddef>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The image drawn at width x height into an 8-bit picture of the RGB colour space given
/// (opaque when the image is), with the filter of the quality given; the caller releases
/// it; null when it cannot be made. A reduction of more than eight times is made in
/// steps: the tent filter first brings the picture to twice the size, at most seven times
/// smaller at each step, and the filter asked for takes the last step. Filtered in one go,
/// a camera picture's thumbnail weighs a hundred source pixels a row and more for each of
/// its pixels, past what the integer resampler takes; in steps, sixteen at most.
CGImageRef createReducedImage(CGImageRef image, std::size_t width, std::size_t height, CGColorSpaceRef space,
                              CGInterpolationQuality quality);

/// Whether createReducedImage makes a picture of w x h at width x height in steps (more
/// than eight times smaller); one drawing otherwise.
bool reducesInSteps(std::size_t w, std::size_t h, std::size_t width, std::size_t height);

}  // namespace od
