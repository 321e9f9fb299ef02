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

// One row of fractions, padded by one clamped pixel each side, components interleaved.
template <bool Wide>
void loadFractionRow(const std::uint8_t* row, const ComponentLayout& lay, std::size_t w, const double* fraction,
                     double* out) {
  const std::size_t n = lay.count;
  const std::uint8_t* p = row + lay.first;
  for (std::size_t x = 0; x < w; ++x, p += lay.pixelBytes)
    for (std::size_t c = 0; c < n; ++c) out[(x + 1) * n + c] = fraction[Wide ? loadSample16(p + 2 * c) : p[c]];
  for (std::size_t c = 0; c < n; ++c) {
    out[c] = out[n + c];
    out[(w + 1) * n + c] = out[w * n + c];
  }
}

template <bool Wide>
void gradientRows(const EffectPixels& src, const EffectPixels& dst, const ComponentLayout& lay, const double* fraction,
                  std::size_t first, std::size_t end) {
  const double scale = Wide ? 65535.0 : 255.0;
  const std::size_t w = src.width, h = src.height, n = lay.count;
  std::vector<double> rows(3 * (w + 2) * n);
  double* up = rows.data();
  double* mid = up + (w + 2) * n;
  double* down = mid + (w + 2) * n;
  for (std::size_t y = first; y < end; ++y) {
    loadFractionRow<Wide>(src.row(y == 0 ? 0 : y - 1), lay, w, fraction, up);
    loadFractionRow<Wide>(src.row(y), lay, w, fraction, mid);
    loadFractionRow<Wide>(src.row(y + 1 < h ? y + 1 : y), lay, w, fraction, down);
    std::uint8_t* out = dst.row(y) + lay.first;
    for (std::size_t x = 0; x < w; ++x, out += lay.pixelBytes) {
      // Padded index x + 1 is the pixel itself; x and x + 2 its clamped neighbours.
      const std::size_t l = x * n, m = (x + 1) * n, r = (x + 2) * n;
      for (std::size_t c = 0; c < n; ++c) {
        const double gx = (up[r + c] + mid[r + c] + down[r + c]) - (up[l + c] + mid[l + c] + down[l + c]);
        const double gy = (down[l + c] + down[m + c] + down[r + c]) - (up[l + c] + up[m + c] + up[r + c]);
        double v = std::sqrt(gx * gx + gy * gy) * scale;
        if (v > scale) v = scale;
        if constexpr (Wide)
          storeSample16(out + 2 * c, static_cast<std::uint16_t>(v));
        else
          out[c] = static_cast<std::uint8_t>(v);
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
  const std::size_t n = lay.count;
  forRowBands(h, w * n * 10, [&](std::size_t first, std::size_t end) {
    // Sums of the five clamped rows per column, padded by two clamped columns each
    // side; then a sliding sum of five of them along the row.
    std::vector<std::uint32_t> columns((w + 4) * n);
    for (std::size_t y = first; y < end; ++y) {
      std::fill(columns.begin(), columns.end(), 0u);
      for (int dy = -2; dy <= 2; ++dy) {
        const std::int64_t yy = std::clamp<std::int64_t>(static_cast<std::int64_t>(y) + dy, 0,
                                                         static_cast<std::int64_t>(h) - 1);
        const std::uint8_t* row = px.row(static_cast<std::size_t>(yy)) + lay.first;
        std::uint32_t* col = columns.data() + 2 * n;
        for (std::size_t x = 0; x < w; ++x, row += lay.pixelBytes)
          for (std::size_t c = 0; c < n; ++c) *col++ += row[c];
      }
      for (std::size_t c = 0; c < n; ++c) {
        columns[c] = columns[n + c] = columns[2 * n + c];
        columns[(w + 2) * n + c] = columns[(w + 3) * n + c] = columns[(w + 1) * n + c];
      }
      std::uint8_t* o = out.get() + y * bytesPerRow + lay.first;
      for (std::size_t c = 0; c < n; ++c) {
        std::uint32_t sum = 0;
        for (std::size_t k = 0; k < 5; ++k) sum += columns[k * n + c];
        std::uint8_t* q = o + c;
        // A sum of 25 bytes over 25 is at most 255: no clamp is needed.
        for (std::size_t x = 0; x < w; ++x, q += lay.pixelBytes) {
          *q = static_cast<std::uint8_t>(sum / 25);
          if (x + 1 < w) sum += columns[(x + 5) * n + c] - columns[x * n + c];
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
