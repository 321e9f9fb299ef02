// The two hue curves of the colour shift (hue factor and hue adjustment): 13 points at
// fixed hue indexes whose outputs stay within 77..179, points 0 and 12 being the same hue.
#pragma once

#include "Effects/Velcron/Velcron.h"

namespace od {

inline constexpr int kHueCurvePoints = 13;
inline constexpr int kHueCurveInputs[kHueCurvePoints] = {0, 21, 43, 64, 85, 106, 128, 149, 170, 191, 213, 234, 255};

/// Builds the curve table through the 13 points, with point 12 before point 0 and point 0
/// after point 12 shaping the slopes at both ends.
void buildHueCurve(STrackParm& track);

/// Moves point i by change (within 77..179), its neighbours by half and the second
/// neighbours by 15 % of the point's actual move, round the circle of hues.
void updateHueCurvePoint(STrackParm& track, int i, int change);

}  // namespace od
