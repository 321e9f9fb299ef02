// The stored settings of the tone dialogs (colour balance, highlights and shadows, the
// tone equalizer): their user-default keys, the ranges their dialogs offer, the values
// that change nothing, and the one reading every user of them goes through, so that a
// damaged preference (out of range, infinite, not a number) never reaches a kernel.
#pragma once

#include <algorithm>
#include <cmath>

namespace od::tone {

inline constexpr const char* kColorBalanceKeys[9] = {
    "ODColorBalanceShadowCyanRed",     "ODColorBalanceShadowMagentaGreen",     "ODColorBalanceShadowYellowBlue",
    "ODColorBalanceMidtonesCyanRed",   "ODColorBalanceMidtonesMagentaGreen",   "ODColorBalanceMidtonesYellowBlue",
    "ODColorBalanceHighlightsCyanRed", "ODColorBalanceHighlightsMagentaGreen", "ODColorBalanceHighlightsYellowBlue"};
inline constexpr const char* kPreserveLuminosityKey = "ODColorBalancePreserveLuminosity";
inline constexpr double kColorBalanceLimit = 0.5;

inline constexpr const char* kShadowsKey = "ODShadowsValue";
inline constexpr const char* kHighlightsKey = "ODHighlightsValue";
inline constexpr double kShadowsMinimum = -0.3, kShadowsMaximum = 1.0, kShadowsNeutral = 0;
inline constexpr double kHighlightsMinimum = 0, kHighlightsMaximum = 1.6, kHighlightsNeutral = 1;

inline constexpr double kEqualizerLimit = 1;
inline constexpr int kEqualizerBands = 9;

/// A stored value held to its range; one that is not a number reads as the neutral value.
inline double clampedSetting(double value, double minimum, double maximum, double neutral) {
  if (std::isnan(value)) return neutral;
  return std::clamp(value, minimum, maximum);
}
inline double clampedColorBalance(double v) { return clampedSetting(v, -kColorBalanceLimit, kColorBalanceLimit, 0); }
inline double clampedShadows(double v) { return clampedSetting(v, kShadowsMinimum, kShadowsMaximum, kShadowsNeutral); }
inline double clampedHighlights(double v) {
  return clampedSetting(v, kHighlightsMinimum, kHighlightsMaximum, kHighlightsNeutral);
}
inline double clampedEqualizer(double v) { return clampedSetting(v, -kEqualizerLimit, kEqualizerLimit, 0); }

}  // namespace od::tone
