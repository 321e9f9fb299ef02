#include "Effects/EdgeKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Backend/Utils/RowBands.h"
#include "Effects/BandWindow.h"
#include "Effects/EffectPixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/// What one band's kernel works in besides its window, allocated before any band runs.
template <class Sample>
struct BandScratch {
  std::vector<Sample> result;          // the row being made
  std::vector<std::int32_t> sums;      // the kernel's own working rows
  std::vector<std::uint16_t> columns;
};

/// Runs kernel(window, scratch, samplesPerPixel) for every band of rows of px, each
/// band over a window of radius rows (see BandWindow.h) with sumCount and columnCount
/// working values of its own; samples are handled as rows of Sample (all of a pixel's,
/// the alpha or skipped one included; that one is put back before a row is stored).
/// False (nothing changed) when the buffers cannot be had.
template <class Sample, class Kernel>
bool runInRowBands(const EffectPixels& px, std::size_t radius, std::size_t workPerRow, std::size_t sumCount,
                   std::size_t columnCount, Kernel kernel) {
  const std::size_t perPixel = px.pixelBytes() / sizeof(Sample), n = px.width * perPixel;
  const auto plan = rowBandPlan(px.height, workPerRow);
  std::vector<BandScratch<Sample>> scratch;
  try {
    scratch.resize(plan.size());
    for (BandScratch<Sample>& own : scratch) {
      own.result.resize(n);
      own.sums.resize(sumCount);
      own.columns.resize(columnCount);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  const BandImage image{px.base, px.rowBytes, px.height, n, perPixel};
  return runBandWindows<Sample>(image, plan, radius, 0, [&](BandWindow<Sample>& window, std::size_t band) {
    kernel(window, scratch[band], perPixel);
  });
}

/// Puts the alpha or skipped sample of every pixel (at index skipped; none for grey)
/// back from the source row into the result, then stores the result as image row y.
template <class Sample>
void storeRow(const EffectPixels& px, std::size_t y, Sample* result, const Sample* source, std::size_t perPixel,
              std::size_t skipped) {
  if (perPixel > 1)
    for (std::size_t i = skipped; i < px.width * perPixel; i += perPixel) result[i] = source[i];
  std::memcpy(px.row(y), result, px.width * perPixel * sizeof(Sample));
}

/// floor(sqrt(gx^2 + gy^2)) for each sample, clamped to the maximum: the gradient of
/// fractions times the maximum is the square root of the integer sums' squares.
template <class Sample>
void gradientMagnitudes(const std::int32_t* gx, const std::int32_t* gy, std::size_t n, Sample* out) {
  std::size_t i = 0;
  if constexpr (sizeof(Sample) == 1) {
    // Sums of squares below 2^24 are exact in floats, and so is the floor of their root.
#if defined(__SSE2__)
    const __m128 top = _mm_set1_ps(255.0f);
    for (; i + 8 <= n; i += 8) {
      __m128i r[2];
      for (int h = 0; h < 2; ++h) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gx + i + 4 * h));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gy + i + 4 * h));
        const __m128 xf = _mm_cvtepi32_ps(x), yf = _mm_cvtepi32_ps(y);
        const __m128 sum = _mm_add_ps(_mm_mul_ps(xf, xf), _mm_mul_ps(yf, yf));
        r[h] = _mm_cvttps_epi32(_mm_min_ps(_mm_sqrt_ps(sum), top));
      }
      const __m128i words = _mm_packs_epi32(r[0], r[1]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
#endif
    for (; i < n; ++i) {
      const float sum = float(gx[i] * gx[i] + gy[i] * gy[i]);
      out[i] = Sample(std::min(std::sqrt(sum), 255.0f));
    }
  } else {
    // Below 2^53 in doubles; the floor of the root of a sum below 65535^2 is exact.
#if defined(__SSE2__)
    const __m128d top = _mm_set1_pd(65535.0);
    for (; i + 2 <= n; i += 2) {
      const __m128d x = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gx + i)));
      const __m128d y = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(gy + i)));
      const __m128d root = _mm_min_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y))), top);
      std::int32_t r[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(r), _mm_cvttpd_epi32(root));
      out[i] = Sample(r[0]);
      out[i + 1] = Sample(r[1]);
    }
#endif
    for (; i < n; ++i) {
      const double sum = double(gx[i]) * gx[i] + double(gy[i]) * gy[i];
      out[i] = Sample(std::min(std::sqrt(sum), 65535.0));
    }
  }
}

/// The Prewitt gradient of every row of a band. Per row: the column sums of the three
/// rows and the differences of the lower and upper one, padded by one clamped pixel
/// each side; gx the difference of the column sums right and left, gy the sum of the
/// three differences.
template <class Sample>
bool gradientInPlace(const EffectPixels& px, std::size_t skipped) {
  const std::size_t perPixel = px.pixelBytes() / sizeof(Sample), n = px.width * perPixel;
  const std::size_t padded = n + 2 * perPixel;
  return runInRowBands<Sample>(px, 1, n * 8, 2 * padded + 2 * n, 0, [&](BandWindow<Sample>& window,
                                                                     BandScratch<Sample>& band, std::size_t e) {
    std::int32_t* v = band.sums.data();  // column sums, padded by one pixel each side
    std::int32_t* d = v + padded;        // lower minus upper row, padded alike
    std::int32_t* gx = d + padded;
    std::int32_t* gy = gx + n;
    for (std::size_t y = window.first(); y < window.end(); ++y, window.advance()) {
      const Sample* up = window.row(long(y) - 1);
      const Sample* mid = window.row(long(y));
      const Sample* down = window.row(long(y) + 1);
      for (std::size_t i = 0; i < n; ++i) {
        v[e + i] = std::int32_t(up[i]) + mid[i] + down[i];
        d[e + i] = std::int32_t(down[i]) - up[i];
      }
      for (std::size_t k = 0; k < e; ++k) {
        v[k] = v[e + k], d[k] = d[e + k];
        v[n + e + k] = v[n + k], d[n + e + k] = d[n + k];
      }
      for (std::size_t i = 0; i < n; ++i) {
        gx[i] = v[i + 2 * e] - v[i];
        gy[i] = d[i] + d[i + e] + d[i + 2 * e];
      }
      gradientMagnitudes(gx, gy, n, band.result.data());
      storeRow(px, y, band.result.data(), mid, e, skipped);
    }
  });
}

/// The 5 x 5 box blur of every row of a band (8-bit samples): running column sums of
/// the window's five rows, the row leaving the window taken off and the one entering
/// added; then five padded column sums along the row, over 25 (exact for these sums).
bool boxBlurInPlace(const EffectPixels& px, std::size_t skipped) {
  using Sample = std::uint8_t;
  const std::size_t perPixel = px.pixelBytes(), n = px.width * perPixel;
  return runInRowBands<Sample>(px, 2, n * 6, 0, n + 4 * perPixel, [&](BandWindow<Sample>& window,
                                                                     BandScratch<Sample>& band, std::size_t e) {
    std::uint16_t* padded = band.columns.data();  // padded by two pixels each side
    std::uint16_t* columns = padded + 2 * e;
    for (long k = -2; k <= 2; ++k) {
      const Sample* r = window.row(long(window.first()) + k);
      for (std::size_t i = 0; i < n; ++i) columns[i] = std::uint16_t(columns[i] + r[i]);
    }
    for (std::size_t y = window.first(); y < window.end(); ++y) {
      for (std::size_t k = 0; k < e; ++k) {
        padded[k] = padded[e + k] = padded[2 * e + k];
        padded[n + 2 * e + k] = padded[n + 3 * e + k] = padded[n + e + k];
      }
      const std::uint16_t* p = padded;
      Sample* out = band.result.data();
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t sum = std::uint16_t(p[i] + p[i + e] + p[i + 2 * e] + p[i + 3 * e] + p[i + 4 * e]);
        out[i] = Sample(sum / 25);  // at most 255 x 25 / 25: no clamp is needed
      }
      storeRow(px, y, out, window.row(long(y)), e, skipped);
      if (y + 1 == window.end()) break;
      const Sample* leaving = window.row(long(y) - 2);
      for (std::size_t i = 0; i < n; ++i) columns[i] = std::uint16_t(columns[i] - leaving[i]);
      window.advance();
      const Sample* entering = window.row(long(y) + 3);
      for (std::size_t i = 0; i < n; ++i) columns[i] = std::uint16_t(columns[i] + entering[i]);
    }
  });
}

}  // namespace

void computeGradientMagnitude(void* data, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                              std::size_t bitsPerPixel) {
  const EffectPixels px(data, bytesPerRow, width, height, bitsPerPixel);
  if (!px.valid()) return;
  // The second argument is where the alpha or skipped sample lies: the first byte at 32
  // bits, the fourth sample at 64 (grey has none).
  switch (bitsPerPixel) {
    case 8:
    case 32: gradientInPlace<std::uint8_t>(px, 0); break;
    case 16: gradientInPlace<std::uint16_t>(px, 0); break;
    case 64: gradientInPlace<std::uint16_t>(px, 3); break;
    default: break;
  }
}

void boxBlur5x5(void* data, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                std::size_t bitsPerPixel) {
  const EffectPixels px(data, bytesPerRow, width, height, bitsPerPixel);
  if (!px.valid() || (bitsPerPixel != 8 && bitsPerPixel != 32)) return;
  boxBlurInPlace(px, 0);
}

void applyGradientIntensityToContext(CGContextRef context) {
  const EffectPixels px(context);
  computeGradientMagnitude(px.base, px.rowBytes, px.width, px.height, px.bitsPerPixel);
}

void applyEdgesToContext(CGContextRef context) {
  const EffectPixels px(context);
  if (!px.valid() || (px.bitsPerPixel != 8 && px.bitsPerPixel != 32)) return;
  auto work = copyOfPixels(px);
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
