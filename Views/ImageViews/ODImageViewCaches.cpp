// The two images the view draws from the document's ready-to-draw bitmap, the
// rectangles the painting tools refresh, and the eraser's sizes.
//
// Memory: the image-size cache shares the bitmap's own pixels (no copy of the image);
// it is dropped before the bitmap is recomposed, which every invalidation does first.
// An observer that keeps contentImage longer than until the next "contentImage" notice
// copies it. The backing-size cache holds only the visible part of the image area and a
// margin around it, cut from the same scaled grid as the whole area, so that a large
// image at a large zoom costs one screen-sized buffer. A reduced cache is filled tile by
// tile as drawing reaches it (the first frame of a zoom reduces what it shows, a scroll
// the strip it uncovers), into memory kept from one zoom to the next.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Views/ImageViews/ODImageView.h"
#include "Views/ImageViews/ODImageViewSupport.h"

namespace od {

namespace {

// Backing pixels kept beyond the visible part on every side, so that small scrolls draw
// from the cache.
constexpr double kScaledCacheMargin = 256;

bool imageViewMatchesColours() {
  ODBContextManager* context = ODImageDocumentDataBridge::sharedContext();
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p && getParamUseColorSyncMatching(p) != 0;
}

T_ParameterRec* imageViewParameters() {
  ODUserDefaultsBridge* prefs = ODUserDefaultsBridge::sharedUserDefaults();
  return prefs ? prefs->paramPtr() : nullptr;
}

// The area filter of the reduced cache: each source pixel counts once, in the cache
// pixel whose share of the grid holds its top-left corner, each of its one, two or four
// 8 or 16-bit components (grey, grey and alpha, RGB or CMYK with its fourth) summed on its own (premultiplied colour and alpha average alike). The bounds
// of cache pixel i on an axis of n source pixels drawn over `full` pixels start at
// floor(i * n / full); an axis that is enlarged repeats its nearest source pixel.
std::pair<std::size_t, std::size_t> areaBounds(std::size_t i, std::size_t n, std::size_t outCount) {
  const std::size_t a = std::min(n - 1, std::size_t(std::uint64_t(i) * n / outCount));
  const std::size_t b = std::max(a + 1, std::min(n, std::size_t(std::uint64_t(i + 1) * n / outCount)));
  return {a, b};
}

// The reduced cache's place in the whole scaled grid and the bitmap it is reduced from.
struct AreaGrid {
  const std::uint8_t* source = nullptr;
  std::uint8_t* target = nullptr;
  std::size_t W = 0, H = 0, sourceRow = 0, targetRow = 0, fullW = 0, fullH = 0, w = 0, h = 0;
  std::size_t left = 0, top = 0;  // the part's first column, and first row from the top
  std::size_t widest = 1, tallest = 1;  // most source columns and rows of one cache pixel
  bool wide = false;  // 16-bit components (else 8-bit)
  std::size_t channels = 4;  // components of a pixel: 1, 2 or 4
};

// False when the bitmap is not of one, two or four 8 or 16-bit components, the part lies outside the
// grid, or a cache pixel would gather too many source pixels for the sums; the caller
// then draws through Quartz.
bool makeAreaGrid(CGContextRef ready, CGContextRef scaled, CGRect part, CGSize full, AreaGrid& g) {
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(ready);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(ready);
  if ((bpc != 8 && bpc != 16) || bpp % bpc != 0 || CGBitmapContextGetBitsPerComponent(scaled) != bpc ||
      CGBitmapContextGetBitsPerPixel(scaled) != bpp || CGBitmapContextGetBitmapInfo(ready) != CGBitmapContextGetBitmapInfo(scaled))
    return false;
  g.channels = bpp / bpc;
  if (g.channels != 1 && g.channels != 2 && g.channels != 4) return false;
  // 16-bit samples are summed as they lie: native order only.
  g.wide = bpc == 16;
  if (g.wide && (CGBitmapContextGetBitmapInfo(ready) & kCGBitmapByteOrderMask) !=
                    (std::endian::native == std::endian::little ? kCGBitmapByteOrder16Little : kCGBitmapByteOrder16Big))
    return false;
  g.source = static_cast<const std::uint8_t*>(CGBitmapContextGetData(ready));
  g.target = static_cast<std::uint8_t*>(CGBitmapContextGetData(scaled));
  g.W = CGBitmapContextGetWidth(ready), g.H = CGBitmapContextGetHeight(ready);
  g.sourceRow = CGBitmapContextGetBytesPerRow(ready), g.targetRow = CGBitmapContextGetBytesPerRow(scaled);
  g.fullW = std::size_t(full.width), g.fullH = std::size_t(full.height);
  g.w = CGBitmapContextGetWidth(scaled), g.h = CGBitmapContextGetHeight(scaled);
  if (!g.source || !g.target || g.W == 0 || g.H == 0 || g.fullW == 0 || g.fullH == 0) return false;
  g.left = std::size_t(part.origin.x);
  g.top = g.fullH - std::size_t(part.origin.y + part.size.height);
  if (g.left + g.w > g.fullW || g.top + g.h > g.fullH) return false;
  for (std::size_t i = 0; i < g.w; ++i) {
    const auto [a, b] = areaBounds(g.left + i, g.W, g.fullW);
    g.widest = std::max(g.widest, b - a);
  }
  for (std::size_t r = 0; r < g.h; ++r) {
    const auto [a, b] = areaBounds(g.top + r, g.H, g.fullH);
    g.tallest = std::max(g.tallest, b - a);
  }
  // 255 x count must fit 32 bits; 65535 x count must stay below 2^30, where the
  // divisor's 32-bit reciprocal is exact.
  return g.widest * g.tallest <= (std::size_t(1) << (g.wide ? 14 : 24));
}

// Cache rows [firstRow, endRow) (from the top), columns [firstColumn, endColumn).
struct ReductionSpan {
  std::size_t firstRow, endRow, firstColumn, endColumn;
};

// Sums of up to 256 source rows, byte by byte, in 16 bits: out = the first row, then the
// others added.
void sumRowsInto16(const std::uint8_t* row, std::size_t stride, std::size_t rows, std::size_t n,
                   std::uint16_t* out) {
  std::size_t j = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= n; j += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), _mm_unpackhi_epi8(v, zero));
  }
#endif
  for (; j < n; ++j) out[j] = row[j];
  std::size_t y = 1;
  // Two rows per pass over the sums.
  for (; y + 2 <= rows; y += 2) {
    const std::uint8_t* a = row + y * stride;
    const std::uint8_t* b = a + stride;
    j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= n; j += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j));
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero));
      __m128i* o = reinterpret_cast<__m128i*>(out + j);
      _mm_storeu_si128(o, _mm_add_epi16(_mm_loadu_si128(o), lo));
      _mm_storeu_si128(o + 1, _mm_add_epi16(_mm_loadu_si128(o + 1), hi));
    }
#endif
    for (; j < n; ++j) out[j] = std::uint16_t(out[j] + a[j] + b[j]);
  }
  if (y < rows) {
    const std::uint8_t* a = row + y * stride;
    j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= n; j += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
      __m128i* o = reinterpret_cast<__m128i*>(out + j);
      _mm_storeu_si128(o, _mm_add_epi16(_mm_loadu_si128(o), _mm_unpacklo_epi8(va, zero)));
      _mm_storeu_si128(o + 1, _mm_add_epi16(_mm_loadu_si128(o + 1), _mm_unpackhi_epi8(va, zero)));
    }
#endif
    for (; j < n; ++j) out[j] = std::uint16_t(out[j] + a[j]);
  }
}

// Sums of 16-bit source rows, sample by sample, in 32 bits: out = the first row, then the
// others added.
void sumRowsInto32(const std::uint8_t* row, std::size_t stride, std::size_t rows, std::size_t n, std::uint32_t* out) {
  const auto* first = reinterpret_cast<const std::uint16_t*>(row);
  for (std::size_t j = 0; j < n; ++j) out[j] = first[j];
  for (std::size_t y = 1; y < rows; ++y) {
    const auto* a = reinterpret_cast<const std::uint16_t*>(row + y * stride);
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= n; j += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j));
      __m128i* o = reinterpret_cast<__m128i*>(out + j);
      _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), _mm_unpacklo_epi16(v, zero)));
      _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), _mm_unpackhi_epi16(v, zero)));
    }
#endif
    for (; j < n; ++j) out[j] += a[j];
  }
}

// Rounded quotients of four sums by one count d through a reciprocal: with
// s = 31 + floor(log2 d) and m = floor(2^s / d) + 1, floor(n / d) = (n * m) >> s for every
// n below 256 d when d < 2^22 (m fits 32 bits); larger counts use a 64-bit reciprocal.
struct CountDivisor {
  std::uint32_t count = 0, half = 0;
  std::uint64_t multiplier = 0;
  int shift = 0;
  bool narrow = false;
  void set(std::uint32_t d) {
    count = d;
    half = d / 2;
    narrow = d < (1u << 22);
    if (narrow) {
      shift = 31 + (31 - __builtin_clz(d));
      multiplier = (std::uint64_t(1) << shift) / d + 1;
    } else {
      multiplier = std::uint64_t(~std::uint64_t(0) / d) + 1;  // floor(n / d) = n * m >> 64
    }
  }
  std::uint32_t scalar(std::uint32_t n) const {
    n += half;
    if (count == 1) return n;
    if (narrow) return std::uint32_t((std::uint64_t(n) * multiplier) >> shift);
    return std::uint32_t((unsigned __int128)n * multiplier >> 64);
  }
};

// The four sums of one column, as 32-bit lanes, from bytes, 16-bit or 32-bit sums.
#if defined(__SSE2__)
inline __m128i columnSums(const std::uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
}
inline __m128i columnSums(const std::uint16_t* p) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
inline __m128i columnSums(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif

// Cache pixels [0, n) of a row: pixel i averages the column sums [starts[i], ends[i]) (source
// columns; sums[0] holds column x0) over `rows` rows, rounded, into out + 4 i (8 or 16-bit
// components).
/// The divisor of a cache pixel of `width` source columns over `rows` rows: neighbouring
/// pixels alternate between a few widths, one divisor kept for each.
inline CountDivisor& divisorFor(std::vector<CountDivisor>& divisors, std::uint32_t width, std::uint32_t rows) {
  CountDivisor& divisor = divisors[std::min<std::size_t>(width, divisors.size() - 1)];
  if (width * rows != divisor.count) divisor.set(width * rows);
  return divisor;
}

template <class Sum, class Out>
void averageColumns(const Sum* sums, const std::uint32_t* starts, const std::uint32_t* ends, std::uint32_t x0,
                    std::size_t n, std::uint32_t rows, std::vector<CountDivisor>& divisors, Out* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = starts[i] - x0, b = ends[i] - x0;
    const std::uint32_t count = (b - a) * rows;
    const CountDivisor& divisor = divisorFor(divisors, b - a, rows);
#if defined(__SSE2__)
    __m128i q = columnSums(sums + 4 * std::size_t(a));
    for (std::uint32_t x = a + 1; x < b; ++x) q = _mm_add_epi32(q, columnSums(sums + 4 * std::size_t(x)));
    if (divisor.narrow) {
      q = _mm_add_epi32(q, _mm_set1_epi32(int(divisor.half)));
      if (count != 1) {
        const __m128i m = _mm_set1_epi32(int(std::uint32_t(divisor.multiplier)));
        const __m128i s = _mm_cvtsi32_si128(divisor.shift);
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(q, m), s);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(q, 32), m), s);
        q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
      }
      if constexpr (sizeof(Out) == 1) {
        const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
        std::memcpy(out + 4 * i, &word, 4);
      } else {
        // Averages up to 65535 through the signed pack: moved down by 32768 and back.
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(q, bias), q), _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), packed);
      }
      continue;
    }
    alignas(16) std::uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), q);
#else
    std::uint32_t lanes[4] = {0, 0, 0, 0};
    for (std::uint32_t x = a; x < b; ++x)
      for (std::size_t k = 0; k < 4; ++k) lanes[k] += sums[4 * std::size_t(x) + k];
#endif
    for (std::size_t k = 0; k < 4; ++k) out[4 * i + k] = Out(divisor.scalar(lanes[k]));
  }
}

// averageColumns for pixels of one or two components (grey, grey and alpha): the same
// rounded quotients, one component at a time.
template <class Sum, class Out>
void averageColumnsNarrow(const Sum* sums, const std::uint32_t* starts, const std::uint32_t* ends, std::uint32_t x0,
                          std::size_t n, std::uint32_t rows, std::vector<CountDivisor>& divisors, Out* out,
                          std::size_t channels) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t a = starts[i] - x0, b = ends[i] - x0;
    const CountDivisor& divisor = divisorFor(divisors, b - a, rows);
    for (std::size_t k = 0; k < channels; ++k) {
      std::uint32_t lane = 0;
      for (std::uint32_t x = a; x < b; ++x) lane += sums[channels * std::size_t(x) + k];
      out[channels * i + k] = Out(divisor.scalar(lane));
    }
  }
}

#if defined(__SSE2__)
// One width's divisor in vector lanes for averageColumnsFromPrefix: count 1 is the
// multiplier 1 and no shift, so that no pixel branches on its width.
struct LaneDivisor {
  std::uint32_t count = 0;
  __m128i half, multiplier, shift;
  __m128 reciprocal;  // 1 / count rounded up, for the float quotient
};

// Counts up to which an 8-bit quotient comes exactly from floats: with N = sum + half below
// 2^24 (exact as a float), N / d at most 256 and r = 1 / d rounded up, the rounded product
// N r is at least N / d (so never below its whole part) and at most N / d + 2^-15 + 2^-17,
// short of the next whole number, which lies at least 1 / d >= 2^-14 away.
constexpr std::uint32_t kFloatQuotientCounts = 16384;

// The float just above or at 1 / d.
float reciprocalRoundedUp(std::uint32_t d) {
  float r = 1.0f / float(d);
  while (double(r) * double(d) < 1.0) r = std::nextafter(r, 2.0f);
  return r;
}

// As averageColumns, for counts below 2^22: the column sums are first added up along the
// row (32 bits a component, modulo 2^32, which keeps every difference of two of them exact
// as no pixel's sum reaches 2^30), so that each cache pixel takes the difference of two
// running sums however many columns it spans, and divides without a branch. The
// quotients are those of averageColumns.
template <class Sum, class Out>
void averageColumnsFromPrefix(const Sum* sums, const std::uint32_t* starts, const std::uint32_t* ends,
                              std::uint32_t x0, std::size_t n, std::uint32_t rows, std::vector<std::uint32_t>& running,
                              std::vector<LaneDivisor>& divisors, bool byFloat, Out* out, const Sum* second = nullptr) {
  // The divisors of this row's counts, one per width a pixel can span.
  LaneDivisor* table = divisors.data();
  for (std::uint32_t width = 1; width < divisors.size(); ++width) {
    LaneDivisor& divisor = table[width];
    const std::uint32_t count = width * rows;
    if (divisor.count == count) continue;
    CountDivisor d;
    d.set(count);
    divisor.count = count;
    divisor.half = _mm_set1_epi32(int(d.half));
    divisor.multiplier = _mm_set1_epi32(count == 1 ? 1 : int(std::uint32_t(d.multiplier)));
    divisor.shift = _mm_cvtsi32_si128(count == 1 ? 0 : d.shift);
    divisor.reciprocal = _mm_set1_ps(byFloat ? reciprocalRoundedUp(count) : 0.0f);
  }
  const __m128i zero = _mm_setzero_si128();
  // The row in runs of pixels whose running sums stay in the nearest cache, each run's
  // sums counted from its first column.
  constexpr std::size_t kRun = 256;
  for (std::size_t i0 = 0; i0 < n; i0 += kRun) {
    const std::size_t i1 = std::min(n, i0 + kRun);
    const std::uint32_t base = starts[i0] - x0;
    const std::size_t columns = std::size_t(ends[i1 - 1] - x0 - base);
    const Sum* from = sums + 4 * std::size_t(base);
    const Sum* also = second ? second + 4 * std::size_t(base) : nullptr;
    running.resize(std::max(running.size(), 4 * (columns + 1)));
    std::uint32_t* prefix = running.data();
    __m128i total = zero;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix), total);
    std::size_t x = 0;
    const auto add = [&](__m128i column) {
      total = _mm_add_epi32(total, column);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + 4 * (++x)), total);
    };
    if constexpr (sizeof(Sum) == 1) {
      // Four columns of bytes a load; a second row of bytes (a cache row over two source
      // rows) is added as it comes.
      while (x + 4 <= columns) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
        __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        if (also) {
          const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(also + 4 * x));
          lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(u, zero));
          hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(u, zero));
        }
        add(_mm_unpacklo_epi16(lo, zero));
        add(_mm_unpackhi_epi16(lo, zero));
        add(_mm_unpacklo_epi16(hi, zero));
        add(_mm_unpackhi_epi16(hi, zero));
      }
      while (also && x < columns) add(_mm_add_epi32(columnSums(from + 4 * x), columnSums(also + 4 * x)));
    } else if constexpr (sizeof(Sum) == 2) {
      while (x + 2 <= columns) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
        add(_mm_unpacklo_epi16(v, zero));
        add(_mm_unpackhi_epi16(v, zero));
      }
    }
    while (x < columns) add(columnSums(from + 4 * x));
    const std::uint32_t first = x0 + base;
    for (std::size_t i = i0; i < i1; ++i) {
      const std::uint32_t a = starts[i] - first, b = ends[i] - first;
      const LaneDivisor& divisor = table[b - a];
      __m128i q = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + 4 * std::size_t(b))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(prefix + 4 * std::size_t(a))));
      q = _mm_add_epi32(q, divisor.half);
      if constexpr (sizeof(Out) == 1) {
        if (byFloat) {
          q = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(q), divisor.reciprocal));
          const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
          std::memcpy(out + 4 * i, &word, 4);
          continue;
        }
      }
      const __m128i even = _mm_srl_epi64(_mm_mul_epu32(q, divisor.multiplier), divisor.shift);
      const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(q, 32), divisor.multiplier), divisor.shift);
      q = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
      if constexpr (sizeof(Out) == 1) {
        const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
        std::memcpy(out + 4 * i, &word, 4);
      } else {
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(q, bias), q), _mm_set1_epi16(-32768));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), packed);
      }
    }
  }
}
#endif

// Reduces the spans of the cache from the bitmap, in bands of rows on the pool.
void reduceIntoScaledCacheByArea(const AreaGrid& g, const std::vector<ReductionSpan>& spans) {
  std::size_t total = 0, widestSpan = 0;
  for (const ReductionSpan& s : spans) {
    total += s.endRow - s.firstRow;
    widestSpan = std::max(widestSpan, s.endColumn - s.firstColumn);
  }
  if (total == 0) return;
  // Source column bounds of every cache column.
  std::vector<std::uint32_t> columnStart(g.w), columnEnd(g.w);
  for (std::size_t i = 0; i < g.w; ++i) {
    const auto [a, b] = areaBounds(g.left + i, g.W, g.fullW);
    columnStart[i] = std::uint32_t(a);
    columnEnd[i] = std::uint32_t(b);
  }
  forRowBands(total, widestSpan * g.widest * g.tallest, [&](std::size_t first, std::size_t end) {
    std::vector<std::uint16_t> partial;
    std::vector<std::uint32_t> wide;
    std::vector<CountDivisor> divisors(std::min<std::size_t>(g.widest, 64) + 1);
#if defined(__SSE2__)
    std::vector<std::uint32_t> running;
    // Widths beyond a few hundred columns (the far reductions of very large pictures)
    // keep the column by column sums, with a table of a few entries.
    constexpr std::size_t kPrefixWidest = 256;
    std::vector<LaneDivisor> laneDivisors(g.widest <= kPrefixWidest ? g.widest + 1 : 0);
#endif
    // One row of cache pixels from its column sums: through running sums where every
    // count stays below 2^22, else column by column.
    const auto byPrefix = [&](std::uint32_t rows) {
#if defined(__SSE2__)
      return g.widest <= kPrefixWidest && std::uint64_t(g.widest) * rows < (std::uint64_t(1) << 22);
#else
      (void)rows;
      return false;
#endif
    };
    const std::size_t C = g.channels;
    const auto average = [&](const auto* sums, std::size_t c0, std::size_t c1, std::uint32_t x0,
                             std::uint32_t rows, auto* out, decltype(sums) second = nullptr) {
      if (C != 4)  // grey pixels come with their rows summed already
        return averageColumnsNarrow(sums, columnStart.data() + c0, columnEnd.data() + c0, x0, c1 - c0, rows,
                                    divisors, out, C);
#if defined(__SSE2__)
      if (byPrefix(rows))
        return averageColumnsFromPrefix(
            sums, columnStart.data() + c0, columnEnd.data() + c0, x0, c1 - c0, rows, running, laneDivisors,
            sizeof(*out) == 1 && std::uint64_t(g.widest) * rows <= kFloatQuotientCounts, out, second);
#endif
      averageColumns(sums, columnStart.data() + c0, columnEnd.data() + c0, x0, c1 - c0, rows, divisors, out);
    };
    std::size_t index = 0, before = 0;  // the span of row k and the rows of the spans ahead of it
    for (std::size_t k = first; k < end; ++k) {
      while (k - before >= spans[index].endRow - spans[index].firstRow) {
        before += spans[index].endRow - spans[index].firstRow;
        ++index;
      }
      const ReductionSpan& span = spans[index];
      const std::size_t r = span.firstRow + (k - before);
      const std::size_t c0 = span.firstColumn, c1 = span.endColumn;
      const std::size_t x0 = columnStart[c0], n = C * (std::size_t(columnEnd[c1 - 1]) - x0);
      const auto [y0, y1] = areaBounds(g.top + r, g.H, g.fullH);
      const std::uint32_t rows = std::uint32_t(y1 - y0);
      if (g.wide) {
        // 16-bit samples: the rows summed column by column in 32 bits, all at once.
        const std::uint8_t* from = g.source + y0 * g.sourceRow + 2 * C * x0;
        auto* out = reinterpret_cast<std::uint16_t*>(g.target + r * g.targetRow) + C * c0;
        if (rows == 1) {
          average(reinterpret_cast<const std::uint16_t*>(from), c0, c1, std::uint32_t(x0), rows, out);
        } else {
          wide.resize(n);
          sumRowsInto32(from, g.sourceRow, rows, n, wide.data());
          average(wide.data(), c0, c1, std::uint32_t(x0), rows, out);
        }
        continue;
      }
      const std::uint8_t* from = g.source + y0 * g.sourceRow + C * x0;
      std::uint8_t* out = g.target + r * g.targetRow;
      if (rows == 2 && C == 4 && byPrefix(rows)) {
        // Two source rows are added up along with the columns.
        average(from, c0, c1, std::uint32_t(x0), rows, out + 4 * c0, from + g.sourceRow);
        continue;
      }
      // The rows summed column by column, in 16 bits for up to 256 rows at a time.
      partial.resize(n);
      const bool tall = y1 - y0 > 256;
      if (tall) wide.assign(n, 0u);
      for (std::size_t y = y0; y < y1 && y1 - y0 > 1; y += 256) {
        const std::size_t rows = std::min<std::size_t>(256, y1 - y);
        sumRowsInto16(from + (y - y0) * g.sourceRow, g.sourceRow, rows, n, partial.data());
        if (tall)
          for (std::size_t j = 0; j < n; ++j) wide[j] += partial[j];
      }
      // Each cache pixel adds up its columns' four sums once; a single source row is read
      // as it lies.
      if (tall)
        average(wide.data(), c0, c1, std::uint32_t(x0), rows, out + C * c0);
      else if (rows == 1)
        average(from, c0, c1, std::uint32_t(x0), rows, out + C * c0);
      else
        average(partial.data(), c0, c1, std::uint32_t(x0), rows, out + C * c0);
    }
  });
}

// Tiles the reduced cache is filled in, as drawing reaches them.
constexpr std::size_t kScaledTile = 128;

}  // namespace

bool ODImageView::ensureReadyToDraw(CGRect needed) {
  auto data = imageData();
  if (!data) return false;
  if (updateImageFlag_ && CGRectContainsRect(readyShown_, needed)) return false;
  const bool again = updateImageFlag_;
  readyShown_ = data->updateImageReadyToDrawContextShowing(needed);
  updateImageFlag_ = true;
  return again;
}

CGRect ODImageView::shownImagePixels() const {
  const CGRect whole = CGRectMake(0, 0, imageWidth(), imageHeight());
  const CGRect visible = CGRectIntersection(visibleRect(), imageViewBounds());
  if (CGRectIsNull(visible) || CGRectIsEmpty(visible) ||
      startRotationPoint.x != endRotationPoint.x || startRotationPoint.y != endRotationPoint.y)
    return whole;
  const CGRect shown = CGRectIntersection(
      CGRectIntegral(CGRectInset(imageRectFromViewRectWithoutRounding(visible), -2, -2)), whole);
  return CGRectIsNull(shown) || CGRectIsEmpty(shown) ? whole : shown;
}

CGRect ODImageView::imagePixelsOfScaledPart(CGRect part) const {
  const CGRect whole = CGRectMake(0, 0, imageWidth(), imageHeight());
  const CGSize full = scaledImageAreaSize();
  if (CGRectIsEmpty(part) || full.width < 1 || full.height < 1) return whole;
  const double sx = whole.size.width / full.width, sy = whole.size.height / full.height;
  const CGRect pixels = CGRectIntersection(
      CGRectIntegral(CGRectInset(CGRectMake(part.origin.x * sx, part.origin.y * sy, part.size.width * sx,
                                            part.size.height * sy),
                                 -2, -2)),
      whole);
  return CGRectIsNull(pixels) || CGRectIsEmpty(pixels) ? whole : pixels;
}

CGImageRef ODImageView::cachedImage() {
  auto data = imageData();
  if (!data) return nullptr;
  // The image shares the bitmap's pixels: a part brought up to date shows at once.
  ensureReadyToDraw(shownImagePixels());
  if (cachedImage_) return cachedImage_.get();
  CGContextRef ready = data->cachedImageReadyToDrawContext();
  ODDocumentData* document = data->docData().get();
  CGImageRef image = nullptr;
  if (ready && !data->transparentColor()) {
    // The bitmap's own pixels with the document's profile attached.
    CGPtr<CGColorSpace> space(createDocumentColorSpace(document, imageViewMatchesColours()));
    const bool sameModel = space && CGColorSpaceGetModel(space.get()) ==
                                        CGColorSpaceGetModel(CGBitmapContextGetColorSpace(ready));
    image = ODQCreateImageSharingContextPixels(ready, sameModel ? space.get() : nullptr, kCGRenderingIntentDefault);
  }
  // A masked transparent colour needs an image of its own.
  if (!image) image = data->newCachedReadyToDrawImageMatchedWithProfile();
  cachedImage_ = CGPtr<CGImage>(image);
  return cachedImage_.get();
}

CGSize ODImageView::scaledImageAreaSize() const {
  const CGRect area = imageViewBounds();
  const double s = scaleFactor();
  return CGSizeMake(std::max(0.0, std::floor(area.size.width * s)), std::max(0.0, std::floor(area.size.height * s)));
}

// The visible part of the image area in backing pixels of the scaled area, with the margin,
// on whole pixels and inside the area.
CGRect ODImageView::visibleScaledRect() const {
  const CGRect area = imageViewBounds();
  const CGSize full = scaledImageAreaSize();
  const CGRect visible = CGRectIntersection(visibleRect(), area);
  if (CGRectIsEmpty(visible) || full.width < 1 || full.height < 1) return CGRectZero;
  const double s = scaleFactor();
  CGRect part = CGRectMake((visible.origin.x - area.origin.x) * s, (visible.origin.y - area.origin.y) * s,
                           visible.size.width * s, visible.size.height * s);
  part = CGRectIntegral(CGRectInset(part, -kScaledCacheMargin, -kScaledCacheMargin));
  return CGRectIntersection(part, CGRectMake(0, 0, full.width, full.height));
}

// The reduced cache's memory: kept by the view from one zoom to the next, and by every
// context drawn over it, so that it is reused only when nothing else holds it.
struct ODScaledCacheMemory {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;
  ODScaledCacheMemory() = default;
  ODScaledCacheMemory(const ODScaledCacheMemory&) = delete;
  ODScaledCacheMemory& operator=(const ODScaledCacheMemory&) = delete;
  ~ODScaledCacheMemory() { std::free(bytes); }
};

namespace {

void releaseScaledCacheMemory(void* info, void*) { delete static_cast<std::shared_ptr<ODScaledCacheMemory>*>(info); }

}  // namespace

CGContextRef ODImageView::newContextOnKeptMemory(std::shared_ptr<ODScaledCacheMemory>& kept, std::size_t reserve,
                                                 std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                                 std::size_t rowBytes, CGColorSpaceRef space, CGBitmapInfo info) {
  std::size_t bytes = 0;
  if (rowBytes == 0 || __builtin_mul_overflow(rowBytes, height, &bytes)) return nullptr;
  // The last memory is taken again when it is large enough and nothing holds it any more.
  if (!kept || kept.use_count() > 1 || kept->size < bytes) {
    kept.reset();
    const std::size_t size = std::max(reserve, bytes);
    auto memory = std::make_shared<ODScaledCacheMemory>();
    memory->bytes = static_cast<std::uint8_t*>(std::malloc(size));
    if (!memory->bytes) return nullptr;
    memory->size = size;
    adviseHugePages(memory->bytes, size);
    kept = std::move(memory);
  }
  return newContextOnMemory(kept, width, height, bitsPerComponent, rowBytes, space, info);
}

CGContextRef ODImageView::newContextOnMemory(const std::shared_ptr<ODScaledCacheMemory>& memory, std::size_t width,
                                             std::size_t height, std::size_t bitsPerComponent, std::size_t rowBytes,
                                             CGColorSpaceRef space, CGBitmapInfo info) {
  std::size_t bytes = 0;
  if (!memory || rowBytes == 0 || __builtin_mul_overflow(rowBytes, height, &bytes) || memory->size < bytes)
    return nullptr;
  auto* keep = new std::shared_ptr<ODScaledCacheMemory>(memory);
  CGContextRef c = CGBitmapContextCreateWithData(memory->bytes, width, height, bitsPerComponent, rowBytes, space, info,
                                                 releaseScaledCacheMemory, keep);
  if (!c) delete keep;
  return c;
}

CGImageRef ODImageView::buildScaledCache(CGRect part, CGInterpolationQuality quality) {
  auto data = imageData();
  CGContextRef ready = data ? data->cachedImageReadyToDrawContext() : nullptr;
  if (!ready || CGRectIsEmpty(part)) return nullptr;
  const CGSize full = scaledImageAreaSize();
  const std::size_t w = std::size_t(part.size.width), h = std::size_t(part.size.height);
  const std::size_t rowBytes = w * (CGBitmapContextGetBitsPerPixel(ready) / 8);
  std::size_t bytes = 0;
  if (rowBytes == 0 || __builtin_mul_overflow(rowBytes, h, &bytes)) return nullptr;
  // Every byte is written before it is drawn, so the memory is not cleared; the last
  // zoom's is taken again while nothing else holds it. It is
  // made as large as the largest part this viewport can need (the visible part and the
  // margin at every zoom), so that zooming in does not give up pages already touched
  // for fresh ones; pages no zoom has touched take no memory.
  const CGRect shown = visibleRect();
  const double s = scaleFactor(), margin = 2 * kScaledCacheMargin + 2;
  const double largest = (std::ceil(shown.size.width * s) + margin) * (std::ceil(shown.size.height * s) + margin) *
                         double(CGBitmapContextGetBitsPerPixel(ready) / 8);
  const std::size_t reserve = std::isfinite(largest) && largest > double(bytes) && largest < 1e10 ? std::size_t(largest) : bytes;
  CGPtr<CGContext> scaled(newContextOnKeptMemory(scaledMemory_, reserve, w, h, CGBitmapContextGetBitsPerComponent(ready),
                                                 rowBytes, CGBitmapContextGetColorSpace(ready),
                                                 CGBitmapContextGetBitmapInfo(ready)));
  if (!scaled) return nullptr;
  // The smooth qualities reduce by area, each source pixel read once, tile by tile as
  // drawing reaches the tiles; the others (and layouts the area filter does not take)
  // draw through Quartz.
  const bool smooth = quality == kCGInterpolationDefault || quality == kCGInterpolationLow ||
                      quality == kCGInterpolationMedium;
  AreaGrid grid;
  const bool byArea = smooth && makeAreaGrid(ready, scaled.get(), part, full, grid);
  if (!byArea) {
    CGContextSetInterpolationQuality(scaled.get(), quality);
    // The whole area's grid, moved so that the part falls on the buffer.
    CGContextTranslateCTM(scaled.get(), -part.origin.x, -part.origin.y);
    CGPtr<CGImage> shared(ODQCreateImageSharingContextPixels(ready, nullptr, kCGRenderingIntentDefault));
    if (shared) ODQDrawImageInBands(scaled.get(), shared.get(), CGRectMake(0, 0, full.width, full.height));
  }
  ODDocumentData* document = data->docData().get();
  const auto makeImage = [&] {
    // The image keeps the buffer it was drawn into: no second copy of it.
    CGImageRef image = ODQCreateImageSharingContextPixels(scaled.get(), nullptr, kCGRenderingIntentDefault);
    if (isPlainSingleLayer(document)) maskTransparentColorInImage(document, &image);
    convertImageToDocumentColorSpace(document, &image, imageViewMatchesColours());
    return image;
  };
  CGImageRef image = makeImage();
  scaledFull_ = full;
  scaledTiles_.clear();
  scaledTileColumns_ = 0;
  if (byArea && image) {
    if (CGImageGetBytePtr(image) == CGBitmapContextGetData(scaled.get())) {
      scaledTileColumns_ = (w + kScaledTile - 1) / kScaledTile;
      scaledTiles_.assign(scaledTileColumns_ * ((h + kScaledTile - 1) / kScaledTile), false);
    } else {
      // An image that took pixels of its own takes them reduced, all at once.
      CGImageRelease(image);
      reduceIntoScaledCacheByArea(grid, {ReductionSpan{0, h, 0, w}});
      image = makeImage();
    }
  }
  scaledContext_ = std::move(scaled);
  return image;
}

void ODImageView::fillScaledCache(CGRect rect) {
  if (scaledTiles_.empty() || !scaledContext_) return;
  auto data = imageData();
  CGContextRef ready = data ? data->cachedImageReadyToDrawContext() : nullptr;
  AreaGrid grid;
  if (!ready || !makeAreaGrid(ready, scaledContext_.get(), scaledRect_, scaledFull_, grid)) return;
  rect = CGRectIntersection(CGRectStandardize(rect), CGRectMake(0, 0, double(grid.w), double(grid.h)));
  if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
  // Whole cache pixels, rows from the top.
  const std::size_t x0 = std::size_t(std::floor(rect.origin.x)), x1 = std::size_t(std::ceil(CGRectGetMaxX(rect)));
  const std::size_t y0 = grid.h - std::size_t(std::ceil(CGRectGetMaxY(rect)));
  const std::size_t y1 = grid.h - std::size_t(std::floor(rect.origin.y));
  std::vector<ReductionSpan> spans;
  for (std::size_t ty = y0 / kScaledTile; ty * kScaledTile < y1; ++ty) {
    // One span per row of tiles, from its first missing tile to its last.
    std::size_t first = SIZE_MAX, last = 0;
    for (std::size_t tx = x0 / kScaledTile; tx * kScaledTile < x1; ++tx) {
      const std::size_t index = ty * scaledTileColumns_ + tx;
      if (scaledTiles_[index]) continue;
      first = std::min(first, tx);
      last = tx;
    }
    if (first == SIZE_MAX) continue;
    for (std::size_t tx = first; tx <= last; ++tx) scaledTiles_[ty * scaledTileColumns_ + tx] = true;
    spans.push_back({ty * kScaledTile, std::min(grid.h, (ty + 1) * kScaledTile), first * kScaledTile,
                     std::min(grid.w, (last + 1) * kScaledTile)});
  }
  if (!spans.empty()) reduceIntoScaledCacheByArea(grid, spans);
}

CGImageRef ODImageView::scaledCacheForDrawing(CGInterpolationQuality quality) {
  auto data = imageData();
  if (!data) return nullptr;
  const CGRect wanted = visibleScaledRect();
  if (!updateImageFlag_) ensureReadyToDraw(imagePixelsOfScaledPart(wanted));
  // The first request after a clear fixes the quality until the next clear.
  if (!scaledQualityFixed_) {
    scaledQuality_ = quality;
    scaledQualityFixed_ = true;
  }
  if (cachedScaledImage && !CGRectIsEmpty(scaledRect_) &&
      (CGRectIsEmpty(wanted) || CGRectContainsRect(scaledRect_, wanted)))
    return cachedScaledImage.get();
  // A preview composes only what is shown: the part the new cache reduces from.
  ensureReadyToDraw(imagePixelsOfScaledPart(wanted));
  // Scrolled past the part held: the part around the new visible area, same grid. The
  // old part goes first, so that no more than one screen-sized cache is ever held.
  cachedScaledImage = {};
  scaledContext_ = {};
  scaledRect_ = CGRectZero;
  cachedScaledImage = CGPtr<CGImage>(buildScaledCache(wanted, scaledQuality_));
  scaledRect_ = cachedScaledImage ? wanted : CGRectZero;
  if (!cachedScaledImage) {
    scaledContext_ = {};
    scaledTiles_.clear();
  }
  return cachedScaledImage.get();
}

CGImageRef ODImageView::cachedScaledImageWithInterpolation(CGInterpolationQuality quality) {
  CGImageRef image = scaledCacheForDrawing(quality);
  if (image) fillScaledCache(CGRectMake(0, 0, scaledRect_.size.width, scaledRect_.size.height));
  // The new zoom's cache is whole: nothing is left for a stand-in to answer for.
  if (image) standInImage_ = {};
  return image;
}

void ODImageView::keepScaledCacheAsStandIn() {
  // Only a cache whose every tile is reduced: the others hold bytes never written.
  const bool whole = cachedScaledImage && !CGRectIsEmpty(scaledRect_) && scaledFull_.width >= 1 &&
                     scaledFull_.height >= 1 &&
                     std::all_of(scaledTiles_.begin(), scaledTiles_.end(), [](bool reduced) { return reduced; });
  // Otherwise an earlier stand-in not yet refined stays: it still shows these pixels.
  if (!whole) return;
  standInImage_ = cachedScaledImage;
  standInPart_ = CGRectMake(scaledRect_.origin.x / scaledFull_.width, scaledRect_.origin.y / scaledFull_.height,
                            scaledRect_.size.width / scaledFull_.width, scaledRect_.size.height / scaledFull_.height);
}

CGImageRef ODImageView::zoomStandIn(CGRect imageBounds, CGRect* into) {
  if (!standInImage_) return nullptr;
  const CGRect part = CGRectMake(imageBounds.origin.x + standInPart_.origin.x * imageBounds.size.width,
                                 imageBounds.origin.y + standInPart_.origin.y * imageBounds.size.height,
                                 standInPart_.size.width * imageBounds.size.width,
                                 standInPart_.size.height * imageBounds.size.height);
  // A zoom out may show more of the picture than the last zoom held: then the picture is
  // reduced at the new zoom now rather than shown with a gap.
  const CGRect visible = CGRectIntersection(visibleRect(), imageBounds);
  if (!CGRectIsNull(visible) && !CGRectIsEmpty(visible) && !CGRectContainsRect(CGRectInset(part, -1, -1), visible)) {
    standInImage_ = {};
    return nullptr;
  }
  if (!standInRefineQueued_) {
    standInRefineQueued_ = true;
    std::weak_ptr<bool> alive = alive_;
    performOnMainThread([this, alive] {
      if (alive.expired() || !*alive.lock()) return;
      standInRefineQueued_ = false;
      if (!standInImage_) return;
      standInImage_ = {};
      setNeedsDisplay();
    });
  }
  *into = part;
  return standInImage_.get();
}

void ODImageView::clearCachedImage() {
  standInImage_ = {};
  updateImageFlag_ = false;
  readyShown_ = CGRectZero;
  cachedImage_ = {};
  clearCachedScaledImage();
}

void ODImageView::dropCachesOfReplacedPicture(CGContextRef before) {
  auto data = imageData();
  if (!data || data->cachedImageReadyToDrawContext() == before) return;
  willChangeValueForKey("contentImage");
  clearCachedImage();
  didChangeValueForKey("contentImage");
}

void ODImageView::clearCachedScaledImage() {
  cachedScaledImage = {};
  scaledContext_ = {};
  scaledTiles_.clear();
  scaledRect_ = CGRectZero;
  scaledQualityFixed_ = false;
}

void ODImageView::invalidateCachedImage() {
  willChangeValueForKey("contentImage");
  clearCachedImage();
  setNeedsDisplay();
  didChangeValueForKey("contentImage");
}

void ODImageView::updateCachedImageForImageRect(CGRect rect) {
  willChangeValueForKey("contentImage");
  standInImage_ = {};
  // The bitmap keeps the part it held; the rectangle is recomposed within it. A reduced
  // cache filled tile by tile keeps its tiles as well, but those over the rectangle,
  // which drawing reduces again when it reaches them: a stroke's step does not cost a
  // reduction of the whole visible part at the next drawing.
  const CGRect held = readyShown_;
  const bool keepsTiles = cachedScaledImage && !scaledTiles_.empty() && !CGRectIsEmpty(scaledRect_);
  if (keepsTiles) {
    updateImageFlag_ = false;
    readyShown_ = CGRectZero;
    cachedImage_ = {};
  } else {
    clearCachedImage();
  }
  auto data = imageData();
  if (data) data->updateImageReadyToDrawContextInRect(rect);
  updateImageFlag_ = true;
  readyShown_ = CGRectIsEmpty(held) ? CGRectMake(0, 0, imageWidth(), imageHeight()) : held;
  if (keepsTiles) {
    CGContextRef ready = data ? data->cachedImageReadyToDrawContext() : nullptr;
    const double W = ready ? double(CGBitmapContextGetWidth(ready)) : 0;
    const double H = ready ? double(CGBitmapContextGetHeight(ready)) : 0;
    if (W > 0 && H > 0) dropScaledTilesOver(rect, scaledFull_.width / W, scaledFull_.height / H);
    else clearCachedScaledImage();
  }
  didChangeValueForKey("contentImage");
}

void ODImageView::dropScaledTilesOver(CGRect rect, double sx, double sy) {
  // The rectangle in the held part's pixels, a pixel wider on every side for the area
  // filter's bounds, which round outwards.
  const CGRect held = CGRectMake(0, 0, scaledRect_.size.width, scaledRect_.size.height);
  rect = CGRectStandardize(rect);
  const CGRect part = CGRectIntersection(
      CGRectInset(CGRectMake(rect.origin.x * sx - scaledRect_.origin.x, rect.origin.y * sy - scaledRect_.origin.y,
                             rect.size.width * sx, rect.size.height * sy),
                  -2, -2),
      held);
  if (CGRectIsNull(part) || CGRectIsEmpty(part) || scaledTileColumns_ == 0) return;
  // Whole pixels, rows from the top, as the tiles are laid.
  const std::size_t h = std::size_t(held.size.height);
  const std::size_t x0 = std::size_t(std::floor(part.origin.x)), x1 = std::size_t(std::ceil(CGRectGetMaxX(part)));
  const std::size_t y0 = h - std::min(h, std::size_t(std::ceil(CGRectGetMaxY(part))));
  const std::size_t y1 = h - std::size_t(std::floor(part.origin.y));
  for (std::size_t ty = y0 / kScaledTile; ty * kScaledTile < y1; ++ty)
    for (std::size_t tx = x0 / kScaledTile; tx * kScaledTile < x1; ++tx) {
      const std::size_t index = ty * scaledTileColumns_ + tx;
      if (tx < scaledTileColumns_ && index < scaledTiles_.size()) scaledTiles_[index] = false;
    }
}

CGRect ODImageView::imageUpdateRectForImagePoints(CGPoint p, CGPoint q, double pressure) const {
  auto data = imageData();
  if (!data) return CGRectZero;
  const T_ParameterRec* prefs = imageViewParameters();
  // The brushes' keys, made once: this is asked at every step of a stroke.
  static const std::string diameterKeys[] = {"ODToolBrushDiameter",      "ODToolDodgeBrushDiameter",
                                             "ODToolBurnBrushDiameter",  "ODToolBlurBrushDiameter",
                                             "ODToolSharpenBrushDiameter", "ODToolSpongeBrushDiameter"};
  double d = 0;
  switch (data->currentTool()) {
    case 8: d = double(eraserToolPointSize()); break;
    case 9: d = double(data->toolSize()) * pressure; break;
    case 22: d = prefs ? 2.0 * getParamStampRadius(prefs) : 0; break;
    case 24: d = prefs ? 2.0 * getParamSmudgeRadius(prefs) : 0; break;
    case 28: d = imageViewDefaultDouble(diameterKeys[0]) * pressure; break;
    case 29:
    case 30:
    case 31:
    case 32:
    case 33: d = imageViewDefaultDouble(diameterKeys[data->currentTool() - 28]); break;
    default: d = double(data->toolSize()); break;
  }
  CGRect r = imageViewSpannedRect(p, q);
  r = CGRectMake(r.origin.x - d / 2, r.origin.y - 1 - d / 2, r.size.width + d, r.size.height + 2 + d);
  r = CGRectIntersection(r, CGRectMake(0, 0, imageWidth(), imageHeight()));
  if (CGRectIsEmpty(r)) return CGRectZero;
  return CGRectIntegral(r);
}

CGRect ODImageView::viewUpdateRectFromImageUpdateRect(CGRect rect) const {
  const CGRect grown = CGRectInset(rect, -0.5, -0.5);
  const CGRect view = imageViewSpannedRect(
      viewPointFromImagePoint(grown.origin),
      viewPointFromImagePoint(CGPointMake(grown.origin.x + grown.size.width, grown.origin.y + grown.size.height)));
  return CGRectIntegral(view);
}

void ODImageView::invalidateImageForImagePoints(CGPoint p, CGPoint q, double pressure) {
  const CGRect r = imageUpdateRectForImagePoints(p, q, pressure);
  imageUpdateRect = r;
  updateCachedImageForImageRect(r);
  setNeedsDisplayInRect(viewUpdateRectFromImageUpdateRect(r));
}

void ODImageView::setNeedsDisplayInRect(CGRect rect) {
  const CGRect inside = CGRectIntersection(rect, bounds());
  if (CGRectIsEmpty(inside)) return;
  if (auto h = host()) h->setNeedsDisplayInRect(inside);
}

void ODImageView::setNeedsDisplay() {
  if (auto h = host()) h->setNeedsDisplay();
}

std::int64_t ODImageView::eraserToolPointSize() const {
  const T_ParameterRec* prefs = imageViewParameters();
  if (!prefs) return 1;
  const double w = getParamEraserToolWidth(prefs), h = getParamEraserToolHeight(prefs);
  if (getParamIsEraserActualSize(prefs)) {
    // Points on the screen: as many image pixels as they cover at this zoom.
    const double x = std::max(1.0, std::ceil(w / displayXFactor()));
    const double y = std::max(1.0, std::ceil(h / displayYFactor()));
    const double size = std::max(x, y);
    return std::isfinite(size) ? std::int64_t(std::min(size, 1e9)) : 1;
  }
  return std::int64_t(std::max(w, h));
}

CGSize ODImageView::eraserToolSize() const {
  const T_ParameterRec* prefs = imageViewParameters();
  if (!prefs) return CGSizeMake(1, 1);
  const double w = getParamEraserToolWidth(prefs), h = getParamEraserToolHeight(prefs);
  if (getParamIsEraserActualSize(prefs)) return CGSizeMake(w, h);
  return CGSizeMake(double(std::ceil(float(w * displayXFactor()))), double(std::ceil(float(h * displayYFactor()))));
}

CGImageRef ODImageView::copyScaledLayerImage(bool, bool, bool) {
  auto data = imageData();
  if (!data) return nullptr;
  if (displayXFactor() >= 1 || displayYFactor() >= 1) return data->copyCGImageWithAlpha(true, true, true);
  const CGRect area = imageViewBounds();
  const double s = scaleFactor();
  return data->copyCGImageScaledToSize(CGSizeMake(area.size.width * s, area.size.height * s), true, true, true);
}

}  // namespace od
