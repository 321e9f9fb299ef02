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

  struct Tap {
    std::size_t row;
    std::size_t column;
    SInt64 weight;
  };
  std::vector<Tap> taps;
  for (std::size_t k = 0; k < std::size_t(size); ++k)
    for (std::size_t l = 0; l < std::size_t(size); ++l)
      if (SInt64 w = coefficients[k * std::size_t(size) + l]) taps.push_back({k, l * P, w});

  const auto bands = rowBandPlan(height, rowLength * std::max<std::size_t>(taps.size(), 1));
  const BandImage image{base, rowBytes, height, rowLength, P};
  if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>) {
    // Samples whose weighted sums fit 32 bits: each tap runs over a whole row into
    // 32-bit sums (loops the compiler vectorises) and a power-of-two divisor becomes a
    // shift. The results are the general loop's: a shift and a division differ only
    // below zero, where both clamp to 0.
    SInt64 reach = 0;
    for (const Tap& tap : taps) reach += std::abs(tap.weight);
    constexpr SInt64 kSampleMax = std::numeric_limits<T>::max();
    if (reach <= INT32_MAX / kSampleMax && divisor > 0 && divisor <= INT32_MAX && maxValue <= kSampleMax) {
      // A positive sum (below 2^31) divided through a multiplication: with l the bits of
      // the divisor, ceil(2^(32 + l) / divisor) x sum >> (32 + l) is the truncated
      // quotient for every such sum, and a shift when the divisor is a power of two.
      // Sums of zero and below clamp to 0 whichever way they are divided.
      const int bits = std::bit_width(std::uint64_t(divisor - 1));
      const int shift = 32 + bits;
      const std::uint64_t multiplier = ((std::uint64_t(1) << shift) + std::uint64_t(divisor) - 1) / std::uint64_t(divisor);
      bool keep[P];
      for (int c = 0; c < P; ++c) keep[c] = (channelMask & (1u << c)) != 0;
      // Rows go in chunks whose sums stay in the first-level cache between the taps; the
      // sums are 16 bits wide when no sum of the kernel's can leave them.
      constexpr std::size_t kChunk = 1024 * P;
      const bool narrow = reach * kSampleMax <= INT16_MAX;
      return runBandWindows<T>(image, bands, h, h, [&](BandWindow<T>& window, std::size_t band) {
        std::vector<const T*> rows(static_cast<std::size_t>(size));
        std::int32_t wide[kChunk];
        std::int16_t small[kChunk];
        const std::size_t first = window.first(), end = window.end();
        for (std::size_t i = first; i < end; ++i, window.advance()) {
          if (progress && band == 0) reportProgressValue(progress, SInt32((i + 1 - first) * 100 / (end - first)));
          for (std::size_t r = 0; r < rows.size(); ++r) rows[r] = window.row(long(i + r) - long(h));
          T* out = reinterpret_cast<T*>(base + i * rowBytes);
          for (std::size_t j0 = 0; j0 < rowLength; j0 += kChunk) {
            const std::size_t n = std::min(kChunk, rowLength - j0);
            if (narrow) {
              std::fill_n(small, n, std::int16_t(0));
              for (const Tap& tap : taps)
                addWeightedSampleRow<std::int16_t>(small, rows[tap.row] + tap.column + j0, std::int16_t(tap.weight), n);
              storeDividedSums<std::int16_t, P>(small, out + j0, n, keep, multiplier, shift, std::uint64_t(maxValue));
            } else {
              std::fill_n(wide, n, 0);
              for (const Tap& tap : taps)
                addWeightedSampleRow<std::int32_t>(wide, rows[tap.row] + tap.column + j0, std::int32_t(tap.weight), n);
              storeDividedSums<std::int32_t, P>(wide, out + j0, n, keep, multiplier, shift, std::uint64_t(maxValue));
            }
          }
        }
      });
    }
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
  FilterKernel3x3 first;
  buildFilterMatrix3x3(context, kind, centre, &first);
  if (!convolveContext(bitmap, layout, 3, first.values, first.divisor, filterAlpha, nullptr)) return 1;
  if (passes > 1) {
    FilterKernel3x3 fixed;
    buildFilterMatrix3x3(context, kFilterKindSharpenFixed, 0, &fixed);
    for (SInt64 pass = 1; pass < passes; ++pass)
      if (!convolveContext(bitmap, layout, 3, fixed.values, fixed.divisor, filterAlpha, nullptr)) break;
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
