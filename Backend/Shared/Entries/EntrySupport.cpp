/*
 * Does the rectangle arithmetic and the Quartz calls behind the shared helpers: callers work in
 * whole pixels from the top left, and the conversion to Quartz's bottom-left coordinates happens
 * only in copyContextPart.
 */
#include "Backend/Shared/Entries/EntrySupport.h"

#include "Backend/Utils/ODQContexts.h"

namespace od {

// Only the side that overflows more, relative to the bounds, is set to the limit; the other
// follows from the aspect. For 40 x 30 in 32 x 32, 1280 > 960, so the width becomes 32 and the
// height 30 * 32 / 40 = 24, placed 4 pixels down.
PixelRect fitRectInto(std::int64_t width, std::int64_t height, const PixelRect& bounds) {
  std::int64_t w = width, h = height;
  if (w <= 0 || h <= 0 || bounds.width <= 0 || bounds.height <= 0) return PixelRect{bounds.x, bounds.y, w, h};
  if (w > bounds.width || h > bounds.height) {
    // Compare the aspects in floating point: the products may not fit 64 bits.
    if (double(w) * double(bounds.height) > double(h) * double(bounds.width)) {
      h = std::int64_t(double(h) * double(bounds.width) / double(w));
      w = bounds.width;
    } else {
      w = std::int64_t(double(w) * double(bounds.height) / double(h));
      h = bounds.height;
    }
    // Truncation can bring a very thin picture to 0: 1000 x 1 in 10 x 10 gives a height of 0.01.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
  }
  // An odd remainder leaves its extra pixel at the right or bottom.
  return PixelRect{bounds.x + (bounds.width - w) / 2, bounds.y + (bounds.height - h) / 2, w, h};
}

void fillContextWithColor(CGContextRef context, RGBColor colour) {
  if (!context) return;
  // Saving the state keeps the fill colour from leaking into the caller's later drawing.
  CGContextSaveGState(context);
  CGContextSetRGBFillColor(context, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0);
  CGContextFillRect(context, ODQGetBitmapContextBounds(context));
  CGContextRestoreGState(context);
}

void fillContextBlack(CGContextRef context) { fillContextWithColor(context, RGBColor{0, 0, 0}); }

// A null context gives an empty rectangle, which copyContextPart ignores.
PixelRect contextBounds(CGContextRef context) {
  if (!context) return {};
  return PixelRect{0, 0, std::int64_t(CGBitmapContextGetWidth(context)), std::int64_t(CGBitmapContextGetHeight(context))};
}

void copyContextPart(CGContextRef source, const PixelRect& sourceRect, CGContextRef destination,
                     const PixelRect& target) {
  if (!source || !destination || sourceRect.width <= 0 || sourceRect.height <= 0 || target.width <= 0 ||
      target.height <= 0)
    return;
  // Each rectangle is flipped with the height of its own context: rows 0 to 9 of a 30-pixel-high
  // context start at 30 - 10 = 20.
  const double sh = double(CGBitmapContextGetHeight(source)), dh = double(CGBitmapContextGetHeight(destination));
  // Quartz rectangles count y from the bottom edge.
  const CGRect from = CGRectMake(double(sourceRect.x), sh - double(sourceRect.y + sourceRect.height),
                                 double(sourceRect.width), double(sourceRect.height));
  const CGRect to = CGRectMake(double(target.x), dh - double(target.y + target.height), double(target.width),
                               double(target.height));
  ODQCopyContextRect(source, destination, nullptr, from, to);
}

}  // namespace od
