// The automatic adjustments a picture is offered: a tone stretch and gamma from its
// luminance histogram, a vibrance lift for a dull picture, and the repair of red eyes
// found by colour. Each is proposed only when the picture needs it, as a named filter
// that the filter chain applies to a copy of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODNamedFilter;

struct AutoAdjustmentRequest {
  bool enhance = true;  // tone and vibrance
  bool redEye = true;
};

/// The filters the picture needs, in the order to chain them (tone, vibrance, red eye);
/// empty when it needs none, or for a null or empty picture.
std::vector<std::shared_ptr<ODNamedFilter>> autoAdjustmentFilters(CGImageRef image,
                                                                  const AutoAdjustmentRequest& request);

/// A red eye found in a picture: its pixel box (top-down rows) and the count of its red
/// pixels.
struct RedEyeSpot {
  int x = 0, y = 0, width = 0, height = 0;
  int pixels = 0;
};

/// The red eyes of 8-bit ARGB pixels (alpha first, colours premultiplied): compact,
/// roundish patches of strongly red pixels (red at least 90 and 1.7 times green and
/// blue), of 9 pixels to a tenth of the shorter side squared, each patch's box between
/// half and twice as wide as high and at least 45 % filled. Larger red areas (a shirt, a
/// sunset) and wide ones (lips) are not eyes.
std::vector<RedEyeSpot> findRedEyes(const std::uint8_t* argb, std::size_t bytesPerRow, std::size_t width,
                                    std::size_t height);

}  // namespace od
