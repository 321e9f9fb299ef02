/*
 * Remaps the tones of bitmaps in place: levels with gamma, automatic black and white points, and
 * automatic colour corrections. For levels, a table is filled with one output per tenth of an
 * input level and then applied to the pixels, directly for grey and through the pixel's luminance
 * for colour. Applying a colour table may overwrite it with multipliers, so a table serves one
 * call. The table work and the levels loops run in row bands, while the automatic corrections
 * visit pixels one after another through ColourChannels, gathering their statistics before they
 * write.
 */
#include "Backend/Shared/ImageOps/Levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQColorConversions.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

/// The levels table in tenths: entry i holds ten times the output level (above output
/// low) of the input level i / 10. full is 255 or 65535; the levels are on that scale.
void fillLevelsTable(std::int64_t* table, std::size_t entries, double full, double inputLow, double inputHigh,
                     double outputLow, double outputHigh, double gamma, double inputSpan) {
  // A gamma of 0 would divide the logarithm by zero below, so a tiny value takes its place.
  const double g = gamma == 0 ? 0.0001 : gamma;
  // A power or an exponential per entry: the 16-bit table's 655,360 of them in bands.
  forRowBands(entries, 64, [&](std::size_t firstEntry, std::size_t endEntry) {
    for (std::size_t i = firstEntry; i < endEntry; ++i) {
      // Below 1 the curve is h^(1/g); entry 0 works because log(0) is minus infinity and its
      // exponential is 0. Above 1 it is the mirrored curve 1 - (1 - h)^g. A gamma of exactly 1
      // leaves v as it is.
      double v = double(i) / 10;
      const double h = v / full;
      if (g < 1)
        v = full * std::exp(std::log(h) / g);
      else if (g > 1)
        v = full * (1 - std::pow(1 - h, g));
      double m;
      if (inputHigh == inputLow)
        m = v >= inputHigh ? full : 0;  // equal input points: a step at that level
      else
        m = (std::min(inputHigh, std::max(inputLow, v)) - inputLow) * full / inputSpan;
      m = std::clamp(m, 0.0, full);
      // Example on the 255 scale with gamma 1, input 50 to 200 and output 0 to 255: entry 1000 is
      // level 100, m = 50 x 255 / 150 = 85, and 850 is stored. Output low is left out here and
      // added when the table is applied.
      table[i] = std::int64_t(m * (outputHigh - outputLow) / full * 10);
    }
  });
}

/// A colour's new components are c x table[k] / k, truncated towards zero, for
/// k = luminance / 10. For every k the factor table[k] / k is kept as a multiplier of 37
/// fraction bits, rounded up: a component is below 2^16 and below 2 k, so the product
/// never passes 2^64 while |table[k]| < 2^25, and the rounding adds less than
/// 2^16 x 1 / 2^37 < 1 / k to c x table[k] / k, too little to reach the next integer
/// (the exact quotient's fraction is a multiple of 1 / k). Below luminance 10 every
/// component is 0, and so is the result. The sign is kept apart: negative entries (an
/// output high below the output low) truncate towards zero as a division does.
constexpr int kQuotientBits = 37;
// With output levels of 0 to 255 the entries stay far below this limit: the 16-bit table peaks at
// 65535 x 10 = 655,350.
constexpr std::int64_t kLargestExactEntry = std::int64_t(1) << 25;

/// Turns table[0 … lastK] into the signed multipliers above (in bands: the 16-bit
/// table's 655,351 divisions).
void levelsTableToMultipliers(std::int64_t* table, std::size_t lastK) {
  // The end is exclusive, hence lastK + 1. An entry is computed from its own old value alone, so
  // the bands can rewrite the table in place without depending on each other.
  forRowBands(lastK + 1, 64, [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      if (k == 0) {
        table[0] = 0;
        continue;
      }
      const std::int64_t o = table[k];
      // The magnitude is shifted, not the signed value, so that the rounding up in the next step
      // moves away from zero for both signs. For entry 850 at k = 1000 the multiplier is 0.85 x
      // 2^37 rounded up, and a component of 100 becomes 85.
      const std::uint64_t scaled = std::uint64_t(o < 0 ? -o : o) << kQuotientBits;
      const std::uint64_t m = scaled / k + (scaled % k != 0);
      table[k] = o < 0 ? -std::int64_t(m) : std::int64_t(m);
    }
  });
}

/// Applies a levels table to grey or colour pixels of Component samples. A colour
/// table is turned into multipliers on the way.
template <typename Component>
void applyLevelsTable(std::int64_t* table, std::int64_t lastEntry, long full, std::uint8_t* pixels,
                      std::size_t bytesPerRow, bool colour, std::size_t width, std::size_t height, long outputLow) {
  constexpr std::size_t kSize = sizeof(Component);
  const auto load = [](const std::uint8_t* s) -> long { return kSize == 1 ? *s : loadSample16(s); };
  const auto store = [full](std::uint8_t* s, long v) {
    // Output low plus a table value can leave the range, and narrowing such a sum would wrap a
    // bright sample to a dark one.
    v = std::clamp(v, 0L, full);
    if constexpr (kSize == 1) *s = std::uint8_t(v); else storeSample16(s, std::uint16_t(v));
  };
  if (!colour) {
    forRowBands(height, width * 4, [&](std::size_t firstRow, std::size_t endRow) {
      for (std::size_t y = firstRow; y < endRow; ++y) {
        std::uint8_t* row = pixels + y * bytesPerRow;
        for (std::size_t x = 0; x < width; ++x) {
          std::uint8_t* s = row + x * kSize;
          // A grey sample indexes the table by its value in tenths: level 100 reads entry 1000,
          // and an entry of 850 adds 85 to output low.
          const std::int64_t e = table[std::size_t(load(s)) * 10];
          store(s, outputLow + (e < -9 ? 0 : e > lastEntry ? full : long(e / 10)));
        }
      }
    });
    return;
  }
  const std::size_t first = kSize == 1 ? 1 : 0;  // A, R, G, B or R, G, B, A
  // The weights 30, 59 and 11 add up to 100, so white has the luminance 100 x full, and a tenth of
  // that is the last index a pixel can reach.
  const std::size_t lastK = std::size_t(10 * full);  // the luminance of white, in tenths
  std::int64_t largest = 0;
  for (std::size_t i = 0; i <= lastK; ++i) largest = std::max(largest, table[i] < 0 ? -table[i] : table[i]);
  // The choice has to be made before the conversion, which replaces the entries in place; the
  // fallback at the end needs the original tenths.
  if (largest < kLargestExactEntry) {
    levelsTableToMultipliers(table, lastK);
    const auto component = [&](std::uint64_t c, std::int64_t m) {
      // Branch-free absolute value: for m = -5 the sign is -1, m ^ sign is 4, and subtracting the
      // sign gives 5. The same step puts the sign back after the shift, because shifting a
      // negative product would round down instead of towards zero.
      const std::int64_t sign = m >> 63;  // 0 or -1
      const std::uint64_t factor = std::uint64_t((m ^ sign) - sign);
      const std::int64_t q = std::int64_t((c * factor) >> kQuotientBits);
      return outputLow + long((q ^ sign) - sign);
    };
    // Eight bits: every new component, by luminance and old component, in one table
    // (2,551 x 256 bytes, read a row at a time: a picture's luminances cluster).
    const std::unique_ptr<std::uint8_t[]> kept(kSize == 1 ? new (std::nothrow) std::uint8_t[(lastK + 1) * 256] : nullptr);
    // The pointer is null for 16-bit samples, and also when the allocation fails for 8-bit ones.
    // Both cases go on to the loop that multiplies for each pixel, with the same results.
    if (std::uint8_t* const results = kept.get()) {
      forRowBands(lastK + 1, 256 * 4, [&](std::size_t firstK, std::size_t endK) {
        for (std::size_t k = firstK; k < endK; ++k) {
          std::uint8_t* row = results + k * 256;
          // A component reaches at most (10 k + 9) / 11 at luminance k (blue's weight 11).
          const std::size_t reachable = std::min<std::size_t>(255, (10 * k + 9) / 11);
          for (std::size_t c = 0; c <= reachable; ++c)
            row[c] = std::uint8_t(std::clamp(component(c, table[k]), 0L, full));
          // Components above the reachable limit cannot occur at this luminance, so these bytes
          // are not looked up. They are filled because the array starts uninitialised.
          std::fill(row + reachable + 1, row + 256, std::uint8_t(0));
        }
      });
      forRowBands(height, width * 8, [&](std::size_t firstRow, std::size_t endRow) {
        for (std::size_t y = firstRow; y < endRow; ++y) {
          std::uint8_t* px = pixels + y * bytesPerRow + 1;
          for (std::size_t x = 0; x < width; ++x, px += 4) {
            // The row is chosen from the three old components before the first of them is
            // overwritten. The division comes before the multiplication by 256: a grey of 100
            // gives 10000 / 10 = 1000 and so row 1000.
            const std::uint8_t* row = results + std::size_t(30 * px[0] + 59 * px[1] + 11 * px[2]) / 10 * 256;
            px[0] = row[px[0]];
            px[1] = row[px[1]];
            px[2] = row[px[2]];
          }
        }
      });
      return;
    }
    forRowBands(height, width * 16, [&](std::size_t firstRow, std::size_t endRow) {
      for (std::size_t y = firstRow; y < endRow; ++y) {
        std::uint8_t* px = pixels + y * bytesPerRow + first * kSize;
        for (std::size_t x = 0; x < width; ++x, px += 4 * kSize) {
          // All three components are copied first, since the stores below overwrite them. They
          // share one multiplier, which keeps their proportions except for truncation, clamping
          // and the added output low.
          const std::uint64_t c[3] = {std::uint64_t(load(px)), std::uint64_t(load(px + kSize)),
                                      std::uint64_t(load(px + 2 * kSize))};
          const std::int64_t m = table[(30 * c[0] + 59 * c[1] + 11 * c[2]) / 10];
          for (int i = 0; i < 3; ++i) store(px + std::size_t(i) * kSize, component(c[i], m));
        }
      }
    });
    return;
  }
  // Entries too large for the multipliers (levels far outside 0 … 255): the quotients
  // in 64-bit integers.
  forRowBands(height, width * 16, [&](std::size_t firstRow, std::size_t endRow) {
    for (std::size_t y = firstRow; y < endRow; ++y) {
      std::uint8_t* px = pixels + y * bytesPerRow + first * kSize;
      for (std::size_t x = 0; x < width; ++x, px += 4 * kSize) {
        long c[3];
        for (int i = 0; i < 3; ++i) c[i] = load(px + std::size_t(i) * kSize);
        const long luminance = 30 * c[0] + 59 * c[1] + 11 * c[2];
        const long k = luminance / 10;
        // The table was not converted on this path, so o is still an output in tenths.
        const std::int64_t o = table[std::size_t(k)];
        for (int i = 0; i < 3; ++i) {
          // A luminance of 9 or less means that the three components are 0, as the smallest weight
          // is 11. The product is then 0 as well, and the test avoids dividing by k = 0.
          const std::int64_t product = c[i] * o;
          store(px + std::size_t(i) * kSize, long(std::clamp<std::int64_t>(
                                                   outputLow + (luminance <= 9 ? product : product / k), 0, full)));
        }
      }
    }
  });
}

double levelTolerance(ODBContextManager* context) {
  // Without a context the shared defaults are asked. No defaults at all means a tolerance of 0.
  ODUserDefaultsBridge* defaults = context ? context->userDefaults() : ODUserDefaultsBridge::sharedUserDefaults();
  if (!defaults) return 0;
  const PropertyValue v = defaults->valueForKey("levelTolerance");
  // A real value is taken as it is, fractions included; a value of another type is read through
  // the integer accessor.
  if (const double* d = v.asReal()) return *d;
  return double(defaults->integerForKey("levelTolerance"));
}

std::int64_t autoLevelTarget(ODBContextManager* context, std::int64_t pixelCount) {
  // The tolerance is a percentage of the pixels: 0.5 with 10,000 pixels gives a target of 50. With
  // a tolerance of 0 the target is 0, which the first bin examined already meets, so the points
  // become 0 and 255.
  return std::llround(levelTolerance(context) * double(pixelCount) / 100);
}

/// The three colour channels of 32-bit (bytes 1 to 3) or 64-bit (components 0 to 2)
/// pixels, read and written as values of 0 … full.
struct ColourChannels {
  // The pixels are borrowed, not owned, which is why set can be const and still write to them.
  std::uint8_t* pixels;
  std::size_t bytesPerRow, width, height;
  bool wide;

  long full() const { return wide ? 65535 : 255; }
  std::uint8_t* at(std::size_t x, std::size_t y, int c) const {
    // For x = 2 and c = 1 the offset within the row is 8 + 1 + 1 = 10 in 32-bit pixels, past the
    // leading byte, and 16 + 2 = 18 in 64-bit pixels.
    return pixels + y * bytesPerRow + (wide ? 8 * x + 2 * std::size_t(c) : 4 * x + 1 + std::size_t(c));
  }
  long get(std::size_t x, std::size_t y, int c) const { return wide ? loadSample16(at(x, y, c)) : *at(x, y, c); }
  void set(std::size_t x, std::size_t y, int c, long v) const {
    // Nothing is clamped here: the value is simply narrowed, so callers must keep v within 0 …
    // full.
    if (wide) storeSample16(at(x, y, c), std::uint16_t(v)); else *at(x, y, c) = std::uint8_t(v);
  }
  template <typename F>
  void forEach(F&& f) const {
    for (std::size_t y = 0; y < height; ++y)
      for (std::size_t x = 0; x < width; ++x) f(x, y);
  }
  /// Mean and population standard deviation of channel c, on the 0 … full scale.
  void meanAndDeviation(int c, double* mean, double* deviation) const {
    // One pass gathers both sums; the values 10 and 20 give a mean of 15, a mean square of 250 and
    // a deviation of 5. Rounding can push the difference slightly below zero for a flat channel,
    // so it is held at 0 before the square root.
    double sum = 0, squares = 0;
    forEach([&](std::size_t x, std::size_t y) {
      const double v = double(get(x, y, c));
      sum += v;
      squares += v * v;
    });
    // Callers rule out empty pictures beforehand, because n is a divisor.
    const double n = double(width * height);
    *mean = sum / n;
    *deviation = std::sqrt(std::max(0.0, squares / n - *mean * *mean));
  }
};

}  // namespace

void applyLevelsGammaTable8(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t bitsPerPixel,
                            std::size_t width, std::size_t height, int inputLow, double gamma, int inputHigh,
                            int outputLow, int outputHigh) {
  if (!pixels || (bitsPerPixel != 8 && bitsPerPixel != 32)) return;
  // White in the 8-bit scale reads entry 2550, so the table covers each index a pixel can produce.
  // It is small enough to live on the stack, unlike the 16-bit one.
  constexpr std::size_t kEntries = 2559;
  std::array<std::int64_t, kEntries> table;
  fillLevelsTable(table.data(), kEntries, 255, inputLow, inputHigh, outputLow, outputHigh, gamma,
                  double(inputHigh - inputLow));
  applyLevelsTable<std::uint8_t>(table.data(), kEntries, 255, pixels, bytesPerRow, bitsPerPixel == 32, width, height,
                                 outputLow);
}

void applyLevelsGammaTable16(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t bitsPerPixel,
                             std::size_t width, std::size_t height, int inputLow, double gamma, int inputHigh,
                             int outputLow, int outputHigh) {
  if (!pixels || (bitsPerPixel != 16 && bitsPerPixel != 64)) return;
  constexpr std::size_t kEntries = 655360;
  std::unique_ptr<std::int64_t[]> table(new (std::nothrow) std::int64_t[kEntries]);
  // If the 5 MB table cannot be allocated, the pixels stay as they were and the caller is not
  // told.
  if (!table) return;
  // Levels arrive on the 0 … 255 scale for both depths. Multiplying by 257 takes 255 to exactly
  // 65535, and the span is scaled by the same ratio, 65535 / 255.
  fillLevelsTable(table.get(), kEntries, 65535, 257.0 * inputLow, 257.0 * inputHigh, 257.0 * outputLow,
                  257.0 * outputHigh, gamma, double(inputHigh - inputLow) * 65535 / 255);
  applyLevelsTable<std::uint16_t>(table.get(), kEntries - 1, 65535, pixels, bytesPerRow, bitsPerPixel == 64, width,
                                  height, 257L * outputLow);
}

namespace {

using LevelsKernel = void (*)(std::uint8_t*, std::size_t, std::size_t, std::size_t, std::size_t, int, double, int,
                              int, int);

void applyToContext(CGContextRef context, LevelsKernel kernel, int inputLow, int inputHigh, int outputLow,
                    int outputHigh, double gamma) {
  if (!context) return;
  // The kernels take gamma between the two input levels, while the functions around them take it
  // last, so the order changes here. The bitmap's own depth tells the kernel whether the pixels
  // are grey or colour; a depth it does not handle is left alone.
  kernel(static_cast<std::uint8_t*>(CGBitmapContextGetData(context)), CGBitmapContextGetBytesPerRow(context),
         CGBitmapContextGetBitsPerPixel(context), CGBitmapContextGetWidth(context), CGBitmapContextGetHeight(context),
         inputLow, gamma, inputHigh, outputLow, outputHigh);
}

}  // namespace

// The grey and RGB variants of one sample size pass the same kernel, so the name does not force
// the layout: an RGB context given here is treated as colour.
void applyLevelsToGrayContext8(CGContextRef c, int il, int ih, int ol, int oh, double gamma) {
  applyToContext(c, applyLevelsGammaTable8, il, ih, ol, oh, gamma);
}
void applyLevelsToGrayContext16(CGContextRef c, int il, int ih, int ol, int oh, double gamma) {
  applyToContext(c, applyLevelsGammaTable16, il, ih, ol, oh, gamma);
}
void applyLevelsToRGBContext8(CGContextRef c, int il, int ih, int ol, int oh, double gamma) {
  applyToContext(c, applyLevelsGammaTable8, il, ih, ol, oh, gamma);
}
void applyLevelsToRGBContext16(CGContextRef c, int il, int ih, int ol, int oh, double gamma) {
  applyToContext(c, applyLevelsGammaTable16, il, ih, ol, oh, gamma);
}

void applyLevelsToCurrentImage(ODBContextManager* context, ODDocumentData* document, int inputLow, int inputHigh,
                               int outputLow, int outputHigh, double gamma, bool noUndo) {
  if (!document) return;
  // A selection's own context takes precedence over the current image. If there is no target, bits
  // stays 0 and no undo step is registered.
  CGContextRef target = hasSelectionContext(document) ? getSelectionContext(document) : getCurrentImageContext(document);
  const std::size_t bits = target ? CGBitmapContextGetBitsPerPixel(target) : 0;
  if (bits == 8 || bits == 16 || bits == 32 || bits == 64) {
    // The step is registered before the kernel runs, because the kernel overwrites the pixels in
    // place.
    if (!noUndo) registerUndoStep(context, document, kUndoLevels, 2, true);
    applyToContext(target, bits == 8 || bits == 32 ? applyLevelsGammaTable8 : applyLevelsGammaTable16, inputLow,
                   inputHigh, outputLow, outputHigh, gamma);
  }
  markDocumentChanged(document);
}

void findAutoLevelBlackPoint(ODBContextManager* context, const std::int32_t histogram[256], int* blackPoint,
                             int* whitePoint, std::int64_t pixelCount) {
  const std::int64_t target = autoLevelTarget(context, pixelCount);
  std::int64_t sum = 0;
  // The scan stops at 252 and falls back to 253, so the white point set below, at least black + 2,
  // never has to pass 255. With a target of 50 and bins of 20, 20, 20, the running sum is 60 at
  // bin 2, and black becomes 2.
  int black = 253;
  for (int i = 0; i <= 252; ++i) {
    sum += histogram[i];
    if (sum >= target) {
      black = i;
      break;
    }
  }
  *blackPoint = black;
  // The white point is read as well as written, so the caller must set it first. It is raised only
  // when it lies closer than two levels to black.
  if (*whitePoint < black + 2) *whitePoint = black + 2;
}

void findAutoLevelWhitePoint(ODBContextManager* context, const std::int32_t histogram[256], int* blackPoint,
                             int* whitePoint, std::int64_t pixelCount) {
  const std::int64_t target = autoLevelTarget(context, pixelCount);
  std::int64_t sum = 0;
  // Mirror of the black point scan: it runs down from 255 to 3 and falls back to 2, so that white
  // - 2, the highest black allowed, is never negative.
  int white = 2;
  for (int i = 255; i >= 3; --i) {
    sum += histogram[i];
    if (sum >= target) {
      white = i;
      break;
    }
  }
  *whitePoint = white;
  if (white - 2 < *blackPoint) *blackPoint = white - 2;
}

void applyAutoColorStretch(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                           std::size_t bitsPerPixel) {
  // Only colour pixels have channels to stretch; grey and indexed bitmaps stay as they are.
  if (!pixels || width == 0 || height == 0 || (bitsPerPixel != 32 && bitsPerPixel != 64)) return;
  const ColourChannels ch{pixels, bytesPerRow, width, height, bitsPerPixel == 64};
  const double full = double(ch.full());
  // The channels are stretched separately, each from statistics taken before its own pixels
  // change.
  for (int c = 0; c < 3; ++c) {
    double mean, deviation;
    ch.meanAndDeviation(c, &mean, &deviation);
    const double low = std::max(0.0, (mean - 1.1 * deviation) / full);
    const double high = std::min(1.0, (mean + 1.3 * deviation) / full);
    ch.forEach([&](std::size_t x, std::size_t y) {
      const double t = double(ch.get(x, y, c)) / full;
      // With mean 100 and deviation 20 on the 255 scale, 78 goes to 0 and 126 to full, and 102
      // lands halfway, stored as 127. The comparisons come first, so equal limits never reach the
      // division.
      const double v = t <= low ? 0 : t >= high ? 1 : (t - low) / (high - low);
      ch.set(x, y, c, long(v * full));
    });
  }
}

void applyAutoWhiteBalance(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                           std::size_t bitsPerPixel, int mode) {
  if (!pixels || width == 0 || height == 0) return;
  const ColourChannels ch{pixels, bytesPerRow, width, height, bitsPerPixel != 32};
  const long full = ch.full();
  const double n = double(width * height);
  switch (mode) {
    case 0: {  // grey world in L*a*b*
      // Dividing wide samples by 256 puts them on the 8-bit scale that the conversion is given for
      // both depths.
      const float scale = ch.wide ? 256.0f : 1.0f;
      const auto lab = [&](std::size_t x, std::size_t y, float* L, float* a, float* b) {
        ODQConvertRGBToLab(L, a, b, float(ch.get(x, y, 0)) / scale, float(ch.get(x, y, 1)) / scale,
                           float(ch.get(x, y, 2)) / scale);
      };
      double sumA = 0, sumB = 0;
      ch.forEach([&](std::size_t x, std::size_t y) {
        float L, a, b;
        lab(x, y, &L, &a, &b);
        sumA += a;
        sumB += b;
      });
      // The averages are complete before the second pass starts to change pixels.
      const double meanA = sumA / n, meanB = sumB / n;
      ch.forEach([&](std::size_t x, std::size_t y) {
        float L, a, b;
        lab(x, y, &L, &a, &b);
        // The correction grows with lightness: for a mean of 10 it is 5.5 at L = 50 and 11 at L =
        // 100, and black is not shifted.
        a -= float(1.1 * meanA * L / 100);
        b -= float(1.1 * meanB * L / 100);
        float rgb[3];
        ODQConvertLabToRGB(&rgb[0], &rgb[1], &rgb[2], L, a, b);
        for (int c = 0; c < 3; ++c) {
          // The conversion back can leave the displayable range, so the value is clamped before it
          // is narrowed; 255 x 256 = 65,280 still fits a wide sample.
          const float v = std::clamp(rgb[c], 0.0f, 255.0f);
          ch.set(x, y, c, long(ch.wide ? v * 256 : v));
        }
      });
      break;
    }
    case 1:  // component stretching
      for (int c = 0; c < 3; ++c) {
        long lo = full, hi = 0;
        ch.forEach([&](std::size_t x, std::size_t y) {
          lo = std::min(lo, ch.get(x, y, c));
          hi = std::max(hi, ch.get(x, y, c));
        });
        if (hi <= lo) continue;  // a flat channel has nothing to stretch
        // The smallest value goes to 0 and the largest to full: with limits of 50 and 200, 100
        // becomes 50 x 255 / 150 = 85.
        ch.forEach([&](std::size_t x, std::size_t y) { ch.set(x, y, c, (ch.get(x, y, c) - lo) * full / (hi - lo)); });
      }
      break;
    case 2:  // normalise mean − σ … mean + 3σ
      for (int c = 0; c < 3; ++c) {
        double mean, deviation;
        ch.meanAndDeviation(c, &mean, &deviation);
        // A flat channel would divide by zero below, so it is left unchanged.
        if (deviation <= 0) continue;
        ch.forEach([&](std::size_t x, std::size_t y) {
          // With mean 100 and deviation 20, 80 maps to 0 and 160 to full, a span of four
          // deviations; values outside are clamped.
          const double v = (double(ch.get(x, y, c)) - (mean - deviation)) * double(full) / (4 * deviation);
          ch.set(x, y, c, long(std::clamp(v, 0.0, double(full))));
        });
      }
      break;
    case 3:
    case 4: {  // grey world, weighted grey world
      double means[3], unused;
      for (int c = 0; c < 3; ++c) ch.meanAndDeviation(c, &means[c], &unused);
      double factors[3] = {1, 1, 1};
      if (mode == 3) {
        // Green is the reference and keeps its factor of 1: means of 100, 120 and 80 give red 1.2
        // and blue 1.5. A channel whose mean is 0 keeps 1, which avoids the division.
        factors[0] = means[0] > 0 ? means[1] / means[0] : 1;
        factors[2] = means[2] > 0 ? means[1] / means[2] : 1;
      } else {
        const double s = means[0] + means[1] + means[2];
        // Here each channel is moved to the average of the three means: 100, 120 and 80 average
        // 100, so the factors are 1, about 0.83 and 1.25.
        for (int c = 0; c < 3; ++c) factors[c] = means[c] > 0 ? s / (3 * means[c]) : 1;
      }
      ch.forEach([&](std::size_t x, std::size_t y) {
        // Samples and factors are never negative, so an upper limit is enough.
        for (int c = 0; c < 3; ++c)
          if (factors[c] != 1) ch.set(x, y, c, long(std::min(double(full), double(ch.get(x, y, c)) * factors[c])));
      });
      break;
    }
    default:
      // An unknown mode leaves the pixels unchanged.
      break;
  }
}

}  // namespace od
