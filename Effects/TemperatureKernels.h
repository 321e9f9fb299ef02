// Colour temperature: the colour of a black body of a temperature in kelvin, and the
// kernel that tints an image toward it while each pixel keeps its own lightness.
#pragma once

#include <cstdint>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The colour of the temperature (limited to 1000..40000 K), each component 0..255.
void kelvinToRGB(std::int64_t kelvin, std::int64_t* red, std::int64_t* green, std::int64_t* blue);
/// 32- and 64-bit RGB contexts: hue and saturation of the pixel mixed with the
/// temperature's colour by strength percent, lightness of the pixel. Other depths unchanged.
void applyColorTemperatureToContext(CGContextRef context, int kelvin, int strength);

}  // namespace od
