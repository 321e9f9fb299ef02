// Photo-like pixels for the benchmarks: smooth light, soft edges and fine grain, as a
// photograph has them, in xRGB (4 bytes a pixel, the first unused).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace od::bench {

inline std::vector<std::uint8_t> photoLikeXRGB(int width, int height) {
  std::vector<std::uint8_t> xrgb(std::size_t(width) * height * 4);
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const int grain = int(noise >> 28) - 8;
      const double u = double(x) / width, v = double(y) / height;
      const double light = 0.5 + 0.5 * std::sin(6.0 * u + 3.0 * v) * std::cos(4.0 * v - 2.0 * u);
      const double edge = ((x / 300 + y / 200) % 3 == 0) ? 0.25 : 0.0;
      std::uint8_t* p = &xrgb[(std::size_t(y) * width + x) * 4];
      const auto clamp = [](double c) { return std::uint8_t(c < 0 ? 0 : c > 255 ? 255 : c); };
      p[1] = clamp(255 * (0.2 + 0.6 * light + edge) + grain);
      p[2] = clamp(255 * (0.15 + 0.5 * light * (1 - u)) + grain);
      p[3] = clamp(255 * (0.1 + 0.4 * v + 0.3 * light - edge) + grain);
    }
  return xrgb;
}

}  // namespace od::bench
