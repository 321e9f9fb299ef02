#include "Effects/Dialogs/States/ODCurveDialogRules.h"

#include <algorithm>
#include <cmath>

namespace od {

std::vector<CGPoint> defaultBrightnessCurvePoints() {
  return {{0, 0}, {45, 57}, {90, 115}, {153, 191}, {255, 255}};
}

std::vector<CGPoint> brightnessCurveResultPoints(const std::vector<CGPoint>& points, std::int64_t strength) {
  std::vector<CGPoint> result;
  result.reserve(points.size());
  for (const CGPoint& p : points) {
    const double y = p.x + double(strength) * (p.y - p.x) / 50.0;
    result.push_back({p.x, std::isfinite(y) ? std::clamp(y, 0.0, 255.0) : p.x});
  }
  return result;
}

ODPixelSize centreBrightnessPreviewSize(double imageWidth, double imageHeight, double boundsWidth,
                                        double boundsHeight) {
  if (!(imageWidth > 0) || !(imageHeight > 0) || !(boundsWidth > 0) || !(boundsHeight > 0)) return {};
  const double a = imageWidth / imageHeight;
  const double s = std::min(boundsWidth, boundsHeight);
  const double w = a <= 1 ? a * s : s;
  const double h = a <= 1 ? s : s / a;
  const auto whole = [](double v) { return std::max(1, int(std::lround(std::min(v, 1e6)))); };
  return {whole(w), whole(h)};
}

std::vector<ODHistogramTableRow> histogramTableRows(const std::array<std::array<std::int32_t, 256>, 4>& counts) {
  std::vector<ODHistogramTableRow> rows(256);
  for (int i = 0; i < 256; ++i) {
    const std::size_t k = std::size_t(i);
    rows[k] = {i, counts[0][k], counts[1][k], counts[2][k], counts[3][k]};
  }
  return rows;
}

}  // namespace od
