// Small helpers the core entries share: fitting one rectangle into another, filling a
// context with a record colour, and drawing one context into a part of another in
// top-left coordinates.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A rectangle of whole pixels, origin top left (x to the right, y down).
struct PixelRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// A width x height rectangle shrunk (never enlarged) to the largest size of its aspect
/// that fits into bounds, centred with integer offsets. Empty sizes stay where they are.
PixelRect fitRectInto(std::int64_t width, std::int64_t height, const PixelRect& bounds);

/// Fills the whole context with the 16-bit colour (grey contexts get its red).
void fillContextWithColor(CGContextRef context, RGBColor colour);
/// Fills the whole context black.
void fillContextBlack(CGContextRef context);

/// Copies source (its whole area, or sourceRect of it) stretched over target of the
/// destination; both rectangles in top-left pixel coordinates of their contexts.
void copyContextPart(CGContextRef source, const PixelRect& sourceRect, CGContextRef destination,
                     const PixelRect& target);

/// The whole area of a context.
PixelRect contextBounds(CGContextRef context);

}  // namespace od
