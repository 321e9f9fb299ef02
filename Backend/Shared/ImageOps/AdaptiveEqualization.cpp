/*
 * Equalises contrast region by region: a histogram is counted for each region, its peaks are
 * limited, it becomes a mapping in the same memory, and the samples are then rewritten by blending
 * neighbouring mappings. Counting must finish for the whole grid before the first sample is
 * rewritten, since input and output share one array. The pixel drivers copy one colour channel at
 * a time into such an array, run the same routine on it and write it back, leaving the remaining
 * component and the row padding alone.
 */
#include "Backend/Shared/ImageOps/AdaptiveEqualization.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace od {

namespace {

constexpr unsigned kMaxRegions = 16;
constexpr unsigned kDefaultBins = 128;
// The clip count for a clip limit of 0 or below: a bin holding up to this many samples keeps its
// count.
constexpr std::int64_t kNoClipCount = 16384;

// Returns the code of the first test that fails, so the order of the tests is part of the
// contract. A region count of 0 skips the modulo tests, which would divide by zero.
int checkArguments(std::size_t width, std::size_t height, std::uint16_t minimum, std::uint16_t maximum,
                   unsigned regionsAcross, unsigned regionsDown) {
  if (regionsAcross > kMaxRegions) return kAdaptiveTooManyRegionsAcross;
  if (regionsDown > kMaxRegions) return kAdaptiveTooManyRegionsDown;
  // No regions at all is refused below, as too few.
  if (regionsAcross && width % regionsAcross) return kAdaptiveWidthNotMultiple;
  if (regionsDown && height % regionsDown) return kAdaptiveHeightNotMultiple;
  if (minimum >= maximum) return kAdaptiveRangeEmpty;
  if (regionsAcross < 2 || regionsDown < 2) return kAdaptiveTooFewRegions;
  return 0;
}

/// Clips one region's histogram at clipCount and hands the excess out over the bins.
void clipHistogram(std::uint64_t* histogram, unsigned bins, std::int64_t clipCount) {
  std::int64_t excess = 0;
  for (unsigned i = 0; i < bins; ++i) excess += std::max<std::int64_t>(std::int64_t(histogram[i]) - clipCount, 0);
  // A bin above upper would pass the clip count if raised by increment, so it is filled exactly to
  // the clip. With 4 bins {20, 9, 3, 0} and clip 10, excess is 10, increment 2 and upper 8: the
  // bins become {10, 10, 5, 2} and 5 samples remain for the loop below.
  const std::int64_t increment = excess / bins, upper = clipCount - increment;
  for (unsigned i = 0; i < bins; ++i) {
    const std::int64_t count = std::int64_t(histogram[i]);
    if (count > clipCount) {
      histogram[i] = std::uint64_t(clipCount);
    } else if (count > upper) {
      excess -= count - upper;
      histogram[i] = std::uint64_t(clipCount);
    } else {
      histogram[i] = std::uint64_t(count + increment);
      excess -= increment;
    }
  }
  // Hands out the remainder one sample at a time, in steps that spread it over the range: 8 bins
  // and 3 samples give a step of 2. A pass that places nothing means the bins are full, and
  // without the break the loop would never end.
  while (excess > 0) {
    bool distributed = false;
    for (unsigned start = 0; start < bins && excess > 0; ++start) {
      const std::int64_t step = std::max<std::int64_t>(std::int64_t(bins) / excess, 1);
      for (std::int64_t i = start; i < std::int64_t(bins) && excess > 0; i += step) {
        if (std::int64_t(histogram[i]) < clipCount) {
          ++histogram[i];
          --excess;
          distributed = true;
        }
      }
    }
    if (!distributed) break;
  }
}

/// Turns a histogram into its equalised mapping.
void mapHistogram(std::uint64_t* histogram, unsigned bins, std::uint16_t minimum, std::uint16_t maximum,
                  std::size_t pixelsPerRegion) {
  // The running sum scales to the output range: with 100 pixels and 0 to 255, a sum of 50 maps to
  // 127.5, cut to 127.
  const float scale = float(maximum - minimum) / float(pixelsPerRegion);
  float sum = 0;
  for (unsigned i = 0; i < bins; ++i) {
    sum += float(histogram[i]);
    const float mapped = float(minimum) + sum * scale;
    // Overwrites the count with the mapped level; the upper bound catches float rounding past the
    // maximum.
    histogram[i] = std::min<std::uint64_t>(maximum, std::uint64_t(std::max(0.0f, std::trunc(mapped))));
  }
}

}  // namespace

int equalizeAdaptiveClipped(std::uint16_t* samples, std::size_t width, std::size_t height, std::uint16_t minimum,
                            std::uint16_t maximum, unsigned regionsAcross, float clipLimit, unsigned regionsDown,
                            unsigned bins) {
  if (const int code = checkArguments(width, height, minimum, maximum, regionsAcross, regionsDown)) return code;
  if (clipLimit == 1.0f || !samples || width == 0 || height == 0) return 0;
  if (bins == 0) bins = kDefaultBins;
  const std::size_t xSize = width / regionsAcross, ySize = height / regionsDown;
  const std::size_t pixelsPerRegion = xSize * ySize;
  // A positive limit is a multiple of the average bin count: 1.1 with 50,000 pixels and 256 bins
  // gives 214. Small regions would round to 0, hence the floor of 1.
  std::int64_t clipCount = kNoClipCount;
  if (clipLimit > 0)
    clipCount = std::max<std::int64_t>(std::int64_t(std::trunc(clipLimit * float(pixelsPerRegion) / float(bins))), 1);

  // Has an entry for every 16-bit value, zeroed, so samples outside minimum to maximum fall into
  // bin 0 instead of indexing past the mappings.
  std::unique_ptr<std::uint16_t[]> table(new (std::nothrow) std::uint16_t[65536]());
  std::unique_ptr<std::uint64_t[]> mappings(new (std::nothrow)
                                                std::uint64_t[std::size_t(regionsAcross) * regionsDown * bins]());
  if (!table || !mappings) return kAdaptiveNoMemory;
  // The added 1 keeps the highest bin below bins: 0 to 255 in 128 bins gives size 2 and a last bin
  // of 127. The loop variable is wider than 16 bits so that it can pass a maximum of 65535.
  const unsigned binSize = 1 + unsigned(maximum - minimum) / bins;
  for (unsigned v = minimum; v <= maximum; ++v) table[v] = std::uint16_t((v - minimum) / binSize);

  for (unsigned ry = 0; ry < regionsDown; ++ry) {
    for (unsigned rx = 0; rx < regionsAcross; ++rx) {
      std::uint64_t* histogram = &mappings[(std::size_t(ry) * regionsAcross + rx) * bins];
      for (std::size_t y = 0; y < ySize; ++y) {
        const std::uint16_t* row = samples + (ry * ySize + y) * width + rx * xSize;
        for (std::size_t x = 0; x < xSize; ++x) ++histogram[table[row[x]]];
      }
      clipHistogram(histogram, bins, clipCount);
      mapHistogram(histogram, bins, minimum, maximum, pixelsPerRegion);
    }
  }

  // Tiles between region centres: half regions along the borders. The last half takes
  // what the first leaves, so that odd region sizes still cover every row and column.
  const auto mapping = [&](std::size_t column, std::size_t row) {
    return &mappings[(row * regionsAcross + column) * bins];
  };
  std::size_t top = 0;
  for (unsigned t = 0; t <= regionsDown; ++t) {
    const std::size_t h = t == 0 ? ySize / 2 : t == regionsDown ? ySize - ySize / 2 : ySize;
    // Border tiles take the same region on both sides, so the blend is constant in that direction.
    const std::size_t upper = t == 0 ? 0 : t - 1, lower = t == regionsDown ? regionsDown - 1 : t;
    std::size_t left = 0;
    for (unsigned u = 0; u <= regionsAcross; ++u) {
      const std::size_t w = u == 0 ? xSize / 2 : u == regionsAcross ? xSize - xSize / 2 : xSize;
      const std::size_t leftRegion = u == 0 ? 0 : u - 1, rightRegion = u == regionsAcross ? regionsAcross - 1 : u;
      // Regions one sample wide or high have an empty first half, whose area would be a zero
      // divisor.
      if (w && h) {
        const std::uint64_t* lu = mapping(leftRegion, upper);
        const std::uint64_t* ru = mapping(rightRegion, upper);
        const std::uint64_t* lb = mapping(leftRegion, lower);
        const std::uint64_t* rb = mapping(rightRegion, lower);
        // The four weights add up to this area. In a 4 x 4 tile at x = 1, y = 0, mappings of 100
        // and 200 give 4 * (3 * 100 + 200) / 16 = 125.
        const std::uint64_t area = std::uint64_t(w) * h;
        for (std::size_t y = 0; y < h; ++y) {
          std::uint16_t* row = samples + (top + y) * width + left;
          for (std::size_t x = 0; x < w; ++x) {
            const std::uint16_t b = table[row[x]];
            const std::uint64_t value =
                ((h - y) * ((w - x) * lu[b] + x * ru[b]) + y * ((w - x) * lb[b] + x * rb[b])) / area;
            row[x] = std::uint16_t(value);
          }
        }
      }
      left += w;
    }
    top += h;
  }
  return 0;
}

// Range and grid are fixed to values that pass, so only the width or height can be refused.
int checkAdaptiveEqualizationSize(std::size_t width, std::size_t height) {
  return checkArguments(width, height, 0, 255, 4, 4);
}

namespace {

/// Each colour channel of the pixels through a sample array, equalised and put back.
template <typename Component>
int equalizeChannels(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height,
                     std::uint16_t maximum, unsigned bins, std::size_t firstChannel) {
  if (const int code = checkAdaptiveEqualizationSize(width, height)) return code;
  if (!pixels || width == 0 || height == 0) return 0;
  std::vector<std::uint16_t> channel;
  try {
    channel.resize(width * height);
  } catch (const std::bad_alloc&) {
    return kAdaptiveNoMemory;
  }
  // Copying by memcpy sets no alignment requirement on the pixel rows.
  constexpr std::size_t kPixelBytes = 4 * sizeof(Component);
  for (std::size_t c = firstChannel; c < firstChannel + 3; ++c) {
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = pixels + y * bytesPerRow;
      for (std::size_t x = 0; x < width; ++x) {
        Component v;
        std::memcpy(&v, row + x * kPixelBytes + c * sizeof(Component), sizeof v);
        channel[y * width + x] = v;
      }
    }
    const int code = equalizeAdaptiveClipped(channel.data(), width, height, 0, maximum, 4, 1.1f, 4, bins);
    if (code) return code;
    for (std::size_t y = 0; y < height; ++y) {
      std::uint8_t* row = pixels + y * bytesPerRow;
      for (std::size_t x = 0; x < width; ++x) {
        const Component v = Component(channel[y * width + x]);
        std::memcpy(row + x * kPixelBytes + c * sizeof(Component), &v, sizeof v);
      }
    }
  }
  return 0;
}

}  // namespace

int equalizeAdaptiveRGB8(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height) {
  return equalizeChannels<std::uint8_t>(pixels, bytesPerRow, width, height, 255, 256, 1);
}

int equalizeAdaptiveRGB16(std::uint8_t* pixels, std::size_t bytesPerRow, std::size_t width, std::size_t height) {
  return equalizeChannels<std::uint16_t>(pixels, bytesPerRow, width, height, 65535, 4096, 0);
}

}  // namespace od
