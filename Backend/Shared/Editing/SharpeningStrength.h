// How a sharpening strength becomes the passes of the cross and square masks: the one
// rule the matrix filters apply with and the adjustments' preview shows with, so that
// what a slider previews is what its apply makes.
#pragma once

#include <cstdint>

namespace od {

/// The centre weight and number of passes that a strength gives the cross and square
/// masks: x = 100 / (strength mod 100) + 7 (107 when the remainder is 0), passes
/// strength / 100 + 1, at least 1. Every pass after the first uses the fixed mask
/// "0 -1 0 -1 8 -1 0 -1 0".
void sharpenWeightAndPasses(std::int64_t strength, std::int64_t* centreWeight, std::int64_t* passes);

/// The strength the adjustments' sharpness runs the cross mask with: held to 1 to 1,000,
/// the filter's own range.
std::int64_t adjustmentSharpnessStrength(std::int64_t sharpness);

}  // namespace od
