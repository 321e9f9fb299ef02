/*
 * Prepares pictures for exposure merging and runs the merge. Pictures are drawn into white
 * contexts, and the merge folds a list of such contexts pairwise through mergeExposures. A preview
 * is scaled down from a working context, and a thumbnail image is taken from the preview; a null
 * working context gives a null preview, and that a null thumbnail. Results of the functions named
 * new belong to the caller, while the contexts passed in stay the caller's own.
 */
#include "Effects/Dialogs/States/ODExposureMergeRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Backend/Shared/Editing/ExposureKernels.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

CGContextRef whiteXRGBContext(std::size_t width, std::size_t height) {
  if (width == 0 || height == 0) return nullptr;
  CGContextRef c = ODQCreateXRGBBitmapContext(width, height);
  if (!c) return nullptr;
  CGContextSetRGBFillColor(c, 1, 1, 1, 1);
  CGContextFillRect(c, CGRectMake(0, 0, double(width), double(height)));
  return c;
}

}  // namespace

CGContextRef newExposureWorkingContext(CGImageRef image, std::size_t width, std::size_t height) {
  if (!image) return nullptr;
  CGContextRef c = whiteXRGBContext(width, height);
  if (!c) return nullptr;
  const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
  // Quartz counts y from the bottom, so the offset lines up the top edges: in a context 6 high, an
  // image 4 high starts at y = 2, and one 8 high starts at -2 and loses its lowest rows.
  CGContextDrawImage(c, CGRectMake(0, double(height) - h, w, h), image);
  return c;
}

std::vector<std::size_t> exposureMergeOrder(const std::vector<double>& brightness, std::size_t baseIndex) {
  std::vector<std::size_t> others;
  for (std::size_t i = 0; i < brightness.size(); ++i)
    if (i != baseIndex) others.push_back(i);
  // Sorting indices leaves the brightness list untouched. For {3, 8, 3, 5} with base 1 the others
  // become 3, 0, 2.
  std::stable_sort(others.begin(), others.end(),
                   [&](std::size_t a, std::size_t b) { return brightness[a] > brightness[b]; });
  std::vector<std::size_t> order;
  if (baseIndex < brightness.size()) order.push_back(baseIndex);
  order.insert(order.end(), others.begin(), others.end());
  return order;
}

ODPixelSize exposurePreviewSize(double baseWidth, double baseHeight, double boundsWidth, double boundsHeight) {
  // The negated comparisons also catch NaN, which would pass a plain <= 0 test.
  if (!(baseWidth > 0) || !(baseHeight > 0) || !(boundsWidth > 0) || !(boundsHeight > 0)) return {};
  // The cap comes before lround so the result fits an int. A 4000 x 2 base in 400 x 300 gives a
  // height of 0.2, raised to 1.
  const auto whole = [](double v) { return std::max(1, int(std::lround(std::min(v, 1e6)))); };
  if (baseHeight < baseWidth) return {whole(boundsWidth), whole(baseHeight * boundsWidth / baseWidth)};
  return {whole(baseWidth * boundsHeight / baseHeight), whole(boundsHeight)};
}

CGContextRef newExposurePreviewContext(CGContextRef working, ODPixelSize size) {
  if (!working || size.width <= 0 || size.height <= 0) return nullptr;
  CGContextRef c = whiteXRGBContext(std::size_t(size.width), std::size_t(size.height));
  if (!c) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(working);
  if (image) {
    const double w = double(CGBitmapContextGetWidth(working)), h = double(CGBitmapContextGetHeight(working));
    // One factor serves both axes, so rounding the preview's height does not distort the picture.
    const double f = double(size.width) / w;
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    CGContextDrawImage(c, CGRectMake(0, double(size.height) - h * f, w * f, h * f), image);
    CGImageRelease(image);
  }
  return c;
}

CGImageRef newExposureThumbnailSource(CGContextRef preview, const RGBColor* transparentColor) {
  if (!preview) return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(preview);
  if (!image || !transparentColor) return image;
  CGColorRef key = CGColorCreateGenericRGB(transparentColor->red / 65535.0, transparentColor->green / 65535.0,
                                           transparentColor->blue / 65535.0, 1);
  CGImageRef masked = key ? ODQCreateImageMaskingColor(image, key, 0) : nullptr;
  if (key) CGColorRelease(key);
  if (!masked) return image;
  // One image goes back to the caller, so the unmasked one is released here.
  CGImageRelease(image);
  return masked;
}

CGContextRef newMergedExposures(const std::vector<CGContextRef>& contexts, std::int32_t threshold,
                                std::int32_t luminance, std::int32_t response) {
  if (contexts.size() < 2) return nullptr;
  CGContextRef merged = mergeExposures(contexts[0], contexts[1], threshold, luminance, response);
  for (std::size_t i = 2; merged && i < contexts.size(); ++i) {
    CGContextRef next = mergeExposures(merged, contexts[i], threshold, luminance, response);
    // The earlier result is released only after the next merge has read it. A null next ends the
    // loop and is returned.
    CGContextRelease(merged);
    merged = next;
  }
  return merged;
}

}  // namespace od
