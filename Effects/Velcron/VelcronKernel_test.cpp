/*
 * Runs small synthetic pictures through the Velcron engine and checks the corrected bytes, by
 * exact comparison, by tolerance, or against an independent numpy model. A VelcronParms record
 * carries all state from call to call: initVelcronEngine fills it, accumulateVelcronStatistics
 * gathers a picture, computeVelcronCorrection turns the statistics and parameters into the tables
 * in mCurves, and applyVelcronCorrection rewrites the pixels in place. Tests that change tint,
 * angle or tone parameters therefore compute again before applying, while tests that patch mCurves
 * do so after the last compute. Layout codes are those of layoutFor in VelcronPixels.h, and
 * makePicture supplies the same colours for a given size in 8-bit, 16-bit and float form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronTestImages.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using velcron_test::makePicture;
using velcron_test::Picture;

/// Tables that change nothing: identity input curves, output curves 255 - ink, neutral
/// hue tables, no saturation change, no tint.
std::unique_ptr<VelcronParms> neutralRecord() {
  // Only the six colour curves are written here; the hue, black and tint tables stay as
  // initVelcronEngine leaves them, so the neutral result also depends on its defaults.
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), 7);
  SCorrectorTables& t = rec->mCurves;
  for (int i = 0; i < 256; ++i) {
    t.RedConversionTable[i] = t.GreenConversionTable[i] = t.BlueConversionTable[i] = std::uint8_t(i);
    // The output tables are indexed by ink, the complement of the sample, so the neutral entry is
    // itself a complement: a sample of 200 is ink 55, and entry 55 gives back 200.
    t.RedAdjustTable[i] = t.GreenAdjustTable[i] = t.BlueAdjustTable[i] = std::uint8_t(255 - i);
  }
  return rec;
}

/// The automatic enhancement: preset 1, the analysis of the picture, the correction.
std::unique_ptr<VelcronParms> enhancement(const Picture& p, int layout) {
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), 1);
  clearVelcronStatistics(rec.get());
  // The layout given here must describe p.bytes, because it decides the pixel stride and the
  // sample type that are read.
  accumulateVelcronStatistics(rec.get(), p.bytes.data(), p.bytesPerRow, p.width, p.height, layout);
  // The statistics remain in the record, so a caller may change parameters afterwards and call
  // computeVelcronCorrection again without a second analysis.
  computeVelcronCorrection(rec.get());
  return rec;
}

// Reads sample k of a pixel in an 8-byte layout; in layout 3, k = 0, 1, 2 are red, green and blue
// and 3 is alpha. The factor 8 makes it wrong for the 6-byte layout 4. The copy through memcpy
// avoids an unaligned or aliased read of the byte buffer.
std::uint16_t sample16(const Picture& p, std::int64_t x, std::int64_t y, int k) {
  std::uint16_t v;
  std::memcpy(&v, p.bytes.data() + y * p.bytesPerRow + x * 8 + 2 * k, 2);
  return v;
}

// Covers both the 8-bit and the 16-bit path with one record, so any rounding loss between the
// input curve, the ink split and the output curve shows up as a changed sample.
TEST(VelcronKernel, NeutralTablesLeaveEveryPixelUnchanged) {
  auto rec = neutralRecord();
  // Every 8-bit colour with components in steps of 3 (0 and 255 included).
  std::vector<std::uint8_t> pixels;
  // Steps of 3 end exactly on 255 and give 86 values per channel, 86 x 86 x 86 = 636,056 pixels in
  // all.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; b += 3) pixels.insert(pixels.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
  const auto before = pixels;
  // The colours form one long row: the stride is the whole buffer, the width a third of it and the
  // height 1.
  applyVelcronCorrection(rec.get(), pixels.data(), std::int64_t(pixels.size()), std::int64_t(pixels.size() / 3), 1, 1);
  EXPECT_EQ(pixels, before);

  // 16-bit samples come back as they were, up to the largest output 255 x 256 = 65,280.
  std::vector<std::uint16_t> wide;
  // Red rises while blue falls and green stays at the maximum, so the ink split changes from pixel
  // to pixel. Layout 4 has three 16-bit samples and no alpha, hence a stride of two bytes per
  // element.
  for (int v = 0; v < 65536; v += 97) wide.insert(wide.end(), {std::uint16_t(v), 65535, std::uint16_t(65535 - v)});
  const auto wideBefore = wide;
  applyVelcronCorrection(rec.get(), wide.data(), std::int64_t(wide.size() * 2), std::int64_t(wide.size() / 3), 1, 4);
  // A 16-bit sample is a table position times 256. Values above 65,280 lie beyond the last entry,
  // 255, and come back as 65,280; smaller ones must return exactly.
  for (std::size_t i = 0; i < wide.size(); ++i)
    EXPECT_EQ(wide[i], std::min<int>(wideBefore[i], 65280)) << wideBefore[i];
}

TEST(VelcronKernel, HueAdjustmentRotatesTheHue) {
  // One unit is 1/128 of 60 degrees: +64 turns by 30 degrees, -128 by 60 back.
  struct Case {
    int adjust;
    std::uint8_t in[3], out[3];
  };
  // With full saturation and value 255, +64 moves red by 64 x 512 = 32,768, half of a 65,536-wide
  // hue sector. The rising channel then becomes 255 x 32,768 / 65,536 = 127.5, truncated to 127.
  // Turning blue by -128 moves it one whole sector, so it lands exactly on cyan.
  const Case cases[] = {
      {64, {255, 0, 0}, {255, 127, 0}},    // red to orange
      {64, {0, 255, 0}, {0, 255, 127}},    // green toward cyan
      {-128, {0, 0, 255}, {0, 255, 255}},  // blue back to cyan
      {64, {90, 90, 90}, {90, 90, 90}},    // a grey has no hue to turn
  };
  for (const Case& c : cases) {
    // A fresh record for each case keeps one rotation from leaking into the next.
    auto rec = neutralRecord();
    // The table stores adjustments with a bias of 128, so +64 is stored as 192 and -128 as 0.
    // Filling all 256 entries makes the result independent of which hue index the pixel gets.
    std::memset(rec->mCurves.HueAdjustTable, 128 + c.adjust, 256);
    std::uint8_t px[3] = {c.in[0], c.in[1], c.in[2]};
    applyVelcronCorrection(rec.get(), px, 3, 1, 1, 1);
    EXPECT_EQ(std::vector<int>(px, px + 3), std::vector<int>(c.out, c.out + 3)) << c.adjust;
    // The 16-bit path turns the same way, without truncating.
    std::uint16_t wide[3] = {std::uint16_t(c.in[0] * 257), std::uint16_t(c.in[1] * 257), std::uint16_t(c.in[2] * 257)};
    applyVelcronCorrection(rec.get(), wide, 6, 1, 1, 4);
    // The wide path can keep the 127.5 that the 8-bit path cuts to 127, so the comparison allows
    // one 8-bit level.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(wide[k] / 256.0, c.out[k], 1.0) << c.adjust << " channel " << k;
  }
}

// The first half removes all chroma through the saturation amount, the second adds grey ink
// through the hue factor. Both look at relations between the samples of a pixel rather than exact
// values.
TEST(VelcronKernel, SaturationAndHueFactorMoveInkBetweenChromaAndGrey) {
  auto rec = neutralRecord();
  // No recompute follows: the kernel takes the saturation amount straight from the record. At 0
  // the three chroma inks are multiplied away and only the common grey ink is left, which makes
  // the channels equal.
  rec->mSaturationAmount = 0.0;
  std::uint8_t pixels[] = {200, 40, 90, 10, 250, 120, 255, 0, 0, 77, 77, 77};
  applyVelcronCorrection(rec.get(), pixels, sizeof pixels, 4, 1, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pixels[3 * i], pixels[3 * i + 1]) << "saturation 0 gives equal inks, pixel " << i;
    EXPECT_EQ(pixels[3 * i], pixels[3 * i + 2]) << i;
  }

  // A hue factor below 128 only adds grey: darker, never more saturated.
  rec = neutralRecord();
  // 90 is 38 below the neutral 128. The negative factor leaves the chroma inks alone and raises
  // the grey ink, which is added to all three channels.
  std::memset(rec->mCurves.HueFactorTable, 90, 256);
  const std::uint8_t colours[] = {200, 150, 120, 230, 210, 160, 120, 180, 220, 60, 60, 60};
  std::uint8_t out[sizeof colours];
  std::memcpy(out, colours, sizeof out);
  applyVelcronCorrection(rec.get(), out, sizeof out, 4, 1, 1);
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* a = colours + 3 * i;
    const std::uint8_t* b = out + 3 * i;
    for (int c = 0; c < 3; ++c) EXPECT_LE(b[c], a[c]) << i;
    // The spread between the largest and the smallest sample stands for chroma. Equal grey ink in
    // each channel preserves it, and it can shrink where the ink total is capped at 255 or a table
    // read truncates.
    EXPECT_LE(std::max({b[0], b[1], b[2]}) - std::min({b[0], b[1], b[2]}),
              std::max({a[0], a[1], a[2]}) - std::min({a[0], a[1], a[2]}))
        << i;
  }
  // The checks above would also pass for a kernel that does nothing; this strict comparison rules
  // that out.
  EXPECT_LT(out[0], colours[0]) << "the light warm colour gets darker";
  EXPECT_EQ(out[9], 60) << "a grey has no chroma to change";
}

TEST(VelcronKernel, AlphaNeverChanges) {
  // The two layouts put the extra sample at opposite ends of the pixel: first in layout 0, last in
  // layout 3.
  for (const int layout : {0, 3}) {
    Picture p = makePicture(97, 31, layout);
    const Picture before = p;
    auto rec = enhancement(p, layout);
    rec->mSaturationAmount = 1.3;
    rec->mTintFactor = 0.4;
    // The tint and saturation were set after enhancement had computed its tables, so the tables
    // are derived again from the same statistics before they are applied.
    computeVelcronCorrection(rec.get());
    applyVelcronCorrection(rec.get(), p.bytes.data(), p.bytesPerRow, p.width, p.height, layout);
    // Layout 0 has one extra byte at offset 0 of 4; layout 3 has a 16-bit alpha at offset 6 of 8.
    const int bytes = layout == 0 ? 4 : 8, alphaAt = layout == 0 ? 0 : 6, alphaSize = layout == 0 ? 1 : 2;
    bool changed = false;
    for (std::int64_t y = 0; y < p.height; ++y)
      for (std::int64_t x = 0; x < p.width; ++x) {
        const std::size_t at = std::size_t(y * p.bytesPerRow + x * bytes);
        EXPECT_EQ(0, std::memcmp(&p.bytes[at + alphaAt], &before.bytes[at + alphaAt], alphaSize)) << x << "," << y;
        // The whole pixel is compared, but since the alpha has just been checked, a difference
        // here comes from the colour samples. Without this flag an untouched picture would pass.
        changed = changed || std::memcmp(&p.bytes[at], &before.bytes[at], bytes) != 0;
      }
    EXPECT_TRUE(changed) << layout;
    // The padding after each row is not touched either.
    EXPECT_EQ(p.bytes[std::size_t(p.bytesPerRow - 1)], 0xEE);
  }
}

// All three pictures hold the same colours and are corrected with one record computed from the
// 8-bit picture, so differences come from the kernel paths and not from separate analyses.
TEST(VelcronKernel, WideSamplesFollowTheEightBitPath) {
  Picture eight = makePicture(120, 90, 0), sixteen = makePicture(120, 90, 3), floats = makePicture(120, 90, 5);
  auto rec = enhancement(eight, 0);
  rec->mSaturationAmount = 1.4;
  rec->mTintFactor = 0.3;
  rec->mTintAngle = 200;
  computeVelcronCorrection(rec.get());
  applyVelcronCorrection(rec.get(), eight.bytes.data(), eight.bytesPerRow, 120, 90, 0);
  applyVelcronCorrection(rec.get(), sixteen.bytes.data(), sixteen.bytesPerRow, 120, 90, 3);
  applyVelcronCorrection(rec.get(), floats.bytes.data(), floats.bytesPerRow, 120, 90, 5);
  // The wide paths interpolate and truncate nowhere, the 8-bit path truncates at several
  // steps: they agree to a few levels, and on average to about one.
  int worst16 = 0, worstFloat = 0;
  double sum16 = 0, sumFloat = 0;
  for (std::int64_t y = 0; y < 90; ++y)
    for (std::int64_t x = 0; x < 120; ++x)
      for (int k = 0; k < 3; ++k) {
        // The extra 1 skips the first byte of layout 0, so k means red, green and blue in all
        // three pictures.
        const int v8 = eight.bytes[std::size_t(y * eight.bytesPerRow + x * 4 + 1 + k)];
        float vf;
        std::memcpy(&vf, floats.bytes.data() + y * floats.bytesPerRow + x * 12 + 4 * k, 4);
        // 16-bit output is the level times 256, so the division gives the 8-bit level. Float
        // output covers 0..1 and is scaled by 255 instead.
        const int d16 = std::abs(sample16(sixteen, x, y, k) / 256 - v8);
        const int dFloat = std::abs(int(vf * 255.0f) - v8);
        worst16 = std::max(worst16, d16);
        worstFloat = std::max(worstFloat, dFloat);
        sum16 += d16;
        sumFloat += dFloat;
      }
  EXPECT_LE(worst16, 8);
  EXPECT_LE(worstFloat, 8);
  // 120 x 90 x 3 = 32,400 samples are averaged. The limit of 8 tolerates single outliers, while
  // the mean catches a small shift spread over the whole picture.
  EXPECT_LT(sum16 / (120 * 90 * 3), 1.5);
  EXPECT_LT(sumFloat / (120 * 90 * 3), 1.5);
}

// 1024 x 700 = 716,800 pixels is about 2.7 times the work forRowBands wants per band, which allows
// two bands when there are enough cores. A lone row of 1024 is far below one unit and runs as a
// single band, so the two results compare split and unsplit work.
TEST(VelcronKernel, LargeImagesInBandsEqualRowByRow) {
  Picture banded = makePicture(1024, 700, 0);
  // The copy must be taken before the first correction, since applyVelcronCorrection overwrites
  // its input.
  Picture rows = banded;
  auto rec = enhancement(banded, 0);
  applyVelcronCorrection(rec.get(), banded.bytes.data(), banded.bytesPerRow, banded.width, banded.height, 0);
  for (std::int64_t y = 0; y < rows.height; ++y)
    applyVelcronCorrection(rec.get(), rows.bytes.data() + y * rows.bytesPerRow, rows.bytesPerRow, rows.width, 1, 0);
  EXPECT_EQ(banded.bytes, rows.bytes);
}

// 32,767 is the largest signed 16-bit value; a column counter or width of that type would stop or
// wrap before the end of this row.
TEST(VelcronKernel, ImagesWiderThan32767PixelsAreCorrectedWhole) {
  Picture p = makePicture(33000, 1, 1);
  const Picture before = p;
  auto rec = enhancement(p, 1);
  applyVelcronCorrection(rec.get(), p.bytes.data(), p.bytesPerRow, p.width, 1, 1);
  // The last pixels change as much as the first.
  int changedAtEnd = 0;
  for (std::int64_t x = 32768; x < 33000; ++x)
    changedAtEnd += std::memcmp(&p.bytes[std::size_t(x * 3)], &before.bytes[std::size_t(x * 3)], 3) != 0;
  // 232 pixels lie past column 32,767. Fewer than all are required to change because some colours
  // may map to themselves.
  EXPECT_GT(changedAtEnd, 100);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST(VelcronKernel, AutomaticCorrectionRemovesACast) {
  // Greys from light to dark with a blue cast that grows toward the shadows.
  const std::int64_t width = 256, height = 16;
  std::vector<std::uint8_t> pixels(std::size_t(width * height * 3));
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[std::size_t((y * width + x) * 3)];
      const int v = 20 + int(x) * 215 / 255, cast = 6 + (255 - v) / 12;
      p[0] = std::uint8_t(v - cast);
      p[1] = std::uint8_t(v);
      p[2] = std::uint8_t(std::min(255, v + cast));
    }
  // The mean of blue minus red, positive for a blue cast. It captures the buffer by reference, so
  // the same lambda measures the pixels before and after the in-place correction.
  auto castOf = [&] {
    double sum = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3) sum += pixels[i + 2] - pixels[i];
    return sum / double(width * height);
  };
  const double before = castOf();
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), 0);  // defaults: full cast correction, no temperature shift
  accumulateVelcronStatistics(rec.get(), pixels.data(), width * 3, width, height, 1);
  computeVelcronCorrection(rec.get());
  applyVelcronCorrection(rec.get(), pixels.data(), width * 3, width, height, 1);
  // The absolute value makes an overcorrection toward yellow count as a remaining cast too.
  EXPECT_LT(std::abs(castOf()), before / 2) << "cast before " << before;
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST(VelcronKernel, ParametersOutsideTheirRangesStayInsideTheTables) {
  // The dialog never sets such values; a record filled by hand must still not index past
  // a table or convert an out-of-range double (the sanitizer build checks both).
  struct Case {
    std::int16_t amount, brightness, contrast, temperature, angle;
    double saturation, tint;
  };
  // The first two rows push the 16-bit fields to both ends of their type. The last uses NaN, which
  // compares false with everything and so slips through a clamp that merely tests for too small
  // and too large.
  const Case cases[] = {
      {32767, 32767, 32767, 32767, 32767, 1.0e9, 1.0e9},
      {-32768, -32768, -32768, -32768, -32768, -5.0, -1.0},
      {0, 0, 0, 0, 400, std::nan(""), std::nan("")},
  };
  for (const Case& c : cases) {
    for (const int layout : {1, 4, 5}) {
      // makePicture has no pixel writer for layout 4, so that case starts from a layout 1 picture
      // which the next line replaces.
      Picture p = makePicture(40, 12, layout == 1 ? 1 : layout == 5 ? 5 : 1);
      // A flat picture with the sample 0x9C9C throughout and 6 bytes per pixel. Its rows have no
      // padding, so the padding comparison below covers an empty range for this layout.
      if (layout == 4) p = Picture{40, 12, 40 * 6, std::vector<std::uint8_t>(40 * 12 * 6, 0x9C)};
      auto rec = enhancement(p, layout);
      rec->mCorrectionAmount = c.amount;
      rec->mBrightnessFactor = c.brightness;
      rec->mContrastStrength = c.contrast;
      rec->mColourtemp = c.temperature;
      rec->mTintAngle = c.angle;
      rec->mSaturationAmount = c.saturation;
      rec->mTintFactor = c.tint;
      // The analysis ran with ordinary parameters inside enhancement; the extreme values first
      // meet the table calculation here.
      computeVelcronCorrection(rec.get());
      const Picture before = p;
      applyVelcronCorrection(rec.get(), p.bytes.data(), p.bytesPerRow, p.width, p.height, layout);
      // Whatever the values, every sample is one the output tables can give, and nothing
      // past the pixels of a row changes.
      const std::int64_t pixelBytes = layout == 1 ? 3 : layout == 4 ? 6 : 12;
      const SCorrectorTables& t = rec->mCurves;
      const std::uint8_t* adjust[3] = {t.RedAdjustTable, t.GreenAdjustTable, t.BlueAdjustTable};
      // Tint mixes the output table value with a tint curve, so the result need not be an entry of
      // either table and the membership check has to be skipped. The factor is read from mCurves
      // because that is the value derived by computeVelcronCorrection.
      const bool tinted = rec->mCurves.TintFactor > 0;
      for (std::int64_t y = 0; y < p.height; ++y) {
        const std::uint8_t* row = p.bytes.data() + y * p.bytesPerRow;
        const std::uint8_t* was = before.bytes.data() + y * p.bytesPerRow;
        EXPECT_TRUE(std::equal(row + p.width * pixelBytes, row + p.bytesPerRow, was + p.width * pixelBytes))
            << "layout " << layout << " row " << y;
        for (std::int64_t x = 0; x < p.width; ++x)
          for (int k = 0; k < 3; ++k) {
            if (layout == 1) {
              const std::uint8_t v = row[x * 3 + k];
              if (!tinted) {
                // Searches the channel's own 256 entries; an index outside the table would be
                // likely to produce a value that is not among them.
                ASSERT_NE(std::find(adjust[k], adjust[k] + 256, v), adjust[k] + 256)
                    << "amount " << c.amount << " sample " << int(v) << " is in no output table";
              }
            } else if (layout == 4) {
              std::uint16_t v;
              std::memcpy(&v, row + x * 6 + 2 * k, 2);
              // 65,280 is 255 x 256, the largest value an 8-bit output entry can stand for.
              ASSERT_LE(v, 65280) << "amount " << c.amount;
            } else {
              float v;
              std::memcpy(&v, row + x * 12 + 4 * k, 4);
              // Written as a positive range test so that a NaN sample fails it as well.
              ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "amount " << c.amount << " sample " << v;
            }
          }
      }
    }
  }
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The row kernel written out in numpy from its description: input curves, the hue index
// and the integer hue rotation, the hue- and grey-dependent chroma change, saturation,
// output curves and tint; for 16-bit samples the same in floating point with every table
// read by linear interpolation.
constexpr const char* kVelcronKernelScript = R"(
import sys, numpy as np
a = sys.argv
pixels, tables, out = a[1], a[2], a[3]
width, height, bpr, layout = (int(v) for v in a[4:8])
sat, tint = float(a[8]), float(a[9])
raw = np.fromfile(tables, dtype=np.uint8)
t8 = raw[:13 * 256].reshape(13, 256).astype(np.int64)
(rconv, gconv, bconv, blackf, huef, huea, square, radj, gadj, badj, tr, tg, tb) = t8
div, div6 = np.frombuffer(raw[13 * 256:].tobytes(), dtype=np.uint16).reshape(2, 256).astype(np.int64)

def hue_index(R, G, B):
    mx, mn = np.maximum(np.maximum(R, G), B), np.minimum(np.minimum(R, G), B)
    rmin = (R <= G) & (R <= B)
    gmin = ~rmin & (G <= B)
    d = mx - mn
    h = np.where(rmin, 128 - (div6[d] * (G - B)) // 256,
                 np.where(gmin, 213 - (div6[d] * (B - R)) // 256, 43 - (div6[d] * (R - G)) // 256)) % 256
    return np.where(mx == mn, 0, h)

def rotate(R, G, B, adj):
    V = np.maximum(np.maximum(R, G), B)
    d = V - np.minimum(np.minimum(R, G), B)
    S = np.where(V == 0, 0, (d * 65536) // np.maximum(V, 1))
    H = np.where(R == V, div[d] * (G - B), np.where(G == V, div[d] * (B - R) + 131072, div[d] * (R - G) + 262144))
    H = np.where(S == 0, 0, H)
    H = H + adj * 512
    H = np.where(H < 0, H + 393216, np.where(H > 393215, H - 393216, H))
    sector, F = H >> 16, H & 65535
    p = ((65536 - S) * V) >> 16
    q = ((65536 - (S >> 8) * (F >> 8)) * V) >> 16
    u = ((65536 - (S >> 8) * ((65536 - F) >> 8)) * V) >> 16
    choice = [(V, u, p), (q, V, p), (p, V, u), (p, q, V), (u, p, V), (V, p, q)]
    out = [np.select([sector == s for s in range(6)], [c[k] for c in choice]) for k in range(3)]
    grey = (H == 0) & (S == 0)
    out = [np.where(grey, V, o) for o in out]
    return out[0], out[1], out[2], ((H >> 8) * 10922) >> 16

def saturate(K, c, m, y, trunc):
    cut = np.trunc if trunc else (lambda v: v)
    if sat < 1:
        K = np.minimum(255, cut(K + (0.5 * c + 0.28 * m + 0.22 * y) * (1 - sat) * 1.48))
    elif sat > 1:
        K = np.maximum(0, cut(K + (0.55 * c + 0.25 * m + 0.2 * y) * (1 - sat) * 1.1))
    return K, cut(c * sat), cut(m * sat), cut(y * sat)

def kernel8(R, G, B):
    R, G, B = rconv[R], gconv[G], bconv[B]
    h = hue_index(R, G, B)
    adj = huea[h] - 128
    rR, rG, rB, rh = rotate(R, G, B, adj)
    turn = adj != 0
    R, G, B, h = (np.where(turn, x, y) for x, y in ((rR, R), (rG, G), (rB, B), (rh, h)))
    f = huef[h] - 128
    C, M, Y = 255 - R, 255 - G, 255 - B
    K = np.minimum(np.minimum(C, M), Y)
    chroma = [C - K, M - K, Y - K]
    t = (blackf[K] * f) >> 8
    for i in range(3):
        v = square[np.clip(chroma[i], 0, 255)] * t
        live = chroma[i] > 0
        grow = live & ((v >> 6) > 0)
        chroma[i] = np.where(grow, chroma[i] + (v >> 6), chroma[i])
        K = np.where(grow, K - (v >> 7), np.where(live, K - (v >> 6), K))
    K = np.maximum(K, 0)
    c, m, y = chroma
    if sat != 1.0:
        K, c, m, y = (v.astype(np.int64) for v in saturate(K.astype(np.float64), c, m, y, True))
    outs = [table[np.minimum(v + K, 255)] for table, v in ((radj, c), (gadj, m), (badj, y))]
    if tint > 0:
        outs = [np.trunc(v * (1 - tint) + curve[v] * tint).astype(np.int64) for v, curve in zip(outs, (tr, tg, tb))]
    return outs

def look(T, p):
    i = np.clip(np.floor(p), 0, 255).astype(np.int64)
    q = p - i
    nxt = T[np.minimum(i + 1, 255)]
    return np.where((p == 0) | (i == 255), T[i], T[i] + q * (nxt - T[i]))

def kernel16(R, G, B):
    R, G, B = look(rconv, R / 256.0), look(gconv, G / 256.0), look(bconv, B / 256.0)
    near = lambda v: np.floor(v + 0.5).astype(np.int64)
    h = hue_index(near(R), near(G), near(B))
    assert (huea[h] == 128).all()  # the hue rotation is checked in its 8-bit form
    f = huef[h] - 128
    C, M, Y = 255 - R, 255 - G, 255 - B
    K = np.minimum(np.minimum(C, M), Y)
    chroma = [C - K, M - K, Y - K]
    t = f * look(blackf, K) / 256
    for i in range(3):
        v = look(square, chroma[i]) * t / 64
        live = chroma[i] > 0
        chroma[i] = np.where(live & (v > 0), chroma[i] + v, chroma[i])
        K = np.where(live, np.where(v > 0, K - v / 2, K - v), K)
    K = np.maximum(K, 0)
    c, m, y = chroma
    if sat != 1.0:
        K, c, m, y = saturate(K, c, m, y, False)
    outs = [look(table, np.minimum(v + K, 255.0)) for table, v in ((radj, c), (gadj, m), (badj, y))]
    if tint > 0:
        outs = [v * (1 - tint) + look(curve, v) * tint for v, curve in zip(outs, (tr, tg, tb))]
    return [np.floor(v * 256 + 0.5).astype(np.int64) for v in outs]

data = np.fromfile(pixels, dtype=np.uint8).reshape(height, bpr)
res = data.copy()
if layout in (0, 1):
    n = 4 if layout == 0 else 3
    body = res[:, :width * n].reshape(height, width, n)
    first = n - 3
    src = body[:, :, first:].astype(np.int64)
    outs = kernel8(src[:, :, 0], src[:, :, 1], src[:, :, 2])
    for k in range(3):
        body[:, :, first + k] = outs[k]
else:
    body = res[:, :width * 8].view(np.uint16).reshape(height, width, 4)
    src = body.astype(np.float64)
    outs = kernel16(src[:, :, 0], src[:, :, 1], src[:, :, 2])
    for k in range(3):
        body[:, :, k] = outs[k]
res.tofile(out)
)";

/// The tables the kernel reads, in the order the script expects them.
std::vector<std::uint8_t> kernelTables(const SCorrectorTables& t) {
  // The blob is 13 byte tables of 256 entries followed by two tables of 256 16-bit entries: 3,328
  // + 1,024 = 4,352 bytes. The script splits it at 13 x 256 and unpacks by position, so a change
  // of order here must be made there too.
  std::vector<std::uint8_t> out;
  for (const std::uint8_t* table :
       {t.RedConversionTable, t.GreenConversionTable, t.BlueConversionTable, t.BlackFactorTable, t.HueFactorTable,
        t.HueAdjustTable, t.SquareValueTable, t.RedAdjustTable, t.GreenAdjustTable, t.BlueAdjustTable, t.TintCurveR,
        t.TintCurveG, t.TintCurveB})
    out.insert(out.end(), table, table + 256);
  // The 16-bit entries are written in the machine's own byte order, which numpy's uint16 also uses
  // when the script runs on the same machine.
  for (const std::uint16_t* table : {t.DivTable, t.DivTable6}) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(table);
    out.insert(out.end(), bytes, bytes + 512);
  }
  return out;
}

// Seventeen significant digits let a double survive the trip through the command line, so the
// script computes with the same value as the kernel: 0.55 is passed as 0.55000000000000004.
std::string exactDecimal(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// For each case the picture and the final tables are written to files, the script produces its own
// result, and the kernel's result is compared with it byte by byte. Both sides read identical
// tables, so this tests how the tables are applied, not how they are computed.
TEST(VelcronKernel, EveryPixelFollowsTheKernelWrittenInNumpy) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  test::ScratchFolder folder;
  struct Case {
    const char* name;
    int layout;  // 0 xRGB, 1 RGB, 3 RGBA of 16-bit samples
    double saturation, tint;
    bool turnHues;  // hue adjustments all round the circle (8-bit only)
  };
  const Case cases[] = {
      {"enhancement, xRGB", 0, 1.0, 0.0, false},
      {"hues turned, less saturation, RGB", 1, 0.55, 0.0, true},
      {"hues turned, more saturation and a tint, xRGB", 0, 1.45, 0.35, true},
      {"16-bit, less saturation and a tint", 3, 0.7, 0.25, false},
      {"16-bit, more saturation", 3, 1.3, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p = makePicture(131, 37, c.layout);
    auto rec = enhancement(p, c.layout);
    rec->mSaturationAmount = c.saturation;
    rec->mTintFactor = c.tint;
    rec->mTintAngle = 200;
    // Must come before the hue tables are overwritten below; a later compute could replace them.
    computeVelcronCorrection(rec.get());
    SCorrectorTables& t = rec->mCurves;
    // Chroma changes of both signs, and (for 8 bits) rotations of both directions.
    for (int i = 0; i < 256; ++i) t.HueFactorTable[i] = std::uint8_t(128 + (i * 37 % 121) - 60);
    // Entries span 48 to 208, at most 80 units or 37.5 degrees either way. The 16-bit cases keep
    // the neutral 128 because the script's wide path asserts it.
    for (int i = 0; i < 256; ++i) t.HueAdjustTable[i] = c.turnHues ? std::uint8_t(128 + (i * 53 % 161) - 80) : 128;
    // The script receives TintFactor from the tables, so this confirms that the requested tint, or
    // its absence, came through the compute step.
    ASSERT_EQ(c.tint > 0, t.TintFactor > 0);
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), p.bytes));
    ASSERT_TRUE(test::writeFileBytes(folder.file("tables.raw"), kernelTables(t)));
    ASSERT_TRUE(test::runPython(folder.path(), kVelcronKernelScript,
                                folder.file("in.raw") + " " + folder.file("tables.raw") + " " + folder.file("out.raw") +
                                    " " + std::to_string(p.width) + " " + std::to_string(p.height) + " " +
                                    std::to_string(p.bytesPerRow) + " " + std::to_string(c.layout) + " " +
                                    exactDecimal(rec->mSaturationAmount) + " " + exactDecimal(t.TintFactor)))
        << [&] {
             // On failure the script's output is added to the message; the lambda runs only then.
             const std::vector<std::uint8_t> log = test::readFileBytes(folder.file("python.log"));
             return std::string(log.begin(), log.end());
           }();
    const std::vector<std::uint8_t> expected = test::readFileBytes(folder.file("out.raw"));
    // The loop below indexes both buffers with the same i, so their sizes must agree first.
    ASSERT_EQ(expected.size(), p.bytes.size());
    const Picture source = p;
    applyVelcronCorrection(rec.get(), p.bytes.data(), p.bytesPerRow, p.width, p.height, c.layout);
    // Colour samples within one level (256 for 16-bit samples); alpha, the first byte of
    // xRGB and the row padding exactly.
    const int pixelBytes = c.layout == 0 ? 4 : c.layout == 1 ? 3 : 8;
    const int first = c.layout == 0 ? 1 : 0, sampleBytes = c.layout == 3 ? 2 : 1;
    int worst = 0, outside = 0;
    std::int64_t moved = 0;
    for (std::int64_t y = 0; y < p.height; ++y)
      for (std::int64_t at = 0; at < p.bytesPerRow; ++at) {
        const std::size_t i = std::size_t(y * p.bytesPerRow + at);
        const std::int64_t inPixel = at % pixelBytes;
        // In layout 0 the colour bytes are 1 to 3 of 4; in layout 3 they are 0 to 5 of 8, leaving
        // 6 and 7 as alpha. Bytes past width x pixelBytes are padding.
        const bool colour = at < p.width * pixelBytes && inPixel >= first && inPixel < first + 3 * sampleBytes;
        if (!colour) {
          outside += p.bytes[i] != expected[i];
          continue;
        }
        // A 16-bit sample is handled once, at its first byte; its second byte is skipped here.
        if ((inPixel - first) % sampleBytes != 0) continue;
        int got = p.bytes[i], want = expected[i];
        int was = source.bytes[i];
        // Joins the two bytes with the lower one first, which matches little-endian storage.
        if (sampleBytes == 2) got |= p.bytes[i + 1] << 8, want |= expected[i + 1] << 8, was |= source.bytes[i + 1] << 8;
        // Counts a sample only if it moved by more than the tolerance used for the comparison, so
        // rounding alone does not count.
        moved += std::abs(got - was) > (sampleBytes == 2 ? 256 : 1);
        worst = std::max(worst, std::abs(got - want));
      }
    EXPECT_EQ(outside, 0);
    EXPECT_LE(worst, sampleBytes == 2 ? 256 : 1);
    // The tables do change the picture: most samples move.
    EXPECT_GT(moved, p.width * p.height * 3 / 2);
  }
}

}  // namespace
}  // namespace od
