/*
 * Pure arithmetic for the preview's full-size strip and its loader request, with no shared state.
 * Locations count y upward from the bottom, while the returned picture rectangle counts it
 * downward from the top row, so the conversion happens here.
 */
#include "Browser/Views/ODBrowserPreviewStripRules.h"

#include <algorithm>
#include <cmath>

namespace od {

double fullSizeStripHeight(double previewHeight) { return std::clamp(previewHeight / 4, 0.0, 128.0); }

CGSize fullSizeSelectionSize(CGSize stripPixels, double imageScale, CGSize areaSize) {
  const auto side = [&](double strip, double area) {
    // Narrowing to float before rounding up absorbs tiny double errors, so a product a hair above
    // 15 gives 15 and not 16.
    return double(std::ceil(float(std::min(strip * imageScale, std::max(area, 0.0)))));
  };
  return CGSize{side(stripPixels.width, areaSize.width), side(stripPixels.height, areaSize.height)};
}

CGRect fullSizeSelectedImageRect(double imageWidth, double imageHeight, ODSelectionLocation location,
                                 CGSize stripPixels) {
  const double w = std::min(stripPixels.width, imageWidth), h = std::min(stripPixels.height, imageHeight);
  double x = std::trunc(imageWidth * location.x);
  // Flips the axis and steps up by the strip's height: 4000 rows at y 0.5 with a 100 pixel strip
  // give 2000 - 100 = 1900. Near the top the result goes negative and the clamp below brings it to
  // 0.
  double y = std::trunc(imageHeight * (1 - location.y) - stripPixels.height);
  x = std::clamp(x, 0.0, std::max(imageWidth - w, 0.0));
  y = std::clamp(y, 0.0, std::max(imageHeight - h, 0.0));
  return CGRectMake(x, y, std::max(w, 0.0), std::max(h, 0.0));
}

std::optional<CGSize> previewRequestSize(bool fullSize, CGSize areaPixels, CGSize pictureSize,
                                         std::int64_t memoryCeiling) {
  if (!fullSize) {
    if (areaPixels.width < 512 || areaPixels.height < 512) return CGSize{512, 512};
    return areaPixels;
  }
  // Four bytes a pixel is what the loaded picture takes on screen.
  const double pixels = double(std::max<std::int64_t>(memoryCeiling, 0)) / 4;
  if (pictureSize.width > 0 && pictureSize.height > 0) {
    if (pictureSize.width * pictureSize.height > pixels) return std::nullopt;
    // A square of the longer side: a picture turned upright by its orientation still fits
    // whole, and the loader never enlarges.
    const double side = std::max(pictureSize.width, pictureSize.height);
    return CGSize{side, side};
  }
  // A ceiling of 64 MiB allows 16777216 pixels, hence a side of 4096; larger ceilings stop at
  // 10000.
  const double side = std::min(10000.0, std::floor(std::sqrt(pixels)));
  return CGSize{side, side};
}

}  // namespace od
