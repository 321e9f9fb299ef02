// What the turning kernels share inside this module: a view of a context's pixels,
// the split of row loops over the cores, and the fill colour in a context's own layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od::turns {

inline constexpr double kPi = 3.141592653589793;

using PixelView = ContextPixels;

using od::forRowBands;

/// Rotation by degrees (Quartz space), then the move that puts the rectangle (0, 0,
/// width, height) turned so back at the origin.
inline CGAffineTransform documentTurnTransform(double width, double height, double degrees) {
  const CGAffineTransform turn = CGAffineTransformMakeRotation(degrees * kPi / 180.0);
  const CGRect turned = CGRectApplyAffineTransform(CGRectMake(0, 0, width, height), turn);
  return CGAffineTransformConcat(turn, CGAffineTransformMakeTranslation(-turned.origin.x, -turned.origin.y));
}

/// The blank margins a width x height picture turned by degrees leaves within its old
/// frame: width |sin a| top and bottom, height |sin a| left and right, rounded.
void cornerMargins(double width, double height, double degrees, SInt64* top, SInt64* bottom, SInt64* left,
                   SInt64* right);

/// A layer's turned contexts and new position, made before any layer changes.
struct TurnedLayer {
  CGPtr<CGContext> image, alpha;
  bool replaceAlpha = false;  // alpha (possibly none) replaces the layer's alpha context
  CGPoint position;
};
/// Gives every layer its turned contexts and position.
void installTurnedLayers(ODLayerList* layers, const std::vector<TurnedLayer>& turned);

/// The bytes one pixel of the context's layout has when filled with colour (opaque);
/// false when the context is not a bitmap.
bool fillPixelBytes(CGContextRef context, RGBColor colour, std::uint8_t bytes[8]);
/// Fills the whole context with the colour, opaque.
void fillContext(CGContextRef context, RGBColor colour);

}  // namespace od::turns
