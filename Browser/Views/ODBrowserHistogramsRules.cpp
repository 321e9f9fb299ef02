/*
 * Computes the outline, grid and height of a histogram strip as plain numbers, with guards for
 * empty or zero input.
 */
#include "Browser/Views/ODBrowserHistogramsRules.h"

#include <algorithm>

namespace od {

std::vector<CGPoint> histogramCurvePoints(const std::vector<std::uint32_t>& counts) {
  std::vector<CGPoint> points;
  points.reserve(counts.size() + 2);
  const std::uint32_t tallest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  // A tallest bin of 512 gives a scale of 2, so a count of 100 is drawn at 50; the fallback of 1
  // avoids dividing by zero.
  const double scale = tallest > 0 ? double(tallest) / 256 : 1;
  points.push_back(CGPointMake(0, 0));
  for (std::size_t i = 0; i < counts.size(); ++i) points.push_back(CGPointMake(double(i), counts[i] / scale));
  points.push_back(CGPointMake(255, 0));
  return points;
}

ODHistogramGrid histogramGrid(CGSize size) {
  const double w = std::max(size.width, 1.0), h = std::max(size.height, 1.0);
  ODHistogramGrid grid;
  if (w > h) {
    // For 200 by 80 this gives 5 rows of 16, then 12 columns.
    const int rows = int(h / 16);
    grid.rows = rows > 2 ? rows : 2;
    grid.columns = int(w / (h / grid.rows));
  } else {
    const int columns = int(w / 16);
    grid.columns = columns > 2 ? columns : 2;
    grid.rows = int(h / (w / grid.columns));
  }
  return grid;
}

double histogramStripHeight(double previewHeight) { return std::clamp(previewHeight / 4, 0.0, 64.0); }

}  // namespace od
