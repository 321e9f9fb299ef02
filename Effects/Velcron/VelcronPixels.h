// What the analysis and the kernel share: the pixel layouts, sample reads and writes,
// and the split of a block of rows into bands run on all cores.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Backend/Utils/WorkerPool.h"

namespace od::velcron_pixels {

enum class SampleKind { k8, k16, kFloat };

struct Layout {
  int bytesPerPixel;
  int red, green, blue;  // sample positions
  SampleKind kind;
};

/// The layouts of codes 0 to 5; false for any other code.
inline bool layoutFor(int code, Layout* layout) {
  static const Layout kLayouts[6] = {{4, 1, 2, 3, SampleKind::k8},  {3, 0, 1, 2, SampleKind::k8},
                                     {8, 1, 2, 3, SampleKind::k16}, {8, 0, 1, 2, SampleKind::k16},
                                     {6, 0, 1, 2, SampleKind::k16}, {12, 0, 1, 2, SampleKind::kFloat}};
  if (code < 0 || code > 5) return false;
  *layout = kLayouts[code];
  return true;
}

inline std::uint16_t read16(const std::uint8_t* p, int sample) {
  std::uint16_t v;
  std::memcpy(&v, p + 2 * sample, 2);
  return v;
}
inline void write16(std::uint8_t* p, int sample, std::uint16_t v) { std::memcpy(p + 2 * sample, &v, 2); }
inline float readFloat(const std::uint8_t* p, int sample) {
  float v;
  std::memcpy(&v, p + 4 * sample, 4);
  return v;
}
inline void writeFloat(std::uint8_t* p, int sample, float v) { std::memcpy(p + 4 * sample, &v, 4); }

/// A float sample as the 8-bit value the analysis reads: times 255, truncated, within
/// 0..255 (values outside 0..1 and NaN cannot index a table).
inline int floatTo8(float v) {
  const float scaled = v * 255.0f;
  return scaled >= 255.0f ? 255 : scaled > 0.0f ? int(scaled) : 0;
}

/// The hue index of 8-bit R, G, B (see velcronHueIndex), inline for the pixel loops.
inline int hueIndex(int r, int g, int b, const std::uint16_t* d6) {
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
  if (mx == mn) return 0;
  // Floor division by 256 is an arithmetic shift; ties for the minimum go R, G, B.
  if (mn == r) return (128 - ((d6[mx - r] * (g - b)) >> 8)) & 255;
  if (mn == g) return (213 - ((d6[mx - g] * (b - r)) >> 8)) & 255;
  return (43 - ((d6[mx - mn] * (r - g)) >> 8)) & 255;
}

/// Runs body(band, firstRow, endRow) over at most kMaxBands bands of rows whose first rows
/// are multiples of alignment, on several threads when rows x width is large enough to
/// pay for them. Each row belongs to one band; returns the number of bands.
inline constexpr int kMaxBands = 16;
template <class Body>
int forRowBands(std::int64_t rows, std::int64_t width, std::int64_t alignment, const Body& body) {
  if (rows <= 0) return 0;
  constexpr double kWorkPerBand = double(1 << 18);
  const double work = double(rows) * double(std::max<std::int64_t>(width, 1)) / kWorkPerBand;
  const std::int64_t byWork = work >= kMaxBands ? kMaxBands : std::max<std::int64_t>(1, std::int64_t(work));
  const std::int64_t cores = od::coreCount();
  std::int64_t bands = std::min({cores, byWork, std::int64_t(kMaxBands), (rows + alignment - 1) / alignment});
  if (bands <= 1) {
    body(0, std::int64_t(0), rows);
    return 1;
  }
  const std::int64_t span = ((rows + bands - 1) / bands + alignment - 1) / alignment * alignment;
  bands = (rows + span - 1) / span;
  od::forPoolTasks(std::size_t(bands), [&](std::size_t band) {
    const std::int64_t first = std::int64_t(band) * span;
    body(int(band), first, std::min(rows, first + span));
  });
  return int(bands);
}

}  // namespace od::velcron_pixels
