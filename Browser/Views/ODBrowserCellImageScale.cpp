// The cells' downscale: an area filter in one pass over the source rows. Each target
// pixel is the mean of the source area it covers, the source pixels cut by the target
// pixel's edges counted by the part inside. The weights are fixed point: 128 for a whole
// target pixel down the rows, so that a column's sum of bytes fits a signed 16-bit lane
// (255 x 128) and the row loop runs on 16-bit lanes; 4096 across, where two taps at a
// time are one multiply-add of 16-bit pairs into 32 bits (SSE2), or the same sums one
// by one without it.
#include "Browser/Views/ODBrowserCell.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace od {

namespace {

constexpr std::uint32_t kDown = 128, kAcross = 4096, kShift = 19;  // 128 x 4096 = 2^19

// For each target index: the first source index it covers and its weights, which add up
// to one (`one`).
struct AxisTaps {
  std::vector<int> first, count;
  std::vector<std::uint32_t> weights;  // count[d] weights per target index, in order
  std::vector<std::size_t> start;      // where target index d's weights begin
};

// Source pixel i spans [i * to, (i + 1) * to) and target pixel d spans [d * from,
// (d + 1) * from) in units of 1 / (from * to) of the whole axis.
AxisTaps axisTaps(int from, int to, std::uint32_t one) {
  AxisTaps t;
  t.first.resize(std::size_t(to));
  t.count.resize(std::size_t(to));
  t.start.resize(std::size_t(to));
  for (int d = 0; d < to; ++d) {
    const std::int64_t lo = std::int64_t(d) * from, hi = lo + from;
    const int i0 = int(lo / to), i1 = int((hi + to - 1) / to);
    t.first[std::size_t(d)] = i0;
    t.count[std::size_t(d)] = i1 - i0;
    t.start[std::size_t(d)] = t.weights.size();
    std::uint32_t sum = 0, best = 0;
    std::size_t largest = t.weights.size();
    for (int i = i0; i < i1; ++i) {
      const std::int64_t a = std::max(lo, std::int64_t(i) * to), b = std::min(hi, std::int64_t(i + 1) * to);
      const auto w = std::uint32_t((std::uint64_t(b - a) * one + std::uint64_t(from) / 2) / std::uint64_t(from));
      if (w > best) best = w, largest = t.weights.size();
      t.weights.push_back(w);
      sum += w;
    }
    // Rounding is settled on the largest weight, so every target pixel weighs one.
    t.weights[largest] += one - sum;
  }
  return t;
}

bool isOpaque(const QImage& argb32) {
  const int width = argb32.width();
  for (int y = 0; y < argb32.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(argb32.constScanLine(y));
    std::uint32_t all = 0xFF000000u;
    for (int x = 0; x < width; ++x) all &= row[x];
    if ((all & 0xFF000000u) != 0xFF000000u) return false;
  }
  return true;
}

}  // namespace

QImage ODBrowserCellImageCache::shrunk(const QImage& source, QSize size) {
  const int sw = source.width(), sh = source.height(), dw = size.width(), dh = size.height();
  if (source.isNull() || dw <= 0 || dh <= 0) return {};
  const QImage::Format format = source.format();
  // The source's bytes in memory: R, G, B, A (the RGBA formats) or, on a little-endian
  // machine, B, G, R, A (the ARGB32 formats, which are the painter's own).
  const bool rgbaOrder = format == QImage::Format_RGBA8888_Premultiplied || format == QImage::Format_RGBX8888;
  const bool argbOrder = format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
  const bool opaqueFormat = format == QImage::Format_RGBX8888 || format == QImage::Format_RGB32;
  // Beyond eight source pixels to one the weights down the rows grow too coarse.
  const bool inRange = dw <= sw && dh <= sh && sw <= 8 * dw && sh <= 8 * dh;
  if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || (!rgbaOrder && !argbOrder) || !inRange) {
    const QImage sized = source.size() == size ? source : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage copy = sized.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (copy.format() == QImage::Format_ARGB32_Premultiplied && isOpaque(copy))
      copy.reinterpretAsFormat(QImage::Format_RGB32);
    return copy;
  }

  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  // Output pixel 0xAARRGGBB from source bytes in memory order c0 c1 c2 c3.
  const int red = rgbaOrder ? 0 : 2, blue = rgbaOrder ? 2 : 0;
  std::uint32_t alphaAll = 0xFF;
  if (dw == sw && dh == sh) {
    // The same size: the pixels as they are, in the painter's byte order.
    for (int y = 0; y < dh; ++y) {
      const std::uint8_t* __restrict in = source.constScanLine(y);
      auto* __restrict o = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
      for (int x = 0; x < dw; ++x, in += 4) {
        const std::uint32_t a = opaqueFormat ? 0xFF : in[3];
        alphaAll &= a;
        o[x] = a << 24 | std::uint32_t(in[red]) << 16 | std::uint32_t(in[1]) << 8 | in[blue];
      }
    }
  } else {
    const AxisTaps xs = axisTaps(sw, dw, kAcross), ys = axisTaps(sh, dh, kDown);
    const std::size_t n = std::size_t(sw) * 4;
    // One target row's sums down the rows, and four zero lanes after them for the
    // second tap of a pair that has only one.
    std::vector<std::uint16_t> column(n + 4, 0);
    const std::uint32_t opaque = opaqueFormat ? 0xFF000000u : 0;
    for (int y = 0; y < dh; ++y) {
      std::uint16_t* __restrict sums = column.data();
      const std::size_t wy0 = ys.start[std::size_t(y)];
      for (int k = 0; k < ys.count[std::size_t(y)]; ++k) {
        const auto w = std::uint16_t(ys.weights[wy0 + std::size_t(k)]);
        const std::uint8_t* __restrict row = source.constScanLine(ys.first[std::size_t(y)] + k);
        if (k == 0)
          for (std::size_t i = 0; i < n; ++i) sums[i] = std::uint16_t(w * row[i]);
        else
          for (std::size_t i = 0; i < n; ++i) sums[i] = std::uint16_t(sums[i] + w * row[i]);
      }
      auto* __restrict o = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
      for (int x = 0; x < dw; ++x) {
        const std::uint32_t* w = xs.weights.data() + xs.start[std::size_t(x)];
        const std::uint16_t* s = sums + std::size_t(xs.first[std::size_t(x)]) * 4;
        const int taps = xs.count[std::size_t(x)];
        std::uint32_t pixel;
#if defined(__SSE2__)
        __m128i acc = _mm_setzero_si128();
        for (int k = 0; k < taps; k += 2, s += 8) {
          const std::uint32_t second = k + 1 < taps ? w[k + 1] : 0;
          const __m128i pairs = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 4)));
          acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs, _mm_set1_epi32(int(w[k] | second << 16))));
        }
        acc = _mm_srli_epi32(_mm_add_epi32(acc, _mm_set1_epi32(1 << (kShift - 1))), kShift);
        __m128i lanes = _mm_packs_epi32(acc, acc);  // c0 c1 c2 c3 as 16 bits
        if (rgbaOrder) lanes = _mm_shufflelo_epi16(lanes, _MM_SHUFFLE(3, 0, 1, 2));
        pixel = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
#else
        std::uint32_t c[4] = {0, 0, 0, 0};
        for (int k = 0; k < taps; ++k, s += 4)
          for (int ch = 0; ch < 4; ++ch) c[ch] += w[k] * s[ch];
        for (std::uint32_t& v : c) v = (v + (1u << (kShift - 1))) >> kShift;
        pixel = c[3] << 24 | c[red] << 16 | c[1] << 8 | c[blue];
#endif
        pixel |= opaque;
        alphaAll &= pixel >> 24;
        o[x] = pixel;
      }
    }
  }
  // An opaque picture is drawn as the opaque picture it is: a copy of rows, not a blend.
  if (alphaAll == 0xFF) out.reinterpretAsFormat(QImage::Format_RGB32);
  return out;
}

}  // namespace od
