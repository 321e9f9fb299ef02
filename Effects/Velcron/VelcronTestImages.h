// Pictures the engine tests share: a deterministic colourful 8-bit picture in any of the
// engine's layouts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace od::velcron_test {

struct Picture {
  std::int64_t width, height, bytesPerRow;
  std::vector<std::uint8_t> bytes;
};

/// The 8-bit colour of pixel (x, y): smooth gradients with a warm cast, some greys and
/// some saturated colours.
inline void colourAt(std::int64_t x, std::int64_t y, std::uint8_t rgb[3]) {
  const std::uint32_t h = std::uint32_t(x * 2654435761u) ^ std::uint32_t(y * 40503u);
  if (h % 7 == 0) {
    rgb[0] = rgb[1] = rgb[2] = std::uint8_t(h >> 8);  // grey
    return;
  }
  rgb[0] = std::uint8_t(std::min<std::int64_t>(255, 40 + (x * 3 + y) % 216));
  rgb[1] = std::uint8_t((x + 2 * y) % 200 + 20);
  rgb[2] = std::uint8_t((h >> 12) % 180);
}

/// The picture in layout 0 (x, R, G, B; the first byte a pattern), 1 (R, G, B), 3
/// (R, G, B, A, 16-bit samples of value x 257) or 5 (floats of value / 255).
inline Picture makePicture(std::int64_t width, std::int64_t height, int layout) {
  static const int kBytes[6] = {4, 3, 8, 8, 6, 12};
  Picture p{width, height, width * kBytes[layout] + 8, {}};
  p.bytes.assign(std::size_t(p.bytesPerRow * height), 0xEE);
  for (std::int64_t y = 0; y < height; ++y) {
    std::uint8_t* px = p.bytes.data() + y * p.bytesPerRow;
    for (std::int64_t x = 0; x < width; ++x, px += kBytes[layout]) {
      std::uint8_t c[3];
      colourAt(x, y, c);
      const std::uint8_t alpha = std::uint8_t(x * 7 + y);
      switch (layout) {
        case 0: px[0] = alpha; std::memcpy(px + 1, c, 3); break;
        case 1: std::memcpy(px, c, 3); break;
        case 3:
          for (int k = 0; k < 4; ++k) {
            const std::uint16_t v = std::uint16_t((k < 3 ? c[k] : alpha) * 257);
            std::memcpy(px + 2 * k, &v, 2);
          }
          break;
        case 5:
          for (int k = 0; k < 3; ++k) {
            const float v = c[k] / 255.0f;
            std::memcpy(px + 4 * k, &v, 4);
          }
          break;
        default: break;
      }
    }
  }
  return p;
}

}  // namespace od::velcron_test
