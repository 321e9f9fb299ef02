// The geometry of the preview's 100 % strip without a toolkit: the strip's height, the
// rectangle on the fitted picture that marks the region it shows, the picture pixels of
// that region, and the size a preview asks the image data loader for.
#pragma once

#include <cstdint>
#include <optional>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The strip's height in a preview of the height: a quarter of it, at most 128 points.
double fullSizeStripHeight(double previewHeight);

/// The marking rectangle's size on the fitted picture: the strip's size in device pixels
/// times the picture's scale on screen, cut to the fitted area and rounded up.
CGSize fullSizeSelectionSize(CGSize stripPixels, double imageScale, CGSize areaSize);

/// The rectangle's lower-left corner as a fraction of the fitted area, per axis (y up).
struct ODSelectionLocation {
  double x = 0, y = 0;
  bool operator==(const ODSelectionLocation&) const = default;
};

/// The picture's pixels the strip shows (origin at the top-left row): from the location
/// on a width x height picture, a region of the strip's size in pixels, kept inside the
/// picture.
CGRect fullSizeSelectedImageRect(double imageWidth, double imageHeight, ODSelectionLocation location,
                                 CGSize stripPixels);

/// The size to ask the loader for. Without the strip: the preview area in device pixels,
/// or 512 x 512 when either side is below 512. With it: the picture's own size when its
/// header gives one, else the largest square a picture may have; nothing (the picture is
/// refused) when its pixels would take more than the readers' memory ceiling. The own
/// size is asked as a square of its longer side, so that either orientation fits whole.
std::optional<CGSize> previewRequestSize(bool fullSize, CGSize areaPixels, CGSize pictureSize,
                                         std::int64_t memoryCeiling);

}  // namespace od
