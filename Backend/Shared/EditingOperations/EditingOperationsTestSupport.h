#include "tests/UndoTestSupport.h"
// Test support: small xRGB pictures whose pixels a function gives.
#pragma once

#include <cstdint>


namespace od::testsupport {

/// A w x h xRGB context; colour(x, y) answers {red, green, blue} of the pixel at (x, y)
/// in Quartz coordinates (y up).
template <typename Colour>
ContextPtr xrgbPicture(std::size_t w, std::size_t h, Colour colour) {
  ContextPtr c(ODQCreateBitmapContextForColorModel(w, h, 32, kODQModelRGB, false));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      auto* p = const_cast<std::uint8_t*>(pixelAt(c.get(), x, y));
      const auto rgb = colour(x, y);
      p[1] = std::uint8_t(rgb[0]), p[2] = std::uint8_t(rgb[1]), p[3] = std::uint8_t(rgb[2]);
    }
  return c;
}

}  // namespace od::testsupport
