// The working pixels of the image filters: an image's extent as premultiplied RGBA floats
// from 0 to 1, rows top first, with the depth it came in so that the output keeps it.
#pragma once

#include <cstddef>
#include <vector>

#include "Platform/CoreImage/CoreImage.h"

namespace od {

struct FilterPixels {
  std::size_t width = 0, height = 0;
  CGRect extent = CGRectZero;  ///< where the pixels sit in image space
  bool wide = false;           ///< 16 bits per component
  std::vector<float> rgba;     ///< width x height x 4, rows top first

  float* row(std::size_t y) { return rgba.data() + y * width * 4; }
  const float* row(std::size_t y) const { return rgba.data() + y * width * 4; }
  /// The image-space y of a row's pixel centres (image space has y up).
  double centreY(std::size_t y) const { return extent.origin.y + double(height - 1 - y) + 0.5; }
  double centreX(std::size_t x) const { return extent.origin.x + double(x) + 0.5; }
};

/// Blank pixels of the extent (rounded out to whole pixels); none for an empty extent or
/// one beyond the filters' pixel budget.
bool makeFilterPixels(CGRect extent, bool wide, FilterPixels* out);
/// The image's pixels over its extent; false for a null image, an empty or infinite
/// extent, or one beyond the budget.
bool readFilterPixels(const CIImage* image, FilterPixels* out);
/// The pixels as an image placed at their extent, in 8 or 16 bits by their depth.
CIImageRef imageFromFilterPixels(const FilterPixels& pixels);
/// Replaces the bitmap context's pixels by the image's, straight from bytes to bytes, when
/// the image covers exactly the context and both have a layout read directly (8-bit RGB
/// with or without alpha, 16-bit little-endian RGBA or RGBx); false (nothing written)
/// otherwise, for the caller to draw the image instead.
bool replaceContextPixels(CGContextRef context, const CIImage* image);

}  // namespace od
