#include "Effects/EdgeKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Effects/EffectPixels.h"

namespace od {

namespace {

// Components of one pixel the neighbourhood kernels work on: offset of the first (in
// bytes), count, bytes per component and bytes per pixel.
struct ComponentLayout {
  std::size_t first, count, sampleBytes, pixelBytes;
};

bool layoutFor(std::size_t bitsPerPixel, ComponentLayout* layout) {
  switch (bitsPerPixel) {
    case 8: *layout = {0, 1, 1, 1}; return true;
    case 16: *layout = {0, 1, 2, 2}; return true;
    case 32: *layout = {1, 3, 1, 4}; return true;
    case 64: *layout = {0, 3, 2, 8}; return true;
    default: return false;
  }
}

std::unique_ptr<std::uint8_t[]> copyOfBuffer(const EffectPixels& px) {
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[px.byteSize()]);
  if (copy) std::memcpy(copy.get(), px.base, px.byteSize());
  return copy;
}

template <bool Wide>
void gradientRows(const EffectPixels& src, const EffectPixels& dst, const ComponentLayout& lay, const double* fraction,
                  std::size_t first, std::size_t end) {
  const double scale = Wide ? 65535.0 : 255.0;
  const std::size_t w = src.width, h = src.height;
  auto sample = [&](const std::uint8_t* row, std::size_t x, std::size_t c) -> double {
    const std::uint8_t* p = row + x * lay.pixelBytes + lay.first + c * lay.sampleBytes;
    return fraction[Wide ? loadSample16(p) : *p];
  };
  for (std::size_t y = first; y < end; ++y) {
    const std::uint8_t* up = src.row(y == 0 ? 0 : y - 1);
    const std::uint8_t* mid = src.row(y);
    const std::uint8_t* down = src.row(y + 1 < h ? y + 1 : y);
    std::uint8_t* out = dst.row(y);
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t xl = x == 0 ? 0 : x - 1, xr = x + 1 < w ? x + 1 : x;
      for (std::size_t c = 0; c < lay.count; ++c) {
        const double tl = sample(up, xl, c), t = sample(up, x, c), tr = sample(up, xr, c);
        const double l = sample(mid, xl, c), r = sample(mid, xr, c);
        const double bl = sample(down, xl, c), b = sample(down, x, c), br = sample(down, xr, c);
        const double gx = (tr + r + br) - (tl + l + bl);
        const double gy = (bl + b + br) - (tl + t + tr);
        double v = std::sqrt(gx * gx + gy * gy) * scale;
        if (v > scale) v = scale;
        std::uint8_t* o = out + x * lay.pixelBytes + lay.first + c * lay.sampleBytes;
        if constexpr (Wide)
          storeSample16(o, static_cast<std::uint16_t>(v));
        else
          *o = static_cast<std::uint8_t>(v);
      }
    }
  }
}

}  // namespace

void computeGradientMagnitude(void* data, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                              std::size_t bitsPerPixel) {
  const EffectPixels px(data, bytesPerRow, width, height, bitsPerPixel);
  ComponentLayout lay;
  if (!px.valid() || !layoutFor(bitsPerPixel, &lay)) return;
  // Results go to a copy (which keeps the alpha or skipped component) computed from
  // the unchanged input, then over the input.
  auto out = copyOfBuffer(px);
  if (!out) return;
  const EffectPixels dst(out.get(), bytesPerRow, width, height, bitsPerPixel);
  const bool wide = lay.sampleBytes == 2;
  std::vector<double> fraction;
  try {
    fraction.resize(wide ? 65536 : 256);
  } catch (const std::bad_alloc&) {
    return;
  }
  const double maximum = wide ? 65535.0 : 255.0;
  for (std::size_t i = 0; i < fraction.size(); ++i) fraction[i] = static_cast<double>(i) / maximum;
  forRowBands(height, width * lay.count * 12, [&](std::size_t first, std::size_t end) {
    if (wide)
      gradientRows<true>(px, dst, lay, fraction.data(), first, end);
    else
      gradientRows<false>(px, dst, lay, fraction.data(), first, end);
  });
  std::memcpy(px.base, out.get(), px.byteSize());
}

void boxBlur5x5(void* data, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                std::size_t bitsPerPixel) {
  const EffectPixels px(data, bytesPerRow, width, height, bitsPerPixel);
  if (!px.valid() || (bitsPerPixel != 8 && bitsPerPixel != 32)) return;
  ComponentLayout lay;
  layoutFor(bitsPerPixel, &lay);
  auto out = copyOfBuffer(px);
  if (!out) return;
  const std::size_t w = width, h = height;
  forRowBands(h, w * lay.count * 10, [&](std::size_t first, std::size_t end) {
    // Column sums of the five clamped rows, then five clamped columns of those.
    std::vector<std::uint32_t> columns(w * lay.count);
    for (std::size_t y = first; y < end; ++y) {
      std::fill(columns.begin(), columns.end(), 0u);
      for (int dy = -2; dy <= 2; ++dy) {
        const std::int64_t yy = std::clamp<std::int64_t>(static_cast<std::int64_t>(y) + dy, 0,
                                                         static_cast<std::int64_t>(h) - 1);
        const std::uint8_t* row = px.row(static_cast<std::size_t>(yy)) + lay.first;
        std::uint32_t* col = columns.data();
        for (std::size_t x = 0; x < w; ++x, row += lay.pixelBytes)
          for (std::size_t c = 0; c < lay.count; ++c) *col++ += row[c];
      }
      std::uint8_t* o = out.get() + y * bytesPerRow + lay.first;
      for (std::size_t x = 0; x < w; ++x, o += lay.pixelBytes) {
        for (std::size_t c = 0; c < lay.count; ++c) {
          std::uint32_t sum = 0;
          for (int dx = -2; dx <= 2; ++dx) {
            const std::int64_t xx = std::clamp<std::int64_t>(static_cast<std::int64_t>(x) + dx, 0,
                                                             static_cast<std::int64_t>(w) - 1);
            sum += columns[static_cast<std::size_t>(xx) * lay.count + c];
          }
          // A sum of 25 bytes over 25 is at most 255: no clamp is needed.
          o[c] = static_cast<std::uint8_t>(sum / 25);
        }
      }
    }
  });
  std::memcpy(px.base, out.get(), px.byteSize());
}

void applyGradientIntensityToContext(CGContextRef context) {
  const EffectPixels px(context);
  computeGradientMagnitude(px.base, px.rowBytes, px.width, px.height, px.bitsPerPixel);
}

void applyEdgesToContext(CGContextRef context) {
  const EffectPixels px(context);
  if (!px.valid() || (px.bitsPerPixel != 8 && px.bitsPerPixel != 32)) return;
  auto work = copyOfBuffer(px);
  if (!work) return;
  computeGradientMagnitude(work.get(), px.rowBytes, px.width, px.height, px.bitsPerPixel);
  boxBlur5x5(work.get(), px.rowBytes, px.width, px.height, px.bitsPerPixel);
  const bool rgb = px.bitsPerPixel == 32;
  forRowBands(px.height, px.width, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* p = px.row(y);
      const std::uint8_t* g = work.get() + y * px.rowBytes;
      if (rgb) {
        for (std::size_t x = 0; x < px.width; ++x, p += 4, g += 4)
          if (g[1] + g[2] + g[3] <= 119) p[1] = p[2] = p[3] = 255;
      } else {
        for (std::size_t x = 0; x < px.width; ++x)
          if (g[x] <= 39) p[x] = 255;
      }
    }
  });
}

void fillContextWithAverageColor(CGContextRef context) {
  const EffectPixels px(context);
  ComponentLayout lay;
  if (!px.valid() || !layoutFor(px.bitsPerPixel, &lay)) return;
  const bool wide = lay.sampleBytes == 2;
  std::uint64_t sums[3] = {0, 0, 0};
  for (std::size_t y = 0; y < px.height; ++y) {
    const std::uint8_t* p = px.row(y) + lay.first;
    for (std::size_t x = 0; x < px.width; ++x, p += lay.pixelBytes)
      for (std::size_t c = 0; c < lay.count; ++c) sums[c] += wide ? loadSample16(p + 2 * c) : p[c];
  }
  const std::uint64_t count = static_cast<std::uint64_t>(px.width) * px.height;
  std::uint64_t mean[3];
  for (std::size_t c = 0; c < 3; ++c) mean[c] = sums[c] / count;
  for (std::size_t y = 0; y < px.height; ++y) {
    std::uint8_t* p = px.row(y) + lay.first;
    for (std::size_t x = 0; x < px.width; ++x, p += lay.pixelBytes)
      for (std::size_t c = 0; c < lay.count; ++c) {
        if (wide)
          storeSample16(p + 2 * c, static_cast<std::uint16_t>(mean[c]));
        else
          p[c] = static_cast<std::uint8_t>(mean[c]);
      }
  }
}

}  // namespace od
