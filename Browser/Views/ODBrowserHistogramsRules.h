// The geometry of the preview's histogram strip without a toolkit: the curve of one
// channel's 256 counts (0 to 255 across, the tallest bin reaching 256) and the dashed
// grid's roughly square cells of about 16 points.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The closed outline: (0, 0), (i, c(i) scaled) for each bin, (255, 0). Counts that are
/// all zero give a flat outline.
std::vector<CGPoint> histogramCurvePoints(const std::vector<std::uint32_t>& counts);

struct ODHistogramGrid {
  int rows = 2, columns = 2;
};
/// The grid's cells in the rectangle: at least two along the shorter side.
ODHistogramGrid histogramGrid(CGSize size);

/// The strip's height in a preview of the height: a quarter of it, at most 64 points.
double histogramStripHeight(double previewHeight);

}  // namespace od
