// The toolkit-free rules of the curve dialogs and the swatch strip: the brightness curve
// as its strength scales it, the curve a reset brightness curve takes, the size of the
// centre brightness preview, and the histogram table's rows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The points a reset brightness curve takes: (0,0), (45,57), (90,115), (153,191), (255,255).
std::vector<CGPoint> defaultBrightnessCurvePoints();

/// Each point (x, y) as (x, x + strength × (y − x) / 50), y held to 0..255: strength 50
/// is the curve as drawn, 0 the diagonal, 100 twice the curve's distance from it.
std::vector<CGPoint> brightnessCurveResultPoints(const std::vector<CGPoint>& points, std::int64_t strength);

/// Whole pixels of a preview.
struct ODPixelSize {
  int width = 0, height = 0;
  bool operator==(const ODPixelSize&) const = default;
};

/// The whole picture shown in a square of side s, the smaller side of the bounds: a × s by
/// s for an aspect a = width / height of at most 1, else s by s / a (rounded, at least one
/// pixel). An empty picture or bounds give nothing.
ODPixelSize centreBrightnessPreviewSize(double imageWidth, double imageHeight, double boundsWidth,
                                        double boundsHeight);

/// One row of the histograms table: the level and its counts.
struct ODHistogramTableRow {
  int index = 0;
  std::int64_t gray = 0, red = 0, green = 0, blue = 0;
};
/// The 256 rows in level order from the combined, red, green and blue counts.
std::vector<ODHistogramTableRow> histogramTableRows(const std::array<std::array<std::int32_t, 256>, 4>& counts);

}  // namespace od
