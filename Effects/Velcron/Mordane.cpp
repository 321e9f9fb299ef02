/*
 * Turns 32-bit pixels into a toned grey picture through lookup tables held in the caller's record.
 * The luminance histogram shapes the tone curve, the tint settings shape three output tables, and
 * the pixel pass mixes one grey per pixel and sends it through both. A change of brightness or
 * contrast needs a new tone curve but no new histogram, and a change of tint needs new tint
 * tables. The pixel pass reads factor and alpha directly.
 */
#include "Effects/Velcron/Mordane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Effects/Velcron/ToneTables.h"
#include "Effects/Velcron/VelcronPixels.h"
#include "Effects/Velcron/VelcronTables.h"

namespace od {
namespace {

using namespace velcron_tables;
using velcron_pixels::forRowBands;
using velcron_pixels::kMaxBands;

constexpr int kBytesPerPixel = 4;

/// 0 (black) to 255 (white): the density index of the pixel's inks, turned round.
inline int luminanceIndex(int r, int g, int b) {
  // The ink tables are indexed by the complement of each channel. If the three densities add up to
  // 270, the lower limit gives 0 instead of -15, so the result can index a 256-entry array
  // unchecked.
  return std::max(0, 255 - (CyanConversion[255 - r] + MagentaConversion[255 - g] + YellowConversion[255 - b]));
}

void identity(std::uint8_t* table) {
  for (int i = 0; i < 256; ++i) table[i] = std::uint8_t(i);
}

}  // namespace

void initMordaneFromImage(MordaneRec* rec, const void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                          std::int64_t height) {
  std::memset(rec, 0, sizeof *rec);
  identity(rec->redTable);
  identity(rec->greenTable);
  identity(rec->blueTable);
  rec->factor = 0;
  rec->contrast = 80;
  rec->brightness = 0;
  rec->alpha = 0;
  rec->tintFactor = 0;
  rec->tintAlpha = 0;
  accumulateMordaneHistogram(rec, pixels, bytesPerRow, width, height);
  computeMordaneToneCurve(rec);
}

void accumulateMordaneHistogram(MordaneRec* rec, const void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                                std::int64_t height) {
  std::memset(rec->histogram, 0, sizeof rec->histogram);
  if (width >= 1 && height >= 1 && pixels) {
    // Each band counts into its own histogram; they are added in band order.
    std::uint64_t counts[kMaxBands][256];
    std::memset(counts, 0, sizeof counts);
    const std::uint8_t* base = static_cast<const std::uint8_t*>(pixels);
    const int bands = forRowBands(height, width, 1, [&](int band, std::int64_t first, std::int64_t end) {
      std::uint64_t* histogram = counts[band];
      for (std::int64_t y = first; y < end; ++y) {
        const std::uint8_t* p = base + y * bytesPerRow;
        for (std::int64_t x = 0; x < width; ++x, p += kBytesPerPixel) ++histogram[luminanceIndex(p[1], p[2], p[3])];
      }
    });
    for (int k = 0; k < 256; ++k) {
      std::uint64_t sum = 0;
      for (int b = 0; b < bands; ++b) sum += counts[b][k];
      rec->histogram[k] = std::uint32_t(std::min<std::uint64_t>(sum, UINT32_MAX));  // a bin saturates
    }
  }
  // Done after the summing, so that nearly black and nearly white pixels cannot affect the ends of
  // the range found later; k = 3 clears bins 3 and 252.
  for (int k = 0; k < 4; ++k) rec->histogram[k] = rec->histogram[255 - k] = 0;
}

void computeMordaneToneCurve(MordaneRec* rec) {
  int lo, hi;
  tone::histogramEnds(rec->histogram, &lo, &hi);
  std::uint8_t spline[256], brightness[256];
  tone::bumpCurve(ExposureBump, rec->brightness, brightness);
  tone::toneSpline(lo, hi, rec->contrast, spline);
  for (int k = 0; k < 256; ++k) rec->toneCurve[k] = spline[brightness[k]];
  tone::smoothTable(rec->toneCurve);
  tone::smoothTable(rec->toneCurve);
  // Brightness acts a second time, now on the output levels. This works in place because each
  // entry reads only its own old value.
  for (int k = 0; k < 256; ++k) rec->toneCurve[k] = brightness[rec->toneCurve[k]];
}

void computeMordaneTintTables(MordaneRec* rec) {
  // Written as a negation so that NaN ends in the identity tables too, like zero and negative
  // factors.
  if (!(rec->tintFactor > 0)) {
    identity(rec->redTable);
    identity(rec->greenTable);
    identity(rec->blueTable);
    return;
  }
  // Limited before the conversion, since a double beyond the int range has no defined result; a
  // factor of 0.5 gives 127.
  const int amount = int(std::clamp(rec->tintFactor * 255, -1.0e6, 1.0e6));
  tone::tintTables(rec->tintAlpha, amount, rec->redTable, rec->greenTable, rec->blueTable);
}

void applyMordaneToRows(const MordaneRec* rec, void* pixels, std::int64_t bytesPerRow, std::int64_t width,
                        std::int64_t height) {
  if (width < 1 || height < 1 || !pixels) return;
  const int a = rec->alpha;
  const double f = std::isfinite(rec->factor) ? std::clamp(rec->factor, -4.0, 4.0) : 0.0;
  double shareR = 0, shareG = 0, shareB = 0;
  // The shares add up to 1: angle 30 gives red 0.75 and green 0.25, angle 300 gives red and blue
  // 0.5 each. Outside 0 to 360 the sum holds, but one share exceeds 1 and the other is negative.
  if (a <= 119) {
    shareR = (120.0 - a) / 120.0, shareG = a / 120.0;
  } else if (a <= 239) {
    shareG = (240.0 - a) / 120.0, shareB = (a - 120.0) / 120.0;
  } else {
    shareR = (a - 240.0) / 120.0, shareB = (360.0 - a) / 120.0;
  }
  auto weight = [f](double share) { return int(std::clamp(share * f * 255, -1.0e6, 1.0e6)); };
  const int wR = weight(shareR), wG = weight(shareG), wB = weight(shareB);
  // Needs no limit of its own: f between -4 and 4 keeps it between -765 and 1275.
  const int wL = int((1 - f) * 255);
  std::uint8_t* base = static_cast<std::uint8_t*>(pixels);
  forRowBands(height, width, 1, [&](int, std::int64_t first, std::int64_t end) {
    for (std::int64_t y = first; y < end; ++y) {
      std::uint8_t* p = base + y * bytesPerRow;
      for (std::int64_t x = 0; x < width; ++x, p += kBytesPerPixel) {
        const int r = p[1], g = p[2], b = p[3];
        // Weights are scaled by 255 but the shift divides by 256, so red 255 at factor 1 and angle
        // 0 gives 65025 >> 8 = 254.
        const std::int64_t mix = std::int64_t(wR) * r + std::int64_t(wG) * g + std::int64_t(wB) * b +
                                 std::int64_t(wL) * luminanceIndex(r, g, b);
        // Factors and angles outside their ranges must not index past the curve.
        const std::uint8_t t = rec->toneCurve[std::clamp<std::int64_t>(mix >> 8, 0, 255)];
        p[1] = rec->redTable[t];
        p[2] = rec->greenTable[t];
        p[3] = rec->blueTable[t];
      }
    }
  });
}

}  // namespace od
