// The rules of the effect setting dialogs without a window: the fish eye's, the lens
// correction's and the colour temperature's registered and reset values and their
// slider steps, the temperature swatch.
#pragma once

#include <array>
#include <cstdint>

namespace od {

struct ODFishEyeRules {
  static constexpr double kAmount = 16, kZoom = 6, kResetZoom = 7;
  /// A slider's step request: the count times 0.1, truncated; the result held within
  /// -1,000 and 100.
  static double stepped(double value, bool up, int steps);
};

struct ODLensRules {
  /// A slider's step request: the count times 0.1, truncated; the result held within
  /// -100 and 100.
  static double stepped(double value, bool up, int steps);
};

struct ODTemperatureRules {
  static constexpr double kTemperature = 6400, kStrength = 50;
  static constexpr double kMinKelvin = 1000, kMaxKelvin = 15000;
  /// 100 K per step, held within 1,000 and 15,000.
  static double steppedTemperature(double kelvin, bool up, int steps);
  /// One percent per step, held within 0 and 100.
  static double steppedStrength(double percent, bool up, int steps);
  static constexpr int kSwatchWidth = 151, kSwatchHeight = 10;
  /// The swatch's columns as 0xAARRGGBB: column i is the colour of 1,000 + 100 i kelvin.
  static std::array<std::uint32_t, kSwatchWidth> swatchColumns();
};

}  // namespace od
