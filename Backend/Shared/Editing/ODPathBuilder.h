// Outlines of masks: closed polygons along the pixel edges around the selected pixels,
// traced by crack following with the inside on the left hand. Pixels touching only at a
// corner belong to the same outline. Holes come out as further sub-paths, so the result
// describes the mask with the even-odd rule.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODPathBuilder {
 public:
  /// The outline of an 8-bit grey context's pixels of value 255 (traced from the top
  /// row down; any non-zero neighbour counts as inside), in the context's pixel
  /// coordinates (Quartz: y up). The context is not changed. Null for a context that is
  /// no 8-bit grey bitmap; an empty path when nothing is selected. The caller releases.
  static CGMutablePathRef pathFromContext(CGContextRef context);
  /// The same over a mask whose first row is the bottom row (width bytes per row); the
  /// mask is used as working memory and left with every pixel 0.
  static CGMutablePathRef pathFromBottomUpMask(std::vector<std::uint8_t>& mask, std::int64_t width,
                                               std::int64_t height);
};

}  // namespace od
