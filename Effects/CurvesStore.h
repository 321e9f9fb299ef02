// The four curves of the curves effect, held by the core for the whole process: each
// has room for 100 points, every point one 32-bit word with the input level x in the
// high and the output level y in the low 16 bits (both on the 0-255 scale). The colour
// curves kernel applies curves 1 to 3 to red, green and blue (curve 1 alone to grey
// images); curve 0 travels with them.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr int kCurveCount = 4;
inline constexpr int kCurveMaxPoints = 100;

/// A point as the store keeps it: x in the high, y in the low 16 bits.
constexpr SInt32 packCurvePoint(SInt16 x, SInt16 y) {
  return SInt32(UInt32(UInt16(x)) << 16 | UInt32(UInt16(y)));
}

/// Sets each of the four curves to the two points (0, 0) and (255, 255).
void resetCurvesToDefault();

/// The accessors answer 0 for a curve outside 0 to 3 or a point outside 0 to 99, and
/// the setters leave the store alone then; a count above 100 is refused.
SInt32 getCurvePointCount(int curve);
void setCurvePointCount(int curve, SInt32 count);
SInt32 getCurvePoint(int curve, int index);
void setCurvePoint(int curve, int index, SInt32 packedPoint);

}  // namespace od
