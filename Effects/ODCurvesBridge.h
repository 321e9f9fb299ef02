// What the core's curve operations read of the curves of the curves effect: the four
// colour curves of the curve store (1 red or grey, 2 green, 3 blue; 0 travels with them)
// and the single curve of the centre brightness correction. Points come out as (x, y) on
// the 0-255 scale.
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

}  // namespace od
