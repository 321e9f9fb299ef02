/*
 * Scales an image into a new bitmap, either with one draw or through a chain of ever smaller
 * intermediate bitmaps that ends in a draw with the caller's filter. The same size test picks the
 * route for the public query and for the reduction itself, so the two agree.
 */
#include "Platform/Quartz/ImageReduction.h"

#include <algorithm>
#include <cmath>

namespace od {

namespace {

CGImageRef drawnAt(CGImageRef image, std::size_t width, std::size_t height, CGColorSpaceRef space,
                   CGInterpolationQuality quality) {
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  // Only these three alpha kinds count as opaque; any other gets a premultiplied canvas, so its
  // transparency survives each step.
  const bool opaque =
      alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
  CGContextRef canvas = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, space,
                                              opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst);
  if (!canvas) return nullptr;
  CGContextSetInterpolationQuality(canvas, quality);
  CGContextDrawImage(canvas, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), image);
  CGImageRef drawn = CGBitmapContextCreateImage(canvas);
  CGContextRelease(canvas);
  return drawn;
}

constexpr double kInOneGo = 8, kStep = 7, kLast = 2;

double reductionOf(std::size_t w, std::size_t h, std::size_t width, std::size_t height) {
  // The axis that shrinks more decides.
  return std::max(double(w) / double(width), double(h) / double(height));
}

}  // namespace

bool reducesInSteps(std::size_t w, std::size_t h, std::size_t width, std::size_t height) {
  // The zero checks come first, keeping the divisions away from a zero target.
  return w && h && width && height && reductionOf(w, h, width, height) > kInOneGo;
}

CGImageRef createReducedImage(CGImageRef image, std::size_t width, std::size_t height, CGColorSpaceRef space,
                              CGInterpolationQuality quality) {
  if (!image || !space || width == 0 || height == 0) return nullptr;
  const std::size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
  if (w == 0 || h == 0) return nullptr;
  if (!reducesInSteps(w, h, width, height)) return drawnAt(image, width, height, space, quality);
  // Holding a reference of its own lets the loop release every picture alike, the caller's
  // included.
  CGImageRef current = CGImageRetain(image);
  double left = reductionOf(w, h, width, height);  // the reduction still to make
  while (current && left > kLast) {
    // The floor of 2 ends the loop: 3000x2000 to 256x171 starts at about 11.7, a seventh of that
    // is under 2, so one step makes 512x342.
    left = std::max(kLast, left / kStep);
    const std::size_t sw = std::max<std::size_t>(width, std::size_t(std::lround(double(width) * left)));
    const std::size_t sh = std::max<std::size_t>(height, std::size_t(std::lround(double(height) * left)));
    CGImageRef step = drawnAt(current, sw, sh, space, kCGInterpolationLow);
    CGImageRelease(current);
    // A failed step leaves null here, which stops the loop with nothing left to release.
    current = step;
  }
  if (!current) return nullptr;
  CGImageRef drawn = drawnAt(current, width, height, space, quality);
  CGImageRelease(current);
  return drawn;
}

}  // namespace od
