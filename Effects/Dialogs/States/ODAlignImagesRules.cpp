#include "Effects/Dialogs/States/ODAlignImagesRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace od {

std::optional<std::pair<std::size_t, std::size_t>> ODAlignImagesRules::alignPair(const std::vector<bool>& pinned) {
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < pinned.size(); ++i) {
    if (!pinned[i]) continue;
    if (!first) {
      first = i;
      continue;
    }
    return std::pair{*first, i};
  }
  return std::nullopt;
}

std::optional<ODAlignImagesRules::Overlay> ODAlignImagesRules::overlay(CGSize bounds, CGSize image1, CGSize image2,
                                                                       CGPoint point1, CGPoint point2, long degree,
                                                                       long scale) {
  const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(bounds.width) || !positive(bounds.height) || !positive(image1.width) || !positive(image1.height) ||
      !positive(image2.width) || !positive(image2.height))
    return std::nullopt;
  if (!std::isfinite(point1.x) || !std::isfinite(point1.y) || !std::isfinite(point2.x) || !std::isfinite(point2.y))
    return std::nullopt;
  Overlay o;
  o.fit = std::min(bounds.width / image1.width, bounds.height / image1.height);
  const double w1 = image1.width * o.fit, h1 = image1.height * o.fit;
  o.image1Rect = CGRectMake((bounds.width - w1) / 2, (bounds.height - h1) / 2, w1, h1);
  // Translate to image 1's pin on screen, turn by -degree / 10 (clockwise with y up),
  // scale by scale / 100: the last transform named acts first on image 2's points.
  const double radians = -double(degree) / 10.0 * std::numbers::pi / 180.0;
  const double k = double(scale) / 100.0;
  CGAffineTransform t = CGAffineTransformMakeScale(k, k);
  t = CGAffineTransformConcat(t, CGAffineTransformMakeRotation(radians));
  t = CGAffineTransformConcat(
      t, CGAffineTransformMakeTranslation(o.image1Rect.origin.x + point1.x * o.fit, o.image1Rect.origin.y + point1.y * o.fit));
  o.transform = t;
  o.image2Rect = CGRectMake(-point2.x * o.fit, -point2.y * o.fit, image2.width * o.fit, image2.height * o.fit);
  return o;
}

}  // namespace od
