/*
 * Filters the pixels of a bitmap context in place: a nearest-to-mean median, removal of dark
 * spots, Gaussian noise, and forwarding to the unsharp-mask kernel. The median and the noise split
 * the image into row bands that may run on several threads. The median therefore copies the rows
 * around each band before any band starts and gives each band its own slice of one ring buffer,
 * while the noise derives a generator from the seed and the row number. Despeckling works on a
 * byte mask, one byte per pixel, and touches the image only at the end. A depth that an entry
 * point does not handle leaves the image as it was.
 */
#include "Effects/MedianNoiseKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "Backend/Shared/Editing/FloodFill.h"
#include "Backend/Shared/Editing/GaussianKernels.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Effects/EffectPixels.h"
#include "Platform/CarbonCore/MacErrors.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// ---- Median ------------------------------------------------------------------------

namespace {

// Ties the ring allocation to the scope of applyMedianToRGB, so that its early return after a
// failed halo copy gives the block back too.
struct HandleGuard {
  Handle h = nullptr;
  ~HandleGuard() { dropHandleRef(&h); }
};

// The unfiltered rows one band of the median reads from outside its own rows: the
// radius rows above its first row and below its last, taken before any band writes.
struct MedianHalo {
  // The range is half open: end is the first row of the next band, or the image height for the
  // last one.
  std::size_t first = 0, end = 0;  // the band's own rows
  // Stops at row 0, so fewer than r rows may be held: a band starting at row 1 with r = 2 holds
  // just row 0.
  std::size_t aboveFirst = 0;      // first row held above the band
  std::vector<std::uint8_t> above, below;
};

template <bool Wide>
int pixelLuminance(const std::uint8_t* p) {
  using A = RGBAccess<Wide>;
  // The weights add up to 100, so the result stays in the range of a component, and the division
  // drops the fraction: (10, 20, 30) gives 1810 / 100 = 18.
  return (30 * A::get(p, 0) + 59 * A::get(p, 1) + 11 * A::get(p, 2)) / 100;
}

// One band of the median: a ring of 2r + 1 unfiltered rows (pixels and their
// luminances, padded by r clamped columns each side), filled from the image while the
// rows are still unwritten and from the halo outside the band.
template <bool Wide>
bool medianBand(const EffectPixels& px, std::size_t r, const MedianHalo& halo, std::uint8_t* ring,
                bool progress, ProgressReporter* reporter, std::size_t lastRowForProgress) {
  using A = RGBAccess<Wide>;
  const std::size_t w = px.width, h = px.height, n = 2 * r + 1, paddedWidth = w + 2 * r;
  std::vector<std::int32_t> lum, columnSums;
  try {
    lum.resize(n * paddedWidth);
    columnSums.resize(paddedWidth);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Brings row k into slot k % n. Any n consecutive rows fall into different slots, so a new row
  // replaces exactly the one that has left the window: with r = 1, row 3 takes the slot of row 0.
  // Rows outside the band must come from the halo, because another band may already have
  // overwritten them in the image.
  auto load = [&](std::size_t k) {
    const std::uint8_t* source;
    if (k >= halo.first && k < halo.end)
      source = px.row(k);
    else if (k < halo.first)
      source = halo.above.data() + (k - halo.aboveFirst) * px.rowBytes;
    else
      source = halo.below.data() + (k - halo.end) * px.rowBytes;
    const std::size_t slot = k % n;
    std::memcpy(ring + slot * px.rowBytes, source, px.rowBytes);
    std::int32_t* l = lum.data() + slot * paddedWidth;
    const std::uint8_t* p = ring + slot * px.rowBytes;
    for (std::size_t x = 0; x < w; ++x) l[r + x] = pixelLuminance<Wide>(p + x * A::kPixelBytes);
    // Repeating the edge luminances lets the window slide over the whole row without bounds
    // checks. The pixels in the ring are not padded, which is why the chosen column is clamped
    // before the copy.
    for (std::size_t x = 0; x < r; ++x) {
      l[x] = l[r];
      l[r + w + x] = l[r + w - 1];
    }
  };
  // Takes a signed row, since i - r is negative near the top of the image.
  const auto clampRow = [h](std::int64_t k) {
    return static_cast<std::size_t>(std::clamp<std::int64_t>(k, 0, static_cast<std::int64_t>(h) - 1));
  };
  {
    // The ring must hold the whole window of the band's first row before the loop starts. In a
    // band of r rows or fewer this already reaches into the halo below.
    const std::size_t lo = clampRow(static_cast<std::int64_t>(halo.first) - static_cast<std::int64_t>(r));
    const std::size_t hi = clampRow(static_cast<std::int64_t>(halo.first + r));
    for (std::size_t k = lo; k <= hi; ++k) load(k);
  }
  const std::int64_t count = static_cast<std::int64_t>(n * n);
  std::vector<std::size_t> slots(n);
  for (std::size_t i = halo.first; i < halo.end; ++i) {
    // Rows beyond the image map to the slot of the edge row, so that row counts more than once: at
    // row 0 with r = 1 the slots are 0, 0, 1.
    for (std::size_t d = 0; d < n; ++d)
      slots[d] = clampRow(static_cast<std::int64_t>(i) + static_cast<std::int64_t>(d) - static_cast<std::int64_t>(r)) % n;
    // Adding each column up once per row leaves one addition and one subtraction per pixel for the
    // window sum.
    for (std::size_t x = 0; x < paddedWidth; ++x) {
      std::int32_t s = 0;
      for (std::size_t d = 0; d < n; ++d) s += lum[slots[d] * paddedWidth + x];
      columnSums[x] = s;
    }
    std::int64_t sum = 0;
    for (std::size_t x = 0; x < n; ++x) sum += columnSums[x];
    std::uint8_t* out = px.row(i);
    for (std::size_t j = 0; j < w; ++j) {
      // Moves the window one column right. With r = 1, going to j = 1 adds padded column 3 and
      // removes column 0, leaving columns 1 to 3.
      if (j > 0) sum += columnSums[j + 2 * r] - columnSums[j - 1];
      const std::int64_t mean = sum / count;
      // The first window position (top-most, then left-most) nearest the mean; an
      // exact match ends the search.
      std::int64_t best = -1;
      std::size_t bestRow = 0, bestColumn = 0;
      // The inner break leaves only the current row of the window; the test on best ends the outer
      // loop.
      for (std::size_t d = 0; d < n && best != 0; ++d) {
        const std::int32_t* l = lum.data() + slots[d] * paddedWidth + j;
        for (std::size_t e = 0; e < n; ++e) {
          const std::int64_t dist = std::llabs(static_cast<std::int64_t>(l[e]) - mean);
          // A negative best means no candidate yet. The strict comparison keeps the earlier
          // position on a tie: with mean 20, a luminance of 18 met first wins over a later 22.
          if (best < 0 || dist < best) {
            best = dist;
            bestRow = slots[d];
            bestColumn = e;
            if (dist == 0) break;
          }
        }
      }
      // Turns the window column back into an image column. At j = 0 with r = 1, window column 0 is
      // image column -1, which becomes 0.
      const std::int64_t column = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(j + bestColumn) - static_cast<std::int64_t>(r), 0, static_cast<std::int64_t>(w) - 1);
      // The pixel is copied whole, so its components stay together. It comes from the ring,
      // because the image rows above i already hold filtered pixels.
      std::memcpy(out + j * A::kPixelBytes, ring + bestRow * px.rowBytes + static_cast<std::size_t>(column) * A::kPixelBytes,
                  A::kPixelBytes);
    }
    if (progress) {
      // One row alone is all of the work: it reports 100 instead of dividing by zero.
      const std::size_t done = i - halo.first;
      reportProgressValue(reporter, lastRowForProgress == 0 ? 100 : static_cast<SInt32>(done * 100 / lastRowForProgress));
    }
    // The next row is fetched only now, but it lies below everything this band has written, so it
    // is still unfiltered. Past the last image row nothing is loaded, as the clamped window then
    // uses rows already in the ring.
    if (i + 1 < halo.end && i + r + 1 < h) load(i + r + 1);
  }
  return true;
}

template <bool Wide>
void applyMedianToRGB(ODBContextManager* backend, CGContextRef context, int radius, bool progress, SInt32 alertKind,
                      ProgressReporter* reporter) {
  const EffectPixels px(context);
  // The depth has to match the template argument, because the pixel size used by the band code
  // follows from it.
  if (!px.valid() || px.bitsPerPixel != (Wide ? 64u : 32u) || radius <= 0) return;
  const auto r = static_cast<std::size_t>(radius);
  const std::size_t n = 2 * r + 1;
  // The window is sized from the radius on every call, so any radius fits it.
  const std::size_t work = px.width * n * 4;
  const auto bands = rowBandPlan(px.height, work);
  std::vector<MedianHalo> halos(bands.size());
  // One block serves all bands, n rows for each, so no two bands write to the same part of it.
  HandleGuard rings;
  if (!allocateHandleWithAlert(backend, &rings.h, static_cast<std::uint64_t>(n) * px.rowBytes * bands.size(), 0,
                               alertKind))
    return;
  try {
    // All halos must be complete before runRowBands starts: from then on, neighbouring bands
    // overwrite these very rows.
    for (std::size_t b = 0; b < bands.size(); ++b) {
      MedianHalo& halo = halos[b];
      halo.first = bands[b].first;
      halo.end = bands[b].second;
      halo.aboveFirst = halo.first > r ? halo.first - r : 0;
      // Empty for a band that starts at row 0.
      halo.above.assign(px.row(halo.aboveFirst), px.row(halo.first));
      // Cut off at the image end: with height 10, end 9 and r = 2, one row is kept.
      const std::size_t belowEnd = std::min(px.height, halo.end + r);
      halo.below.assign(px.row(halo.end), px.row(halo.end) + (belowEnd - halo.end) * px.rowBytes);
    }
  } catch (const std::bad_alloc&) {
    showOutOfMemoryAlert(backend, static_cast<std::uint64_t>(n) * px.rowBytes, alertKind);
    return;
  }
  auto* ringBase = reinterpret_cast<std::uint8_t*>(*rings.h);
  runRowBands(bands, [&](std::size_t first, std::size_t) {
    // The callback receives rows, not a band number, so the band is found by its first row to pick
    // the matching halo and ring slice.
    std::size_t b = 0;
    while (bands[b].first != first) ++b;
    // Progress comes from the first band, which runs on the caller's thread.
    const bool reports = progress && b == 0;
    medianBand<Wide>(px, r, halos[b], ringBase + b * n * px.rowBytes, reports, reporter,
                     bands.size() == 1 ? px.height - 1 : bands[0].second - bands[0].first - 1);
  });
}

}  // namespace

void applyMedianToRGBContext16(ODBContextManager* backend, CGContextRef context, int radius, bool progress,
                               SInt32 alertKind, ProgressReporter* reporter) {
  applyMedianToRGB<true>(backend, context, radius, progress, alertKind, reporter);
}

void applyMedianToRGBContext8(ODBContextManager* backend, CGContextRef context, int radius, bool progress,
                              SInt32 alertKind, ProgressReporter* reporter) {
  applyMedianToRGB<false>(backend, context, radius, progress, alertKind, reporter);
}

void applyMedianToContext(ODBContextManager* backend, CGContextRef context, int radius, bool progress,
                          SInt32 alertKind, ProgressReporter* reporter) {
  // A null context counts as depth 0 and so matches neither branch.
  const std::size_t bpp = context ? CGBitmapContextGetBitsPerPixel(context) : 0;
  if (bpp == 64)
    applyMedianToRGBContext16(backend, context, radius, progress, alertKind, reporter);
  else if (bpp == 32)
    applyMedianToRGBContext8(backend, context, radius, progress, alertKind, reporter);
}

// ---- Despeckle ---------------------------------------------------------------------

void despeckleContext(CGContextRef context, double spotSize, double threshold) {
  const EffectPixels px(context);
  if (!px.valid() || (px.bitsPerPixel != 8 && px.bitsPerPixel != 32)) return;
  const std::size_t w = px.width, h = px.height;
  // Without room for the mask the image is left unchanged.
  std::unique_ptr<std::uint8_t[]> mask(new (std::nothrow) std::uint8_t[w * h]);
  if (!mask) return;
  const bool rgb = px.bitsPerPixel == 32;
  // RGB pixels are compared by the sum of three components, hence the factor 3. A threshold of 0.5
  // gives 127 for grey and 382 for RGB; 0 gives a limit that no pixel is below.
  const auto limit = static_cast<std::int64_t>(threshold * 255.0 * (rgb ? 3.0 : 1.0));
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* p = px.row(y);
    std::uint8_t* m = mask.get() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      const std::int64_t v = rgb ? p[4 * x + 1] + p[4 * x + 2] + p[4 * x + 3] : p[x];
      // Mask values: 0 is light, 1 dark and not yet visited, 2 measured, 3 to be painted.
      m[x] = v < limit ? 1 : 0;
    }
  }
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // Pixels already filled with 2 or 3 are skipped, so a spot is measured from its first pixel
      // in row order only.
      if (mask[y * w + x] != 1) continue;
      const auto x0 = static_cast<std::int64_t>(x), y0 = static_cast<std::int64_t>(y);
      std::int64_t minX = x0, maxX = x0, minY = y0, maxY = y0;
      // A spot whose fill could not get its room is left unpainted.
      if (floodFillByteMask(mask.get(), w, std::int64_t(w), std::int64_t(h), 2, x0, y0, &minX, &minY, &maxX, &maxY) !=
          noErr)
        continue;
      // The reach is the largest distance from the starting pixel to a side of the bounding box,
      // not the spot's width. A 3 x 3 spot reaches 2, so spotSize 2 paints it and 1 does not; a
      // single pixel reaches 0.
      const double reach = static_cast<double>(
          std::max({std::llabs(maxX - x0), std::llabs(minX - x0), std::llabs(maxY - y0), std::llabs(minY - y0)}));
      // The second fill starts from the same pixel and runs over the 2s that the first one left.
      if (spotSize >= reach)
        floodFillByteMask(mask.get(), w, std::int64_t(w), std::int64_t(h), 3, x0, y0, &minX, &minY, &maxX, &maxY);
    }
  }
  // In 32-bit pixels byte 0 is neither measured nor painted.
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* p = px.row(y);
    const std::uint8_t* m = mask.get() + y * w;
    for (std::size_t x = 0; x < w; ++x) {
      if (m[x] != 3) continue;
      if (rgb)
        p[4 * x + 1] = p[4 * x + 2] = p[4 * x + 3] = 255;
      else
        p[x] = 255;
    }
  }
}

// ---- Noise -------------------------------------------------------------------------

namespace {

// A small generator per row (splitmix64 over the seed and the row), giving values
// 0..2147483647 like the C library's rand.
struct RowGenerator {
  std::uint64_t state;
  // The start depends on nothing but seed and row, so a row gets the same noise whichever band
  // handles it. Row 0 starts from the seed itself.
  RowGenerator(std::uint64_t seed, std::uint64_t row) : state(seed ^ (row * 0x9E3779B97F4A7C15ull)) {}
  std::uint32_t next31() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 31 of the 64 mixed bits.
    return static_cast<std::uint32_t>(z >> 33);
  }
};

// T selects one- or two-byte samples. firstComponent is a byte offset into the pixel and
// pixelBytes the step to the next one, so a component outside the given run is never written.
template <class T>
void addNoiseRows(const EffectPixels& px, std::size_t first, std::size_t end, std::size_t firstComponent,
                  std::size_t components, std::size_t pixelBytes, double scale, double maximum,
                  std::uint64_t seed) {
  for (std::size_t y = first; y < end; ++y) {
    RowGenerator gen(seed, y);
    std::uint8_t* p = px.row(y) + firstComponent;
    for (std::size_t x = 0; x < px.width; ++x, p += pixelBytes) {
      double u1;
      // Zero is drawn again because its logarithm is minus infinity, which would make the noise
      // infinite.
      do u1 = gen.next31() / 2147483647.0;
      while (u1 == 0.0);
      const double u2 = gen.next31() / 2147483647.0;
      // The Box-Muller transform turns two uniform values into one normal value of mean 0 and
      // variance 1; u1 = 0.6065 with u2 = 0 gives about 1.
      const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.2831852 * u2);
      const double d = z * scale;
      // The same d goes to each component, so a grey pixel stays grey.
      for (std::size_t c = 0; c < components; ++c) {
        double v;
        if constexpr (sizeof(T) == 2)
          v = loadSample16(p + 2 * c);
        else
          v = p[c];
        // The sum is cut toward zero, not rounded: 100 - 0.4 becomes 99, while 100 + 0.4 stays
        // 100.
        double nv = std::trunc(v + d);
        // Clamping has to come before the cast, since converting an out-of-range double to an
        // unsigned type is undefined. In 8 bits, 259 becomes 255.
        nv = nv < 0.0 ? 0.0 : (nv > maximum ? maximum : nv);
        if constexpr (sizeof(T) == 2)
          storeSample16(p + 2 * c, static_cast<std::uint16_t>(nv));
        else
          p[c] = static_cast<std::uint8_t>(nv);
      }
    }
  }
}

}  // namespace

void addNoiseToContextWithSeed(CGContextRef context, double amount, std::uint64_t seed) {
  const EffectPixels px(context);
  if (!px.valid()) return;
  // This is the standard deviation in 8-bit steps: amount 10 gives 10, which the 16-bit cases
  // scale to 2560.
  const double scale = std::sqrt(10.0 * amount);
  // The negated test also catches the NaN that the square root gives for a negative amount; scale
  // <= 0 would let it through.
  if (!(scale > 0.0)) return;  // amount 0 (or below) adds nothing
  forRowBands(px.height, px.width * 40, [&](std::size_t first, std::size_t end) {
    // The colour components start at byte 1 in 32-bit pixels but at byte 0 in 64-bit ones; the
    // remaining component keeps its value in both.
    switch (px.bitsPerPixel) {
      case 8: addNoiseRows<std::uint8_t>(px, first, end, 0, 1, 1, scale, 255.0, seed); break;
      case 16: addNoiseRows<std::uint16_t>(px, first, end, 0, 1, 2, scale * 256.0, 65535.0, seed); break;
      case 32: addNoiseRows<std::uint8_t>(px, first, end, 1, 3, 4, scale, 255.0, seed); break;
      case 64: addNoiseRows<std::uint16_t>(px, first, end, 0, 3, 8, scale * 256.0, 65535.0, seed); break;
      default: break;
    }
  });
}

void addNoiseToContext(CGContextRef context, double amount) {
  // A generator of this call's own, not the process-wide one that threads would share.
  std::random_device device;
  // Two 32-bit draws fill the upper and lower halves of the seed.
  const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  addNoiseToContextWithSeed(context, amount, seed);
}

// ---- Unsharp mask and local contrast -------------------------------------------------

namespace {

// Shared gate of the sharpening entry points: a null context or another depth returns at once.
// Radius and amount arrive in hundredths, so 150 and 50 become 1.5 and 0.5. The threshold is
// rounded to the nearest integer, and local contrast passes 0 instead.
void sharpenEntry(CGContextRef context, std::size_t bitsPerPixel, ProgressReporter* reporter, double radius100,
                  double amount, double threshold, int localContrast) {
  if (!context || CGBitmapContextGetBitsPerPixel(context) != bitsPerPixel) return;
  applyUnsharpMaskToContext(context, CGBitmapContextGetWidth(context), CGBitmapContextGetHeight(context),
                            bitsPerPixel == 64 ? 8 : 4, localContrast ? 0 : static_cast<int>(std::lround(threshold)),
                            reporter, radius100 / 100.0, amount / 100.0, localContrast);
}

}  // namespace

void applyUnsharpMaskToRGBContext16(CGContextRef context, ProgressReporter* reporter, double radius100, double amount,
                                    double threshold) {
  sharpenEntry(context, 64, reporter, radius100, amount, threshold, 0);
}
void applyUnsharpMaskToRGBContext16(CGContextRef context, double radius100, double amount, double threshold) {
  applyUnsharpMaskToRGBContext16(context, nullptr, radius100, amount, threshold);
}
void applyUnsharpMaskToRGBContext8(CGContextRef context, ProgressReporter* reporter, double radius100, double amount,
                                   double threshold) {
  sharpenEntry(context, 32, reporter, radius100, amount, threshold, 0);
}
void applyUnsharpMaskToRGBContext8(CGContextRef context, double radius100, double amount, double threshold) {
  applyUnsharpMaskToRGBContext8(context, nullptr, radius100, amount, threshold);
}
void applyUnsharpMaskByDepth(CGContextRef context, double radius100, double amount, double threshold) {
  // A null context takes the 8-bit branch and is turned away in sharpenEntry. A 16-bit grey
  // context takes the 16-bit branch and stays unchanged, as it does not have 64 bits per pixel.
  if (context && CGBitmapContextGetBitsPerComponent(context) == 16)
    applyUnsharpMaskToRGBContext16(context, radius100, amount, threshold);
  else
    applyUnsharpMaskToRGBContext8(context, radius100, amount, threshold);
}
void applyLocalContrastToRGBContext16(CGContextRef context, ProgressReporter* reporter, double radius100,
                                      double amount) {
  // The final 1 selects local contrast in the shared kernel; the threshold plays no part there.
  sharpenEntry(context, 64, reporter, radius100, amount, 0, 1);
}
void applyLocalContrastToRGBContext16(CGContextRef context, double radius100, double amount) {
  applyLocalContrastToRGBContext16(context, nullptr, radius100, amount);
}
void applyLocalContrastToRGBContext8(CGContextRef context, ProgressReporter* reporter, double radius100,
                                     double amount) {
  sharpenEntry(context, 32, reporter, radius100, amount, 0, 1);
}
void applyLocalContrastToRGBContext8(CGContextRef context, double radius100, double amount) {
  applyLocalContrastToRGBContext8(context, nullptr, radius100, amount);
}

}  // namespace od
