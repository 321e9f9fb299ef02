/*
 * Turns slider step requests into new values by adding or subtracting a step and clamping the
 * result, and builds the colour temperature swatch from kelvinToRGB. The functions keep no state,
 * so the caller holds the current value.
 */
#include "Effects/Dialogs/States/ODEffectSettingsRules.h"

#include <algorithm>
#include <cmath>

#include "Effects/TemperatureKernels.h"

namespace od {

double ODFishEyeRules::stepped(double value, bool up, int steps) {
  // Fewer than ten steps truncate to 0 and leave a value within the limits as it is; 25 steps move
  // it by 2.
  const double step = std::trunc(double(steps) * 0.1);
  return std::clamp(up ? value + step : value - step, -1000.0, 100.0);
}

double ODLensRules::stepped(double value, bool up, int steps) {
  const double step = std::trunc(double(steps) * 0.1);
  return std::clamp(up ? value + step : value - step, -100.0, 100.0);
}

double ODTemperatureRules::steppedTemperature(double kelvin, bool up, int steps) {
  const double step = 100.0 * double(steps);
  return std::clamp(up ? kelvin + step : kelvin - step, kMinKelvin, kMaxKelvin);
}

double ODTemperatureRules::steppedStrength(double percent, bool up, int steps) {
  return std::clamp(up ? percent + double(steps) : percent - double(steps), 0.0, 100.0);
}

std::array<std::uint32_t, ODTemperatureRules::kSwatchWidth> ODTemperatureRules::swatchColumns() {
  std::array<std::uint32_t, kSwatchWidth> columns{};
  for (int i = 0; i < kSwatchWidth; ++i) {
    std::int64_t r = 0, g = 0, b = 0;
    kelvinToRGB(1000 + 100 * std::int64_t(i), &r, &g, &b);
    // The clamps come before the shifts, since a channel outside 0 to 255 would spill into its
    // neighbours' bits.
    columns[std::size_t(i)] = 0xff000000u | (std::uint32_t(std::clamp<std::int64_t>(r, 0, 255)) << 16) |
                              (std::uint32_t(std::clamp<std::int64_t>(g, 0, 255)) << 8) |
                              std::uint32_t(std::clamp<std::int64_t>(b, 0, 255));
  }
  return columns;
}

}  // namespace od
