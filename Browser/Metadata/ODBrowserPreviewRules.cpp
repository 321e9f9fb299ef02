#include "Browser/Metadata/ODBrowserPreviewRules.h"

#include <algorithm>

namespace od {

CGRect previewViewFrameAtIndex(CGSize area, std::size_t columns, std::size_t index) {
  const std::size_t n = std::max<std::size_t>(columns, 1);
  const double cellWidth = area.width / double(n), cellHeight = area.height;
  const double column = double(index % n), row = double(index / n);
  return CGRectInset(CGRectMake(column * cellWidth, row * cellHeight, cellWidth, cellHeight), 4, 4);
}

CGRect previewViewInitialFrameAtIndex(CGSize area, std::size_t columns, std::size_t index) {
  const CGRect frame = previewViewFrameAtIndex(area, columns, index);
  return CGRectInset(frame, frame.size.width / 2 - 1, frame.size.height / 2 - 1);
}

bool previewFrameLiesInArea(CGRect frame, CGSize area) {
  return frame.origin.x >= 0 && frame.origin.y >= 0 && frame.origin.x + frame.size.width <= area.width &&
         frame.origin.y + frame.size.height <= area.height;
}

std::optional<std::vector<std::vector<std::size_t>>> previewMapPinGroups(
    const std::vector<CLLocationCoordinate2D>& coordinates, bool limitPins) {
  std::vector<std::vector<std::size_t>> groups;
  std::vector<CLLocationCoordinate2D> at;
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    const CLLocationCoordinate2D c = coordinates[i];
    if (!isLocation2DValid(c)) continue;
    const auto found = std::find(at.begin(), at.end(), c);
    if (found != at.end()) {
      groups[std::size_t(found - at.begin())].push_back(i);
      continue;
    }
    at.push_back(c);
    groups.push_back({i});
  }
  if (limitPins && groups.size() > kPreviewMapPinLimit) return std::nullopt;
  return groups;
}

double previewDividerPosition(double fraction, double splitHeight) {
  if (!(fraction > 0 && fraction < 1)) fraction = 0.4;
  return fraction * splitHeight;
}

}  // namespace od
