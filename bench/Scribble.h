// The painting benchmarks' scribble: a Lissajous curve over a 6,000 x 4,000 picture, as
// mouse moves about 10 pixels apart, 20,000 pixels long in all.
#pragma once

#include <cmath>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od::bench {

inline constexpr double kScribbleLength = 20000;

inline const std::vector<od::CGPoint>& scribblePoints() {
  static const std::vector<od::CGPoint> points = [] {
    std::vector<od::CGPoint> p;
    double length = 0, t = 0;
    auto at = [](double t) { return od::CGPoint{3000 + 1400 * std::sin(3 * t), 2000 + 700 * std::sin(2 * t)}; };
    p.push_back(at(0));
    while (length < kScribbleLength) {
      t += 0.002;
      const od::CGPoint q = at(t);
      const double d = std::hypot(q.x - p.back().x, q.y - p.back().y);
      if (d < 10) continue;
      length += d;
      p.push_back(q);
    }
    return p;
  }();
  return points;
}

}  // namespace od::bench
