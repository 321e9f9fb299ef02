// What the core's curve operations read of the curves of the curves effect: the four
// colour curves of the curve store (1 red or grey, 2 green, 3 blue; 0 travels with them)
// and the single curve of the centre brightness correction. Points come out as (x, y) on
// the 0-255 scale. Beside them the tone kernels applied with those curves.
#pragma once

#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODCurvesBridge {
 public:
  /// Points of curve 0 to 3 (0 for another curve).
  static SInt32 pointsCountOfCurve(int curve);
  /// Point `index` of the curve: x from the high, y from the low 16 bits of the stored
  /// value; (0, 0) outside the curve.
  static CGPoint pointWithIndex(int index, int curve);
  static SInt32 pointsCountOfSingleCurve();
  static CGPoint pointOfSingleCurveWithIndex(int index);
  /// Replaces the single curve (at most 100 points are kept). It starts empty: a
  /// correction without a curve changes nothing.
  static void setSingleCurve(const std::vector<CGPoint>& points);
};

/// The curve store's curves 1 to 3 applied to the context (applyCurvesToContext); a grey
/// context (8 or 16 bits per pixel) takes curve 1 alone.
void applyStoredCurvesToContext(CGContextRef context);
/// The centre brightness correction with the single curve (applyCenterBrightnessCurveToContext).
void applyCenterBrightnessCorrectionToContext(CGContextRef context);

}  // namespace od
