/*
 * Computes where the preview square lies, purely from its arguments, with no state kept between
 * calls. The caller carries the rectangle from one call to the next: the initial rectangle first,
 * then drags and scale changes, which both finish in jpegPreviewClampedRect. The flip to bitmap
 * rows comes last and is not fed back.
 */
#include "Controllers/Dialogs/SaveOptions/ODJPEGPreviewGeometry.h"

#include <algorithm>
#include <cmath>

namespace od {

double jpegPreviewSideForScale(double backingScale) {
  return std::isfinite(backingScale) && backingScale > 0 ? kJPEGPreviewSide * backingScale : kJPEGPreviewSide;
}

CGRect jpegPreviewInitialRect(double pictureWidth, double pictureHeight, double side) {
  const double w = std::min(pictureWidth, side), h = std::min(pictureHeight, side);
  // Whole pixels, so that the crop and the encoded square are the same pixels.
  return CGRectMake(std::floor((pictureWidth - w) * 0.5), std::floor((pictureHeight - h) * 0.5), std::floor(w),
                    std::floor(h));
}

CGRect jpegPreviewClampedRect(CGRect rect, double pictureWidth, double pictureHeight) {
  rect.origin.x = std::round(rect.origin.x);
  rect.origin.y = std::round(rect.origin.y);
  // The far limit is applied first and 0 last, so a square wider than the picture, whose limit is
  // negative, ends at 0.
  rect.origin.x = std::max(0.0, std::min(rect.origin.x, pictureWidth - rect.size.width));
  rect.origin.y = std::max(0.0, std::min(rect.origin.y, pictureHeight - rect.size.height));
  return rect;
}

CGRect jpegPreviewDraggedRect(CGRect rect, CGPoint previous, CGPoint now, double pictureWidth, double pictureHeight) {
  rect.origin.x += previous.x - now.x;
  rect.origin.y += previous.y - now.y;
  return jpegPreviewClampedRect(rect, pictureWidth, pictureHeight);
}

CGRect jpegPreviewRectForScaleChange(CGRect rect, double newScale, double oldScale, double pictureWidth,
                                     double pictureHeight) {
  // Without this test an old scale of 0 would divide by zero. The rectangle returns as it came,
  // not even clamped.
  if (!std::isfinite(newScale) || !std::isfinite(oldScale) || newScale <= 0 || oldScale <= 0 || newScale == oldScale)
    return rect;
  const double f = newScale / oldScale;
  // Never larger than the picture: a small picture stays whole at any scale.
  rect.size.width = std::floor(std::min(rect.size.width * f, pictureWidth));
  rect.size.height = std::floor(std::min(rect.size.height * f, pictureHeight));
  // In a 6000 x 4000 picture, (5800, 3900, 190, 100) doubled is 380 x 200, so the origin moves
  // back to (5620, 3800).
  return jpegPreviewClampedRect(rect, pictureWidth, pictureHeight);
}

CGRect jpegPreviewBitmapRect(CGRect rect, double bitmapHeight) {
  return CGRectMake(rect.origin.x, bitmapHeight - (rect.origin.y + rect.size.height), rect.size.width,
                    rect.size.height);
}

}  // namespace od
