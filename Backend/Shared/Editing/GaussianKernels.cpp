#include "Backend/Shared/Editing/GaussianKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

// A kernel wider than this (a radius of about 16,000 pixels) would be all edge for any
// picture; its tables alone would run to megabytes per row.
constexpr double kMaximumTaps = 65535.0;

/// Progress and cancel of one call: reports go out from the calling thread only (the
/// band that starts at row 0); a cancel seen there stops the other bands too.
struct Progress {
  ProgressReporter* reporter;
  std::atomic<bool> cancelled{false};

  /// Reports value; answers false (and stops every band) when the user cancelled.
  bool report(SInt32 value) {
    UInt8 cancel = 0;
    reportProgressStoreCancelByte(reporter, value, &cancel);
    if (cancel) cancelled.store(true, std::memory_order_relaxed);
    return !cancel;
  }
  bool stopped() const { return cancelled.load(std::memory_order_relaxed); }
};

/// A pixel's four components as one vector of doubles.
using Double4 = double __attribute__((vector_size(32)));

/// Columns blurred together: sums in flight side by side instead of one pixel's chain
/// of dependent additions.
constexpr std::size_t kBlock = 4;

/// The kernel with kBlock - 1 zero weights each side, which the row ends' blocks read.
struct PaddedKernel {
  std::vector<double> weights;
  const double* taps() const { return weights.data() + (kBlock - 1); }
};

template <typename T>
[[gnu::always_inline]] inline void storeRounded(T* p, const double* acc) {
  constexpr double kMax = sizeof(T) == 1 ? 255.0 : 65535.0;
  for (int c = 0; c < 4; ++c) {
    const double v = acc[c] + 0.5;  // rounded: half added, then truncated
    p[c] = T(v < kMax ? v : kMax);
  }
}

/// The products of a pixel with a weight (by reference: vector values do not cross calls).
[[gnu::always_inline]] inline void addProduct(Double4& sum, const double* pixel, double weight) {
  Double4 v;
  std::memcpy(&v, pixel, sizeof v);
  sum += v * Double4{weight, weight, weight, weight};
}

/// Columns [m, end) whose neighbourhood runs past an end of the row (every column of a
/// row narrower than the kernel): the weights of the columns that exist, renormalised.
/// A block of columns runs over the span all of them reach; the zeros around the
/// kernel give each column nothing from outside its own reach, and adding a zero product
/// leaves a sum as it was, so each column's sums are those it makes alone.
template <typename T>
[[gnu::always_inline]] inline void blurEdgeColumns(const double* in, T* out, std::size_t m, std::size_t end,
                                                   std::size_t width, const double* padded, std::size_t taps) {
  const std::size_t h = taps / 2;
  for (; m < end; m += kBlock) {
    const std::size_t lo = m >= h ? m - h : 0;
    const std::size_t hi = std::min(width - 1, m + kBlock - 1 + h);
    Double4 acc[kBlock] = {};
    double weights[kBlock] = {};
    for (std::size_t j = lo; j <= hi; ++j) {
      // Column m + b takes tap j + h - m - b; padded starts kBlock - 1 taps early.
      const double* w = padded + (j + h + kBlock - 1 - m);
      for (std::size_t b = 0; b < kBlock; ++b) {
        const double wb = w[-std::ptrdiff_t(b)];
        addProduct(acc[b], in + 4 * j, wb);
        weights[b] += wb;
      }
    }
    for (std::size_t b = 0; b < kBlock && m + b < end; ++b) {
      double sums[4];
      std::memcpy(sums, &acc[b], sizeof sums);
      for (double& v : sums) v /= weights[b];
      storeRounded(out + (m + b) * 4, sums);
    }
  }
}

/// Columns [m, end) whose whole neighbourhood lies in the row. Each sum adds its
/// products in tap order, a multiplication and an addition apiece, as one column alone.
template <typename T>
[[gnu::always_inline]] inline void blurInnerColumns(const double* in, T* out, std::size_t m, std::size_t end,
                                                    const double* kernel, std::size_t taps) {
  const std::size_t h = taps / 2;
  for (; m + kBlock <= end; m += kBlock) {
    const double* s = in + (m - h) * 4;
    Double4 acc[kBlock] = {};
    for (std::size_t k = 0; k < taps; ++k, s += 4)
      for (std::size_t b = 0; b < kBlock; ++b) addProduct(acc[b], s + 4 * b, kernel[k]);
    for (std::size_t b = 0; b < kBlock; ++b) {
      double sums[4];
      std::memcpy(sums, &acc[b], sizeof sums);
      storeRounded(out + (m + b) * 4, sums);
    }
  }
  for (; m < end; ++m) {
    const double* s = in + (m - h) * 4;
    Double4 acc = {};
    for (std::size_t k = 0; k < taps; ++k, s += 4) addProduct(acc, s, kernel[k]);
    double sums[4];
    std::memcpy(sums, &acc, sizeof sums);
    storeRounded(out + m * 4, sums);
  }
}

/// One row's four interleaved components blurred; in holds the row as doubles.
template <typename T>
[[gnu::always_inline]] inline void blurRowColumns(const double* in, T* out, std::size_t width,
                                                  const PaddedKernel& kernel, std::size_t taps) {
  const std::size_t h = taps / 2;
  if (width < taps) {
    blurEdgeColumns(in, out, 0, width, width, kernel.weights.data(), taps);
    return;
  }
  blurEdgeColumns(in, out, 0, h, width, kernel.weights.data(), taps);
  blurInnerColumns(in, out, h, width - h, kernel.taps(), taps);
  blurEdgeColumns(in, out, width - h, width, width, kernel.weights.data(), taps);
}

template <typename T>
void blurRowPlain(const double* in, T* out, std::size_t width, const PaddedKernel& kernel, std::size_t taps) {
  blurRowColumns(in, out, width, kernel, taps);
}

// The same on processors with 256-bit vectors, one register per pixel. No fused
// multiply-add is enabled, so every product and sum is rounded as in the plain version.
template <typename T>
__attribute__((target("avx2"))) void blurRowAVX2(const double* in, T* out, std::size_t width,
                                                 const PaddedKernel& kernel, std::size_t taps) {
  blurRowColumns(in, out, width, kernel, taps);
}

template <typename T>
void blurRow(const double* in, T* out, std::size_t width, const PaddedKernel& kernel, std::size_t taps) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    blurRowAVX2(in, out, width, kernel, taps);
  else
    blurRowPlain(in, out, width, kernel, taps);
}

template <typename T>
bool blurRows(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* destination,
              std::size_t destinationRowBytes, std::size_t width, std::size_t height, const std::vector<double>& kernel,
              Progress* progress) {
  std::atomic<bool> failed{false};
  PaddedKernel padded;
  try {
    padded.weights.assign(kernel.size() + 2 * (kBlock - 1), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::copy(kernel.begin(), kernel.end(), padded.weights.begin() + std::ptrdiff_t(kBlock - 1));
  forRowBands(height, width * kernel.size(), [&](std::size_t first, std::size_t end) {
    std::unique_ptr<double[]> in(new (std::nothrow) double[width * 4]);
    if (!in) {
      failed = true;
      return;
    }
    const bool reporting = first == 0 && progress;
    for (std::size_t y = first; y < end; ++y) {
      if (failed.load(std::memory_order_relaxed) || (progress && progress->stopped())) return;
      if (reporting && (y - first) % 100 == 0 && !progress->report(SInt32((y - first) * 90 / (end - first)))) return;
      const T* row = reinterpret_cast<const T*>(source + y * sourceRowBytes);
      for (std::size_t i = 0; i < width * 4; ++i) in[i] = row[i];
      blurRow(in.get(), reinterpret_cast<T*>(destination + y * destinationRowBytes), width, padded, kernel.size());
    }
  });
  return !failed && !(progress && progress->stopped());
}

bool blurByPixelSize(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* destination,
                     std::size_t destinationRowBytes, std::size_t width, std::size_t height, int bytesPerPixel,
                     const std::vector<double>& kernel, Progress* progress) {
  if (kernel.empty() || !source || !destination) return false;
  if (bytesPerPixel == 4)
    return blurRows<std::uint8_t>(source, sourceRowBytes, destination, destinationRowBytes, width, height, kernel,
                                  progress);
  if (bytesPerPixel == 8)
    return blurRows<std::uint16_t>(source, sourceRowBytes, destination, destinationRowBytes, width, height, kernel,
                                   progress);
  return false;
}

/// The merge of the context with its blurred copy, in place.
template <typename T>
void mergeRows(std::uint8_t* pixels, std::size_t rowBytes, const std::uint8_t* blurred, std::size_t width,
               std::size_t height, int threshold, double amount, bool localContrast, Progress* progress) {
  constexpr std::int64_t kMax = sizeof(T) == 1 ? 255 : 65535;
  // Every 1000th row reports, every 100th for the slower 16-bit unsharp mask.
  const std::size_t reportEvery = sizeof(T) == 2 && !localContrast ? 100 : 1000;
  // Factors beyond any dialog's range, kept where the integer products cannot overflow.
  const double contrastAmount = std::clamp(amount, -1.0e9, 1.0e9);
  forRowBands(height, width * 4, [&](std::size_t first, std::size_t end) {
    const bool reporting = first == 0 && progress;
    for (std::size_t y = first; y < end; ++y) {
      T* row = reinterpret_cast<T*>(pixels + y * rowBytes);
      const T* blur = reinterpret_cast<const T*>(blurred + y * width * 4 * sizeof(T));
      for (std::size_t i = 0; i < width * 4; ++i) {
        const std::int64_t v = row[i];
        std::int64_t d = v - std::int64_t(blur[i]);
        if (localContrast) {
          if (d < 0) d = -d;
          const std::int64_t scaled = std::int64_t(double(v) * contrastAmount);
          const std::int64_t r = ((kMax - d) * v + d * scaled) / kMax;
          row[i] = T(std::clamp<std::int64_t>(r, 0, kMax));
        } else {
          const std::int64_t test = sizeof(T) == 1 ? d : d >> 8;  // the threshold is on the 8-bit scale
          if (std::abs(2 * test) < threshold) d = 0;
          row[i] = T(std::clamp(double(v) + double(d) * amount, 0.0, double(kMax)));
        }
      }
      if (reporting && (y - first + 1) % reportEvery == 0)
        progress->report(SInt32((y - first) * 10 / (end - first) + 90));
    }
  });
}

}  // namespace

std::vector<double> makeGaussianKernel(double radius) {
  if (!std::isfinite(radius)) return {};
  const double sigma = std::fabs(radius) + 1.0;
  const double reach = 2.0 * sigma;
  const double taps = 2.0 * std::ceil(reach - 0.5) + 1.0;
  if (!(taps <= kMaximumTaps)) return {};
  const std::size_t length = std::max<std::size_t>(1, std::size_t(taps));
  const std::size_t h = length / 2;
  std::vector<double> k(length, 0.0);
  const double denominator = 2.0 * sigma * sigma;
  for (std::size_t i = h + 1; i < length; ++i) {
    const double t = double(i - h) - 0.5;
    double sum = 0.0;
    for (int j = 1; j <= 50; ++j) {
      const double u = t + 0.02 * j;
      if (u <= reach) sum += std::exp(-(u * u) / denominator);
    }
    k[i] = sum / 50.0;
  }
  for (std::size_t i = 0; i < h; ++i) k[i] = k[length - 1 - i];
  double middle = 0.0;
  for (int j = 0; j <= 50; ++j) {
    const double u = 0.5 + 0.02 * j;
    middle += std::exp(-(u * u) / denominator);
  }
  k[h] = middle / 51.0;
  double total = 0.0;
  for (double w : k) total += w;
  for (double& w : k) w /= total;
  return k;
}

bool blurRowsWithGaussian(const std::uint8_t* source, std::size_t sourceRowBytes, std::uint8_t* destination,
                          std::size_t destinationRowBytes, std::size_t width, std::size_t height, int bytesPerPixel,
                          const std::vector<double>& kernel) {
  return blurByPixelSize(source, sourceRowBytes, destination, destinationRowBytes, width, height, bytesPerPixel,
                         kernel, nullptr);
}

void applyUnsharpMaskToContext(CGContextRef context, std::size_t width, std::size_t height, int bytesPerPixel,
                               int threshold, ProgressReporter* reporter, double radius, double amount,
                               int localContrast) {
  const ContextPixels px(context);
  if (!px.valid() || (bytesPerPixel != 4 && bytesPerPixel != 8) || px.pixelBytes() != std::size_t(bytesPerPixel) ||
      px.bitsPerComponent * 4 != px.bitsPerPixel || width == 0 || height == 0 || width > px.width ||
      height > px.height || !std::isfinite(amount))
    return;
  const std::vector<double> kernel = makeGaussianKernel(radius);
  if (kernel.empty()) return;
  const std::size_t packedRowBytes = width * std::size_t(bytesPerPixel);
  if (height > SIZE_MAX / packedRowBytes) return;
  std::unique_ptr<std::uint8_t[]> blurred(new (std::nothrow) std::uint8_t[packedRowBytes * height]);
  if (!blurred) return;

  // The blur writes only its own copy, so a cancel (or a failed allocation) while it
  // runs leaves the context as it was; the merge then runs to the end.
  Progress progress{reporter};
  if (!blurByPixelSize(px.base, px.rowBytes, blurred.get(), packedRowBytes, width, height, bytesPerPixel, kernel,
                       &progress))
    return;
  if (bytesPerPixel == 4)
    mergeRows<std::uint8_t>(px.base, px.rowBytes, blurred.get(), width, height, threshold, amount, localContrast != 0,
                            &progress);
  else
    mergeRows<std::uint16_t>(px.base, px.rowBytes, blurred.get(), width, height, threshold, amount,
                             localContrast != 0, &progress);
}

}  // namespace od
