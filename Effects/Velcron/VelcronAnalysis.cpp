// The analysis: a histogram of ink density and the mean inks of near-neutral pixels in
// three tone bands, added to the record block by block.
#include <algorithm>
#include <cstring>

#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronPixels.h"

namespace od {
namespace {

using namespace velcron_pixels;

struct Scratch {
  std::int64_t histogram[256];
  std::int64_t color[3][3];
  std::int64_t count[3];
};

/// Adds one pixel, as 8-bit R, G, B, to the scratch set.
inline void addPixel(Scratch& s, const SCorrectorTables& t, int r, int g, int b) {
  const int C = 255 - r, M = 255 - g, Y = 255 - b;
  const int h = hueIndex(r, g, b, t.DivTable6);
  ++s.histogram[t.CyanConversionTable[C] + t.MagentaConversionTable[M] + t.YellowConversionTable[Y]];
  const int K = std::min({C, M, Y});
  const int L = K + t.BlackLimitTable[h];
  if (C < L && M < L && Y < L && K >= 10 && K <= 245) {
    const int w = t.ColorWeightTable[h];
    const int band = K <= 65 ? 0 : K <= 190 ? 1 : 2;
    s.color[band][0] += (C * w) >> 8;
    s.color[band][1] += (M * w) >> 8;
    s.color[band][2] += (Y * w) >> 8;
    ++s.count[band];
  }
}

void analyseRows(Scratch& s, const SCorrectorTables& t, const std::uint8_t* base, std::int64_t bytesPerRow,
                 std::int64_t width, std::int64_t first, std::int64_t end, std::int64_t step, const Layout& L) {
  const std::int64_t pixelStep = step * L.bytesPerPixel;
  const std::int64_t rowBytes = width * L.bytesPerPixel;
  for (std::int64_t y = first; y < end; y += step) {
    const std::uint8_t* row = base + y * bytesPerRow;
    switch (L.kind) {
      case SampleKind::k8:
        for (std::int64_t x = 0; x < rowBytes; x += pixelStep) {
          const std::uint8_t* q = row + x;
          addPixel(s, t, q[L.red], q[L.green], q[L.blue]);
        }
        break;
      case SampleKind::k16:
        for (std::int64_t x = 0; x < rowBytes; x += pixelStep) {
          const std::uint8_t* q = row + x;
          addPixel(s, t, read16(q, L.red) >> 8, read16(q, L.green) >> 8, read16(q, L.blue) >> 8);
        }
        break;
      case SampleKind::kFloat:
        for (std::int64_t x = 0; x < rowBytes; x += pixelStep) {
          const std::uint8_t* q = row + x;
          addPixel(s, t, floatTo8(readFloat(q, L.red)), floatTo8(readFloat(q, L.green)),
                   floatTo8(readFloat(q, L.blue)));
        }
        break;
    }
  }
}

}  // namespace

int velcronHueIndex(int r, int g, int b, const std::uint16_t* d6) { return hueIndex(r, g, b, d6); }

void accumulateVelcronStatistics(VelcronParms* p, const void* pixels, std::int64_t bytesPerRow,
                                 std::int64_t width, std::int64_t height, int layout) {
  // The full pixel count, also when only every sixteenth pixel is visited; a negative
  // width or height counts as none.
  p->mTotalCount += std::max<std::int64_t>(width, 0) * std::max<std::int64_t>(height, 0);
  Layout L;
  if (width < 1 || height < 1 || !pixels || !layoutFor(layout, &L)) return;
  const std::int64_t step = width >= 301 ? 4 : 1;
  // Each band sums into its own scratch set; the sets are added in band order, so the
  // statistics are those of one pass.
  Scratch scratch[kMaxBands];
  std::memset(scratch, 0, sizeof scratch);
  const std::uint8_t* base = static_cast<const std::uint8_t*>(pixels);
  const int bands = forRowBands(height, width / step, step, [&](int band, std::int64_t first, std::int64_t end) {
    analyseRows(scratch[band], p->mCurves, base, bytesPerRow, width, first, end, step, L);
  });
  for (int b = 0; b < bands; ++b) {
    for (int k = 0; k < 256; ++k) p->mHistogram[k] += scratch[b].histogram[k];
    for (int band = 0; band < 3; ++band) {
      for (int c = 0; c < 3; ++c) p->mColor[band][c] += scratch[b].color[band][c];
      p->mCount[band] += scratch[b].count[band];
    }
  }
}

}  // namespace od
