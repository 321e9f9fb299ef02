// Colour-model conversions: RGB with HSV (16-bit components) and with CIE L*a*b*.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Hue, saturation and value (or brightness), each 0..65535.
struct HSVColor {
  std::uint16_t hue = 0, saturation = 0, value = 0;
  friend bool operator==(const HSVColor&, const HSVColor&) = default;
};

// The effect kernels' conversions: 16-bit HSV in six hue sectors to 8-bit RGB (each
// result >> 8), and 8-bit RGB (widened by 257) to 16-bit HSV with value = the largest.
void hsvToRGB8(std::uint16_t h, std::uint16_t s, std::uint16_t v, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b);
void rgb8ToHSV(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint16_t* h, std::uint16_t* s, std::uint16_t* v);

/// Hue, saturation, brightness of the colour, each x 65535 truncated.
void ODQConvertRGBColorToHSV(RGBColor c, HSVColor* out);
void ODQConvertHSVColorToRGB(HSVColor hsv, RGBColor* out);
/// Through the 8-bit kernel; each 8-bit result is widened by 257 (255 -> 65535).
void ODQConvertHSVColorToRGB8Kernel(HSVColor hsv, RGBColor* out);
/// Through the 8-bit kernel with each component's high byte.
void ODQConvertRGBFlagsToHSV(RGBColor c, HSVColor* out);

/// sRGB (0..255) to CIE L*a*b* under D65, and back (results x 255, not limited).
void ODQConvertRGBToLab(float* L, float* a, float* b, float red, float green, float blue);
void ODQConvertLabToRGB(float* red, float* green, float* blue, float L, float a, float b);

std::uint16_t ODQLowWord(std::uint32_t v);

}  // namespace od
