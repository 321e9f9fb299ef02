/*
 * Splits a strength into a mask weight and a pass count: 250 leaves remainder 50, so the weight is
 * 2 + 7 = 9, with 3 passes.
 */
#include "Backend/Shared/Editing/SharpeningStrength.h"

#include <algorithm>

namespace od {

void sharpenWeightAndPasses(std::int64_t strength, std::int64_t* centreWeight, std::int64_t* passes) {
  // A remainder of 0 would divide by zero, so it takes the fixed 107.
  const std::int64_t remainder = strength % 100;
  *centreWeight = remainder == 0 ? 107 : 100 / remainder + 7;
  *passes = std::max<std::int64_t>(strength / 100 + 1, 1);
}

std::int64_t adjustmentSharpnessStrength(std::int64_t sharpness) { return std::clamp<std::int64_t>(sharpness, 1, 1000); }

}  // namespace od
