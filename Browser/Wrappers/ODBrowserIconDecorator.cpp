#include "Browser/Wrappers/ODBrowserIconDecorator.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Backend/Utils/ODQContexts.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr std::uint32_t kMovieFrame = 4;

/// A strip of film 200 x 40: dark, with a row of rounded holes near its outer (upper) edge
/// and a thin light line along the edge that faces the frame.
CGImageRef drawFilmstrip() {
  constexpr double kWidth = 200, kHeight = 40;
  CGContextRef context = ODQCreateARGBBitmapContext(std::size_t(kWidth), std::size_t(kHeight));
  if (!context) return nullptr;
  CGContextSetRGBFillColor(context, 0.08, 0.08, 0.08, 1);
  CGContextFillRect(context, CGRectMake(0, 0, kWidth, kHeight));
  CGContextSetRGBFillColor(context, 0.85, 0.85, 0.82, 1);
  for (double x = 6; x + 10 <= kWidth; x += 20) CGContextFillRect(context, CGRectMake(x, 22, 10, 12));
  CGContextSetRGBFillColor(context, 0.35, 0.35, 0.35, 1);
  CGContextFillRect(context, CGRectMake(0, 0, kWidth, 2));
  CGImageRef strip = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  return strip;
}

}  // namespace

CGImageRef ODBrowserIconDecorator::filmstipImage() {
  static CGImageRef strip = nullptr;
  static std::once_flag once;
  std::call_once(once, [] { strip = drawFilmstrip(); });  // kept for the process
  return strip;
}

CGImageRef ODBrowserIconDecorator::newDecoratedImage(CGImageRef image, std::uint32_t previewType) {
  if (!image || !(previewType & kMovieFrame)) return image ? CGImageRetain(image) : nullptr;
  return newDecoratedImage(image, previewType, filmstipImage(),
                           UserDefaults::standardUserDefaults().boolForKey("ODBrowserThumbnailFilmstripPreview"));
}

CGImageRef ODBrowserIconDecorator::newDecoratedImage(CGImageRef image, std::uint32_t previewType, CGImageRef strip,
                                                     bool enabled) {
  if (!image) return nullptr;
  const double w = double(CGImageGetWidth(image)), h = double(CGImageGetHeight(image));
  const double fw = strip ? double(CGImageGetWidth(strip)) : 0, fh = strip ? double(CGImageGetHeight(strip)) : 0;
  if (!(previewType & kMovieFrame) || !enabled || w == 0 || h == 0 || fw == 0 || fh == 0) return CGImageRetain(image);
  // The strips run along the longer side, as thick as the strip's picture is there.
  const double d = std::max(w, h) * fh / fw, s = fw / fh * d;
  const bool landscape = h / w < 1;
  const double cw = landscape ? w : w + 2 * d, ch = landscape ? h + 2 * d : h;
  CGContextRef context = ODQCreateARGBBitmapContext(std::size_t(cw), std::size_t(ch));
  if (!context) return CGImageRetain(image);
  if (landscape) {
    // Below: mirrored, so that the strip's lower edge faces the frame above it.
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, 0, d);
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, CGRectMake(0, 0, s, d), strip);
    CGContextRestoreGState(context);
    CGContextDrawImage(context, CGRectMake(0, d, w, h), image);
    CGContextDrawImage(context, CGRectMake(0, h + d, s, d), strip);
  } else {
    // Left: a quarter turn counter-clockwise, its lower edge to the right (the frame).
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, d, 0);
    CGContextRotateCTM(context, M_PI / 2);
    CGContextDrawImage(context, CGRectMake(0, 0, s, d), strip);
    // Right: the same turned strip mirrored across the frame.
    CGContextTranslateCTM(context, 0, -w);
    CGContextScaleCTM(context, 1, -1);
    CGContextDrawImage(context, CGRectMake(0, 0, s, d), strip);
    CGContextRestoreGState(context);
    CGContextDrawImage(context, CGRectMake(d, 0, w, h), image);
  }
  CGImageRef decorated = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  return decorated ? decorated : CGImageRetain(image);
}

}  // namespace od
