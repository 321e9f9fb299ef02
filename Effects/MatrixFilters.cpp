#include "Effects/MatrixFilters.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/RowBands.h"
#include "Effects/BandWindow.h"
#include "Effects/FilterMatrices.h"

namespace od {
namespace {

// The masks as the filter kinds name them; "x" is the centre weight.
constexpr const char* kMaskSharpenCross = "0 -1 0 -1 x -1 0 -1 0";
constexpr const char* kMaskSharpenSquare = "-1 -1 -1 -1 x -1 -1 -1 -1";
constexpr const char* kMaskSharpenFixed = "0 -1 0 -1 8 -1 0 -1 0";

SInt64 sumAsDivisor(const SInt64* values, std::size_t count) {
  SInt64 sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += values[i];
  return sum == 0 ? 1 : sum;
}

void parseMask(const char* mask, SInt64 centreWeight, FilterKernel3x3* kernel) {
  const char* p = mask;
  for (int i = 0; i < 9; ++i) {
    while (*p == ' ') ++p;
    if (*p == 'x') {
      kernel->values[i] = centreWeight;
      ++p;
    } else {
      char* end = nullptr;
      kernel->values[i] = std::strtoll(p, &end, 10);
      p = end;
    }
  }
}

void userDefinedMatrix(ODBContextManager* context, SInt64 values[9]) {
  static constexpr SInt64 kIdentity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
  std::copy(std::begin(kIdentity), std::end(kIdentity), values);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  if (!defaults) return;
  const PropertyValue stored = defaults->objectForKey(kUserDefinedFilterMatrixKey);
  const PropertyValue::Array* array = stored.asArray();
  if (!array || array->size() != 9) return;
  SInt64 read[9];
  for (std::size_t i = 0; i < 9; ++i) {
    const std::int64_t* v = (*array)[i].asInteger();
    if (!v) return;
    read[i] = *v;
  }
  std::copy(std::begin(read), std::end(read), values);
}

// sums[j] += p[j] x w over n samples: a loop the compiler turns into vector operations.
// Acc is 16 bits wide where every sum of a kernel fits, which doubles the samples an
// operation takes. Kept out of line: inlined into the loop over the taps, it is fused
// with its neighbours into one loop that is not vectorised.
template <class Acc, class T>
[[gnu::noinline]] void addWeightedSampleRow(Acc* __restrict sums, const T* __restrict p, Acc w, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) sums[j] = Acc(sums[j] + Acc(p[j]) * w);
}

// The truncated quotients of a chunk of sums, clamped to 0..maxValue, into the
// components the mask keeps (the others stay as they are): see convolveLayout.
template <class Acc, int P, class T>
void storeDividedSums(const Acc* sums, T* out, std::size_t n, const bool keep[P], std::uint64_t multiplier,
                      int shift, std::uint64_t maxValue) {
  for (std::size_t j = 0; j < n; j += P)
    for (int c = 0; c < P; ++c) {
      if (!keep[c]) continue;
      const std::int32_t sum = sums[j + std::size_t(c)];
      const std::uint64_t q = sum > 0 ? (std::uint64_t(sum) * multiplier) >> shift : 0;
      out[j + std::size_t(c)] = T(std::min(q, maxValue));
    }
}

struct Tap {
  std::size_t row;
  std::size_t column;
  SInt64 weight;
};

// The taps of an n x n kernel, its zero weights left out, columns counted in samples.
std::vector<Tap> kernelTaps(const SInt64* coefficients, int size, int samplesPerPixel) {
  std::vector<Tap> taps;
  for (std::size_t k = 0; k < std::size_t(size); ++k)
    for (std::size_t l = 0; l < std::size_t(size); ++l)
      if (SInt64 w = coefficients[k * std::size_t(size) + l]) taps.push_back({k, l * std::size_t(samplesPerPixel), w});
  return taps;
}

// The sum of a 3x3 sharpening mask at sample j: the centre times its weight less each
// neighbour of the cross (or of the square). Rows start at their left margin, so that
// sample j's left neighbour is rN[j]. A centre weight that is a power of two is a shift.
template <class Acc, bool Square, bool CentreShift, class T>
inline Acc sharpeningSum(const T* __restrict r0, const T* __restrict r1, const T* __restrict r2, std::size_t j,
                         std::size_t pixel, int centre) {
  const Acc c = Acc(r1[j + pixel]);
  Acc sum = CentreShift ? Acc(c << centre) : Acc(c * Acc(centre));
  sum = Acc(sum - Acc(r0[j + pixel]) - Acc(r1[j]) - Acc(r1[j + 2 * pixel]) - Acc(r2[j + pixel]));
  if constexpr (Square) sum = Acc(sum - Acc(r0[j]) - Acc(r0[j + 2 * pixel]) - Acc(r2[j]) - Acc(r2[j + 2 * pixel]));
  return sum;
}

// The sums of n samples, in one loop the compiler vectorises.
template <class Acc, bool Square, bool CentreShift, class T>
[[gnu::noinline]] void sharpeningSums(Acc* __restrict sums, const T* __restrict r0, const T* __restrict r1,
                                      const T* __restrict r2, std::size_t n, std::size_t pixel, int centre) {
  for (std::size_t j = 0; j < n; ++j) sums[j] = sharpeningSum<Acc, Square, CentreShift>(r0, r1, r2, j, pixel, centre);
}

// With a divisor 2^shift, the quotients straight away (0 below zero), clamped to
// maxValue, into the samples whose mask is all ones; the others keep theirs. Vectorised,
// as storeDividedSums's multiplication is not.
template <class Acc, bool Square, bool CentreShift, class T>
[[gnu::noinline]] void sharpenedRow(T* __restrict out, const T* __restrict mask, const T* __restrict r0,
                                    const T* __restrict r1, const T* __restrict r2, std::size_t n, std::size_t pixel,
                                    int centre, int shift, Acc maxValue) {
  for (std::size_t j = 0; j < n; ++j) {
    const Acc sum = sharpeningSum<Acc, Square, CentreShift>(r0, r1, r2, j, pixel, centre);
    const Acc q = std::min(sum > 0 ? Acc(sum >> shift) : Acc(0), maxValue);
    out[j] = T((T(q) & mask[j]) | (out[j] & T(~mask[j])));
  }
}

// One kernel on samples whose weighted sums fit 32 bits: each tap runs over a whole row
// into 32-bit sums (loops the compiler vectorises) and a power-of-two divisor becomes a
// shift. The results are the general loop's: a shift and a division differ only below
// zero, where both clamp to 0.
template <typename T, int P>
struct FastRowKernel {
  // Rows go in chunks whose sums stay in the first-level cache between the taps.
  static constexpr std::size_t kChunk = 1024 * P;
  struct Sums {
    std::int32_t wide[kChunk];
    std::int16_t small[kChunk];
  };

  std::vector<Tap> taps;
  bool keep[P] = {};
  std::uint64_t multiplier = 0, maxValue = 0;
  int shift = 0;
  bool narrow = false;
  // A sharpening mask (a positive centre, -1 on the cross or the square, 0 elsewhere)
  // of a 3x3 kernel: its sums in one loop. Its centre weight, or the weight's power of
  // two; the divisor's power of two, or -1.
  enum class Shape { general, cross, square } shape = Shape::general;
  int centre = 0, divisorShift = -1;
  bool centreShift = false;
  std::vector<T> mask;

  /// False when the kernel's sums may leave 32 bits (the general loop serves it).
  bool prepare(std::vector<Tap> kernel, SInt64 divisor, unsigned channelMask, SInt64 maximum) {
    if constexpr (!std::is_same_v<T, std::uint8_t> && !std::is_same_v<T, std::uint16_t>) {
      return false;
    } else {
      SInt64 reach = 0;
      for (const Tap& tap : kernel) reach += std::abs(tap.weight);
      constexpr SInt64 kSampleMax = std::numeric_limits<T>::max();
      if (!(reach <= INT32_MAX / kSampleMax && divisor > 0 && divisor <= INT32_MAX && maximum <= kSampleMax))
        return false;
      // A positive sum (below 2^31) divided through a multiplication: with l the bits of
      // the divisor, ceil(2^(32 + l) / divisor) x sum >> (32 + l) is the truncated
      // quotient for every such sum, and a shift when the divisor is a power of two.
      // Sums of zero and below clamp to 0 whichever way they are divided.
      const int bits = std::bit_width(std::uint64_t(divisor - 1));
      shift = 32 + bits;
      multiplier = ((std::uint64_t(1) << shift) + std::uint64_t(divisor) - 1) / std::uint64_t(divisor);
      for (int c = 0; c < P; ++c) keep[c] = (channelMask & (1u << c)) != 0;
      // The sums are 16 bits wide when no sum of the kernel's can leave them.
      narrow = reach * kSampleMax <= INT16_MAX;
      maxValue = std::uint64_t(maximum);
      taps = std::move(kernel);
      return true;
    }
  }

  /// Prepares a 3x3 kernel (values row-major) as prepare does, noting a sharpening mask.
  bool prepare3x3(const SInt64* values, SInt64 divisor, unsigned channelMask, SInt64 maximum) {
    if (!prepare(kernelTaps(values, 3, P), divisor, channelMask, maximum)) return false;
    if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
      bool cross = values[4] > 0 && values[4] <= INT16_MAX, square = cross;
      for (int i : {1, 3, 5, 7}) cross = cross && values[i] == -1, square = square && values[i] == -1;
      for (int i : {0, 2, 6, 8}) cross = cross && values[i] == 0, square = square && values[i] == -1;
      if (!cross && !square) return true;
      shape = cross ? Shape::cross : Shape::square;
      centre = int(values[4]);
      centreShift = std::has_single_bit(unsigned(centre));
      if (centreShift) centre = std::countr_zero(unsigned(centre));
      if (std::has_single_bit(std::uint64_t(divisor))) divisorShift = std::countr_zero(std::uint64_t(divisor));
      mask.resize(kChunk);
      for (std::size_t j = 0; j < kChunk; ++j) mask[j] = keep[j % P] ? T(~T(0)) : T(0);
    }
    return true;
  }

  /// One output row of rowLength samples from the rows of the kernel's neighbourhood
  /// (each starting at its left margin); components the mask leaves out stay as they are.
  void run(const T* const* rows, T* out, std::size_t rowLength, Sums& sums) const {
    for (std::size_t j0 = 0; j0 < rowLength; j0 += kChunk) {
      const std::size_t n = std::min(kChunk, rowLength - j0);
      if (shape != Shape::general) {
        if (narrow)
          sharpenChunk(sums.small, rows, out, j0, n);
        else
          sharpenChunk(sums.wide, rows, out, j0, n);
      } else if (narrow) {
        std::fill_n(sums.small, n, std::int16_t(0));
        for (const Tap& tap : taps)
          addWeightedSampleRow<std::int16_t>(sums.small, rows[tap.row] + tap.column + j0, std::int16_t(tap.weight), n);
        storeDividedSums<std::int16_t, P>(sums.small, out + j0, n, keep, multiplier, shift, maxValue);
      } else {
        std::fill_n(sums.wide, n, 0);
        for (const Tap& tap : taps)
          addWeightedSampleRow<std::int32_t>(sums.wide, rows[tap.row] + tap.column + j0, std::int32_t(tap.weight), n);
        storeDividedSums<std::int32_t, P>(sums.wide, out + j0, n, keep, multiplier, shift, maxValue);
      }
    }
  }

 private:
  template <class Acc>
  void sharpenChunk(Acc* sums, const T* const* rows, T* out, std::size_t j0, std::size_t n) const {
    const bool square = shape == Shape::square;
    if (square && centreShift)
      sharpenChunkOf<Acc, true, true>(sums, rows, out, j0, n);
    else if (square)
      sharpenChunkOf<Acc, true, false>(sums, rows, out, j0, n);
    else if (centreShift)
      sharpenChunkOf<Acc, false, true>(sums, rows, out, j0, n);
    else
      sharpenChunkOf<Acc, false, false>(sums, rows, out, j0, n);
  }
  template <class Acc, bool Square, bool CentreShift>
  void sharpenChunkOf(Acc* sums, const T* const* rows, T* out, std::size_t j0, std::size_t n) const {
    const T *r0 = rows[0] + j0, *r1 = rows[1] + j0, *r2 = rows[2] + j0;
    if (divisorShift >= 0) {
      sharpenedRow<Acc, Square, CentreShift>(out + j0, mask.data(), r0, r1, r2, n, P, centre, divisorShift,
                                             Acc(maxValue));
      return;
    }
    sharpeningSums<Acc, Square, CentreShift>(sums, r0, r1, r2, n, P, centre);
    storeDividedSums<Acc, P>(sums, out + j0, n, keep, multiplier, shift, maxValue);
  }
};

// The n x n convolution of one layout: T the component type, P the components of a
// pixel. Rows are filtered in place in bands, one thread each, each band reading the
// original rows through a window (see BandWindow.h) whose rows carry the edge pixels
// replicated into an h pixel margin.
template <typename T, int P>
bool convolveLayout(std::uint8_t* base, std::size_t rowBytes, std::size_t width, std::size_t height, int size,
                    const SInt64* coefficients, SInt64 divisor, unsigned channelMask, SInt64 maxValue,
                    ProgressReporter* progress) {
  if (!base || width == 0 || height == 0 || size < 1 || size % 2 == 0) return true;
  const std::size_t h = std::size_t(size / 2);
  const std::size_t rowLength = width * P;
  const std::vector<Tap> taps = kernelTaps(coefficients, size, P);

  const auto bands = rowBandPlan(height, rowLength * std::max<std::size_t>(taps.size(), 1));
  const BandImage image{base, rowBytes, height, rowLength, P};
  FastRowKernel<T, P> fast;
  if (fast.prepare(taps, divisor, channelMask, maxValue)) {
    return runBandWindows<T>(image, bands, h, h, [&](BandWindow<T>& window, std::size_t band) {
      std::vector<const T*> rows(static_cast<std::size_t>(size));
      typename FastRowKernel<T, P>::Sums sums;
      const std::size_t first = window.first(), end = window.end();
      for (std::size_t i = first; i < end; ++i, window.advance()) {
        if (progress && band == 0) reportProgressValue(progress, SInt32((i + 1 - first) * 100 / (end - first)));
        for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = window.row(long(i + r) - long(h));
        fast.run(rows.data(), reinterpret_cast<T*>(base + i * rowBytes), rowLength, sums);
      }
    });
  }
  return runBandWindows<T>(image, bands, h, h, [&](BandWindow<T>& window, std::size_t band) {
    std::vector<const T*> rows(static_cast<std::size_t>(size));
    const std::size_t first = window.first(), end = window.end();
    for (std::size_t i = first; i < end; ++i, window.advance()) {
      // Only the band on the calling thread reports, for its share of the rows.
      if (progress && band == 0) reportProgressValue(progress, SInt32((i + 1 - first) * 100 / (end - first)));
      for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = window.row(long(i + r) - long(h));
      T* out = reinterpret_cast<T*>(base + i * rowBytes);
      for (std::size_t x = 0; x < width; ++x) {
        SInt64 acc[P] = {};
        const std::size_t at = x * P;
        for (const Tap& tap : taps) {
          const T* p = rows[tap.row] + at + tap.column;
          for (int c = 0; c < P; ++c) acc[c] += SInt64(p[c]) * tap.weight;
        }
        for (int c = 0; c < P; ++c) {
          if (!(channelMask & (1u << c))) continue;
          out[at + std::size_t(c)] = T(std::clamp<SInt64>(acc[c] / divisor, 0, maxValue));
        }
      }
    }
  });
}

// Passes of 3x3 kernels one after the other, each on the result of the one before, in
// one sweep: every band runs the passes as a wavefront down its rows, pass k writing its
// row n once pass k - 1 has row n + 1, so that each pass between the first and the last
// keeps only its three latest rows (edge pixels replicated into a one pixel margin) and
// those stay in the cache. A band computes the rows its passes need beyond its edges, one
// more row each side for each earlier pass, from the original rows its window of radius
// `passes` holds. The last pass writes the image in place. The results are those of the
// passes run over the whole image one by one. Nothing changes when a kernel's sums may
// leave 32 bits or the memory cannot be had.
enum class PassesResult { done, notFast, noMemory };

template <typename T, int P>
PassesResult convolvePasses3x3Layout(std::uint8_t* base, std::size_t rowBytes, std::size_t width, std::size_t height,
                             const FilterKernel3x3* kernels, std::size_t passes, unsigned channelMask,
                             SInt64 maxValue) {
  if (!base || width == 0 || height == 0 || passes == 0) return PassesResult::done;
  std::vector<FastRowKernel<T, P>> fast(passes);
  std::size_t work = 0;
  for (std::size_t k = 0; k < passes; ++k) {
    if (!fast[k].prepare3x3(kernels[k].values, kernels[k].divisor, channelMask, maxValue))
      return PassesResult::notFast;
    work += fast[k].taps.size();
  }
  const std::size_t rowLength = width * P, stride = rowLength + 2 * P;
  const auto bands = rowBandPlan(height, rowLength * std::max<std::size_t>(work, 1));
  // Three rows with their margins for every pass between the first and the last.
  std::vector<std::vector<T>> levels(bands.size());
  try {
    for (auto& rings : levels) rings.assign((passes - 1) * 3 * stride, T(0));
  } catch (const std::bad_alloc&) {
    return PassesResult::noMemory;
  }
  const BandImage image{base, rowBytes, height, rowLength, P};
  const long rows = long(height), depth = long(passes);
  const bool ran = runBandWindows<T>(image, bands, passes, 1, [&](BandWindow<T>& window, std::size_t band) {
    T* rings = levels[band].data();
    // Row n of pass k's result (k from 1, n within the image), from its left margin;
    // pass 0's result is the window's original row.
    auto level = [&](long k, long n) -> T* { return rings + (std::size_t(k - 1) * 3 + std::size_t(n % 3)) * stride; };
    typename FastRowKernel<T, P>::Sums sums;
    const long first = long(window.first()), end = long(window.end());
    const T* in[3];
    // Pass k computes rows [first - (passes - k), end + (passes - k)) within the image,
    // row n at step n + k.
    const long firstStep = std::max(0L, first - depth + 1) + 1, lastStep = end - 1 + depth;
    for (long step = firstStep; step <= lastStep; ++step)
      for (long k = 1; k <= depth; ++k) {
        const long n = step - k;
        if (n < std::max(0L, first - (depth - k)) || n >= std::min(rows, end + (depth - k))) continue;
        for (long r = 0; r < 3; ++r) {
          const long source = n + r - 1;
          in[r] = k == 1 ? window.row(source) : level(k - 1, std::clamp(source, 0L, rows - 1));
        }
        if (k == depth) {
          fast[std::size_t(k - 1)].run(in, reinterpret_cast<T*>(base + std::size_t(n) * rowBytes), rowLength, sums);
          window.advance();
          continue;
        }
        T* out = level(k, n);
        fast[std::size_t(k - 1)].run(in, out + P, rowLength, sums);
        std::memcpy(out, out + P, P * sizeof(T));
        std::memcpy(out + P + rowLength, out + rowLength, P * sizeof(T));
      }
  });
  return ran ? PassesResult::done : PassesResult::noMemory;
}

PassesResult convolvePasses3x3(CGContextRef bitmap, FilterPixelLayout layout, const FilterKernel3x3* kernels,
                               std::size_t passes, bool filterAlpha) {
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(bitmap));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(bitmap), width = CGBitmapContextGetWidth(bitmap),
                    height = CGBitmapContextGetHeight(bitmap);
  switch (layout) {
    case FilterPixelLayout::rgb8:
      return convolvePasses3x3Layout<std::uint8_t, 4>(base, rowBytes, width, height, kernels, passes,
                                                      filterAlpha ? 0xFu : 0xEu, 255);
    case FilterPixelLayout::rgb16:
      return convolvePasses3x3Layout<std::uint16_t, 4>(base, rowBytes, width, height, kernels, passes,
                                                       filterAlpha ? 0xFu : 0x7u, 65535);
    case FilterPixelLayout::gray8:
      return convolvePasses3x3Layout<std::uint8_t, 1>(base, rowBytes, width, height, kernels, passes, 1u, 255);
    case FilterPixelLayout::gray16:
      return convolvePasses3x3Layout<std::uint16_t, 1>(base, rowBytes, width, height, kernels, passes, 1u, 65535);
  }
  return PassesResult::notFast;
}

bool contextHasLayout(CGContextRef bitmap, FilterPixelLayout layout) {
  if (!bitmap || !CGBitmapContextGetData(bitmap)) return false;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(bitmap);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(bitmap);
  switch (layout) {
    case FilterPixelLayout::rgb8: return bpp == 32 && bpc == 8;
    case FilterPixelLayout::rgb16: return bpp == 64 && bpc == 16;
    case FilterPixelLayout::gray8: return bpp == 8 && bpc == 8;
    case FilterPixelLayout::gray16: return bpp == 16 && bpc == 16;
  }
  return false;
}

bool convolveContext(CGContextRef bitmap, FilterPixelLayout layout, int size, const SInt64* coefficients,
                     SInt64 divisor, bool filterAlpha, ProgressReporter* progress) {
  return convolveRows(CGBitmapContextGetData(bitmap), CGBitmapContextGetBytesPerRow(bitmap),
                      CGBitmapContextGetWidth(bitmap), CGBitmapContextGetHeight(bitmap), layout, size, coefficients,
                      divisor, filterAlpha, progress);
}

// Only the 32-bit layout filters its first byte, and only when that byte is alpha.
bool filtersAlpha(CGContextRef bitmap, FilterPixelLayout layout) {
  return layout == FilterPixelLayout::rgb8 && CGBitmapContextGetAlphaInfo(bitmap) != kCGImageAlphaNone;
}

// The passes of a kind with a strength: kinds 200 and 201 take their centre weight and
// pass count from the strength, every pass after the first uses the fixed mask.
int filterContextByKind(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap,
                        FilterPixelLayout layout) {
  if (!contextHasLayout(bitmap, layout)) return 1;
  const bool filterAlpha = filtersAlpha(bitmap, layout);
  SInt64 centre = 0;
  SInt64 passes = 1;
  if (kind == kFilterKindSharpenCross || kind == kFilterKindSharpenSquare)
    sharpenWeightAndPasses(strength, &centre, &passes);
  FilterKernel3x3 first, fixed;
  buildFilterMatrix3x3(context, kind, centre, &first);
  buildFilterMatrix3x3(context, kFilterKindSharpenFixed, 0, &fixed);
  // The passes in one sweep, a group at a time (a band's window grows with them), each
  // pass alone where a kernel's sums leave the fast path.
  constexpr SInt64 kPassesPerSweep = 12;
  FilterKernel3x3 group[kPassesPerSweep];
  for (SInt64 done = 0; done < passes;) {
    const SInt64 count = std::min(kPassesPerSweep, passes - done);
    for (SInt64 k = 0; k < count; ++k) group[k] = done + k == 0 ? first : fixed;
    const PassesResult result = convolvePasses3x3(bitmap, layout, group, std::size_t(count), filterAlpha);
    if (result == PassesResult::noMemory) break;
    if (result == PassesResult::done) {
      done += count;
      continue;
    }
    if (!convolveContext(bitmap, layout, 3, group[0].values, group[0].divisor, filterAlpha, nullptr)) break;
    ++done;
  }
  return 1;
}

}  // namespace

void buildFilterMatrix3x3(ODBContextManager* context, SInt16 kind, SInt64 centreWeight, FilterKernel3x3* kernel) {
  if (!kernel) return;
  if (kind == kFilterKindUserDefined)
    userDefinedMatrix(context, kernel->values);
  else
    parseMask(kind == kFilterKindSharpenCross    ? kMaskSharpenCross
              : kind == kFilterKindSharpenSquare ? kMaskSharpenSquare
                                                 : kMaskSharpenFixed,
              centreWeight, kernel);
  kernel->divisor = sumAsDivisor(kernel->values, 9);
}

int applyMatrixFilterToContext8(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap) {
  return filterContextByKind(context, kind, strength, bitmap, FilterPixelLayout::rgb8);
}
int applyMatrixFilterToContext16(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap) {
  return filterContextByKind(context, kind, strength, bitmap, FilterPixelLayout::rgb16);
}
int applyMatrixFilterToGrayContext8(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap) {
  return filterContextByKind(context, kind, strength, bitmap, FilterPixelLayout::gray8);
}
int applyMatrixFilterToGrayContext16(ODBContextManager* context, SInt16 kind, SInt64 strength, CGContextRef bitmap) {
  return filterContextByKind(context, kind, strength, bitmap, FilterPixelLayout::gray16);
}

int applyMatrixFilter3x3ToContext(CGContextRef bitmap, FilterPixelLayout layout, const SInt64 values[9]) {
  if (contextHasLayout(bitmap, layout) && values)
    convolveContext(bitmap, layout, 3, values, sumAsDivisor(values, 9), filtersAlpha(bitmap, layout), nullptr);
  return 1;
}

bool convolveRows(void* base, std::size_t rowBytes, std::size_t width, std::size_t height, FilterPixelLayout layout,
                  int size, const SInt64* coefficients, SInt64 divisor, bool filterAlpha, ProgressReporter* progress) {
  auto* bytes = static_cast<std::uint8_t*>(base);
  if (divisor == 0) divisor = 1;
  switch (layout) {
    case FilterPixelLayout::rgb8:  // alpha or skipped byte first
      return convolveLayout<std::uint8_t, 4>(bytes, rowBytes, width, height, size, coefficients, divisor,
                                             filterAlpha ? 0xFu : 0xEu, 255, progress);
    case FilterPixelLayout::rgb16:  // alpha or skipped component last
      return convolveLayout<std::uint16_t, 4>(bytes, rowBytes, width, height, size, coefficients, divisor,
                                              filterAlpha ? 0xFu : 0x7u, 65535, progress);
    case FilterPixelLayout::gray8:
      return convolveLayout<std::uint8_t, 1>(bytes, rowBytes, width, height, size, coefficients, divisor, 1u, 255,
                                             progress);
    case FilterPixelLayout::gray16:
      return convolveLayout<std::uint16_t, 1>(bytes, rowBytes, width, height, size, coefficients, divisor, 1u, 65535,
                                              progress);
  }
  return false;
}

bool applyUserMatrixToContext(CGContextRef bitmap, FilterPixelLayout layout, const UserFilterMatrix& matrix,
                              ProgressReporter* progress) {
  const SInt64 n = matrix.size;
  if (!contextHasLayout(bitmap, layout) || n < 1 || n % 2 == 0 || n * n > kFilterMatrixSlots) return true;
  const SInt64 divisor = sumAsDivisor(matrix.coefficients, std::size_t(n * n));
  return convolveContext(bitmap, layout, int(n), matrix.coefficients, divisor, false, progress);
}

}  // namespace od
