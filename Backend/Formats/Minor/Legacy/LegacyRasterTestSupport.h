// Shared by the tests of the legacy raster readers: single pixels of a picture.
#pragma once

#include <array>

#include "Backend/Formats/Minor/MinorTestSupport.h"

namespace od::test {

using LegacyPixel = std::array<UInt8, 3>;
inline LegacyPixel legacyPixelAt(const RGBPicture& p, SInt64 x, SInt64 y) {
  const std::size_t i = std::size_t(3 * (y * p.width + x));
  return {p.rgb[i], p.rgb[i + 1], p.rgb[i + 2]};
}
inline constexpr LegacyPixel kLegacyWhite{255, 255, 255}, kLegacyBlack{0, 0, 0};

}  // namespace od::test
