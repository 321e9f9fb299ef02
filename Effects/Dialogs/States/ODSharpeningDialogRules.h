// The rules of the sharpening dialogs without a toolkit: the ranges of unsharp mask,
// edge sharpening and local contrast, what an arrow-key step moves each slider by (the
// sliders are told apart by tag: 100 radius, 101 amount, 102 threshold), the strength's
// ceiling per edge-sharpening method, and how the stored settings round what OK keeps.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace od::sharpening {

struct ArrowRule {
  double minimum, maximum;
  /// What one step (of the slider's 1 or 10) adds or takes away.
  double step;
};

/// Unsharp mask: radius 0.1..100 by 0.1, amount 1..500 by 1, threshold 0..255 by 1.
inline std::optional<ArrowRule> unsharpMaskRule(int tag) {
  switch (tag) {
    case 100: return ArrowRule{0.1, 100, 0.1};
    case 101: return ArrowRule{1, 500, 1};
    case 102: return ArrowRule{0, 255, 1};
    default: return std::nullopt;
  }
}

/// Local contrast: radius 0.1..200 and amount 1..500, both by whole steps.
inline std::optional<ArrowRule> localContrastRule(int tag) {
  switch (tag) {
    case 100: return ArrowRule{0.1, 200, 1};
    case 101: return ArrowRule{1, 500, 1};
    default: return std::nullopt;
  }
}

inline constexpr int kNormalMethodMaximum = 1000, kSecondMethodMaximum = 50;
inline int maxSharpenValue(bool isNormalMethod) {
  return isNormalMethod ? kNormalMethodMaximum : kSecondMethodMaximum;
}

/// The value an arrow request gives: current ± steps × step, held to the range and to
/// hundredths (so 99.5 + 10 × 0.1 is exactly 100).
inline double steppedValue(const ArrowRule& rule, double current, bool isUp, int steps) {
  const double next = current + (isUp ? 1 : -1) * steps * rule.step;
  return std::clamp(std::round(next * 100) / 100, rule.minimum, rule.maximum);
}

/// The unsharp radius and the local-contrast values are kept in hundredths, the unsharp
/// amount as a whole number.
inline double storedHundredths(double v) { return std::round(v * 100) / 100; }
inline double storedWhole(double v) { return std::round(v); }

}  // namespace od::sharpening
