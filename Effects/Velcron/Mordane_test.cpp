/*
 * Checks the black-and-white conversion stage by stage: the analysis, the channel mix, the tint
 * tables, the widening of a narrow range, the row bands and settings outside their ranges. Most
 * tests analyse a generated picture into a record, overwrite some settings, rebuild the tables
 * that depend on them and then convert a copy. Expected values come from small formulas, from the
 * same work done one row at a time, or from a numpy script.
 */
#include "Effects/Velcron/Mordane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Effects/Velcron/VelcronTables.h"
#include "Effects/Velcron/VelcronTestImages.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using velcron_test::makePicture;
using velcron_test::Picture;

MordaneRec analysed(const Picture& p) {
  MordaneRec rec;
  initMordaneFromImage(&rec, p.bytes.data(), p.bytesPerRow, p.width, p.height);
  return rec;
}

// Restates the index from the ink tables, because the function that computes it is local to the
// implementation and cannot be called here.
int luminance(int r, int g, int b) {
  using namespace velcron_tables;
  return 255 - (CyanConversion[255 - r] + MagentaConversion[255 - g] + YellowConversion[255 - b]);
}

TEST(Mordane, InitialisationSetsTheValuesAndAnalyses) {
  const Picture p = makePicture(64, 48, 0);
  const MordaneRec rec = analysed(p);
  EXPECT_EQ(rec.contrast, 80);
  EXPECT_EQ(rec.brightness, 0);
  EXPECT_EQ(rec.factor, 0.0);
  EXPECT_EQ(rec.redTable[77], 77);
  std::int64_t counted = 0;
  for (std::uint32_t bin : rec.histogram) counted += bin;
  std::int64_t extremes = 0;  // pixels in the cleared end bins
  for (std::int64_t y = 0; y < p.height; ++y)
    for (std::int64_t x = 0; x < p.width; ++x) {
      const std::uint8_t* px = &p.bytes[std::size_t(y * p.bytesPerRow + x * 4)];
      const int l = luminance(px[1], px[2], px[3]);
      // These limits match the cleared bins 0 to 3 and 252 to 255, so the pixels missing from the
      // histogram are exactly the ones counted here, and both counts together give 64 * 48 = 3072.
      extremes += l < 4 || l > 251;
    }
  EXPECT_EQ(counted + extremes, 64 * 48);
  EXPECT_EQ(rec.histogram[0], 0u);
  EXPECT_EQ(rec.histogram[255], 0u);
}

TEST(Mordane, MixerAngleChoosesTheChannels) {
  // With an identity tone curve and no tint, the output grey is the mix itself.
  struct Case {
    double factor;
    int alpha;
    int (*grey)(int r, int g, int b);
  };
  // At factor 1 the luminance weight is 0 and a single channel gets 255, so red 200 at angle 0
  // gives 51000 >> 8 = 199. At angle 60 red and green each get 127.5, cut to 127. At factor 0 the
  // channel weights vanish, which is why angles 0 and 200 share one formula.
  const Case cases[] = {
      {1.0, 0, [](int r, int, int) { return (255 * r) >> 8; }},
      {1.0, 120, [](int, int g, int) { return (255 * g) >> 8; }},
      {1.0, 240, [](int, int, int b) { return (255 * b) >> 8; }},
      {1.0, 60, [](int r, int g, int) { return (127 * (r + g)) >> 8; }},
      {0.0, 0, [](int r, int g, int b) { return (255 * luminance(r, g, b)) >> 8; }},
      {0.0, 200, [](int r, int g, int b) { return (255 * luminance(r, g, b)) >> 8; }},
  };
  const Picture source = makePicture(40, 30, 0);
  for (const Case& c : cases) {
    MordaneRec rec = analysed(source);
    rec.factor = c.factor;
    rec.alpha = c.alpha;
    // Replaces the curve that the analysis built. The tint factor is still 0 from the
    // initialisation, so the next call yields identity tables and the mix reaches the output
    // unaltered.
    for (int i = 0; i < 256; ++i) rec.toneCurve[i] = std::uint8_t(i);
    computeMordaneTintTables(&rec);
    Picture p = source;
    applyMordaneToRows(&rec, p.bytes.data(), p.bytesPerRow, p.width, p.height);
    // Compares the first row only, 40 pixels, so the offset needs no row stride.
    for (std::size_t at = 0; at + 4 <= std::size_t(p.width * 4); at += 4) {
      const std::uint8_t* in = &source.bytes[at];
      const std::uint8_t* out = &p.bytes[at];
      const int want = c.grey(in[1], in[2], in[3]);
      ASSERT_EQ(out[1], want) << "factor " << c.factor << " alpha " << c.alpha << " pixel " << at / 4;
      ASSERT_EQ(out[2], want);
      ASSERT_EQ(out[3], want);
      ASSERT_EQ(out[0], in[0]) << "the first byte is not touched";
    }
  }
}

TEST(Mordane, TintColoursTheGrey) {
  const Picture source = makePicture(40, 30, 0);
  MordaneRec rec = analysed(source);
  rec.factor = 0.5;
  rec.alpha = 30;
  computeMordaneToneCurve(&rec);
  computeMordaneTintTables(&rec);
  Picture grey = source;
  applyMordaneToRows(&rec, grey.bytes.data(), grey.bytesPerRow, grey.width, grey.height);
  for (std::size_t at = 0; at < grey.bytes.size(); at += 4) {
    // Skips the bytes between the last pixel of a row and the start of the next row; they are not
    // pixels and need not be grey.
    if (at % std::size_t(grey.bytesPerRow) >= std::size_t(grey.width * 4)) continue;
    ASSERT_EQ(grey.bytes[at + 1], grey.bytes[at + 2]);
    ASSERT_EQ(grey.bytes[at + 2], grey.bytes[at + 3]);
  }
  rec.tintFactor = 1.0;
  rec.tintAlpha = 90;
  computeMordaneTintTables(&rec);
  EXPECT_NEAR(rec.redTable[128], 167, 1);  // the warm set itself, up to rounding
  EXPECT_NEAR(rec.blueTable[128], 81, 1);
  // The angle stays at 90 and the tables are still tinted, so this shows that a factor of 0
  // rebuilds the identity tables and does not just leave the old ones in place.
  rec.tintFactor = 0.0;
  computeMordaneTintTables(&rec);
  EXPECT_EQ(rec.blueTable[128], 128);
}

TEST(Mordane, NarrowRangeIsWidenedTo150Levels) {
  // Luminance between about 100 and 140: the window is widened to 45..195 around 120
  // before the default contrast maps it onto about 25..224 (the spline passes near its
  // doubled points, not through them).
  Picture p{256, 8, 256 * 4, std::vector<std::uint8_t>(256 * 8 * 4)};
  // The grey levels repeat every 41 pixels: pixel 40 has level 140 and pixel 41 starts again at
  // 100, so each level from 100 to 140 occurs about equally often.
  for (std::size_t i = 0; i < p.bytes.size(); i += 4) {
    const std::uint8_t v = std::uint8_t(100 + (i / 4) % 41);
    p.bytes[i + 1] = p.bytes[i + 2] = p.bytes[i + 3] = v;
  }
  const MordaneRec rec = analysed(p);
  EXPECT_NEAR(rec.toneCurve[45], 25, 6);
  EXPECT_NEAR(rec.toneCurve[195], 224, 6);
  // Without the widening the curve would already be near 46 at level 100.
  EXPECT_GT(rec.toneCurve[100], 80);
}

TEST(Mordane, LargeImagesInBandsEqualRowByRow) {
  Picture banded = makePicture(1024, 700, 0);
  Picture rows = banded;
  MordaneRec rec = analysed(banded);
  MordaneRec byRows;
  // Analyses one row only to give the record defined contents; its histogram is replaced in the
  // loop below.
  initMordaneFromImage(&byRows, rows.bytes.data(), rows.bytesPerRow, rows.width, 1);
  std::vector<std::uint32_t> histogram(256, 0);
  for (std::int64_t y = 0; y < rows.height; ++y) {
    // Each call starts a fresh histogram, so the rows have to be added up outside the record.
    // Clearing the end bins row by row gives the same totals as clearing them once for the whole
    // image.
    accumulateMordaneHistogram(&byRows, rows.bytes.data() + y * rows.bytesPerRow, rows.bytesPerRow, rows.width, 1);
    for (int k = 0; k < 256; ++k) histogram[std::size_t(k)] += byRows.histogram[k];
  }
  EXPECT_EQ(histogram, std::vector<std::uint32_t>(rec.histogram, rec.histogram + 256));

  rec.factor = 0.7;
  rec.alpha = 200;
  rec.tintFactor = 0.5;
  rec.tintAlpha = 300;
  computeMordaneToneCurve(&rec);
  computeMordaneTintTables(&rec);
  applyMordaneToRows(&rec, banded.bytes.data(), banded.bytesPerRow, banded.width, banded.height);
  // A call with a single row leaves nothing to divide into bands. Both pictures use the same
  // record, so a difference in the bytes can only come from how the rows were split.
  for (std::int64_t y = 0; y < rows.height; ++y)
    applyMordaneToRows(&rec, rows.bytes.data() + y * rows.bytesPerRow, rows.bytesPerRow, rows.width, 1);
  EXPECT_EQ(banded.bytes, rows.bytes);
}

TEST(Mordane, ValuesOutsideTheirRangesFollowTheMixWithTheGreyKeptInTheCurve) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  test::ScratchFolder folder;
  // The conversion in numpy: the channel weights of the mixer angle, the luminance index
  // from the ink tables, the grey value limited to the curve's 0..255, then the tone curve
  // and the tint tables.
  const char* script = R"(
import sys, numpy as np
a = sys.argv
pixels, tables, out = a[1], a[2], a[3]
width, height, bpr, alpha = (int(v) for v in a[4:8])
f = float(a[8])
t = np.fromfile(tables, dtype=np.uint8).reshape(7, 256).astype(np.int64)
cyan, magenta, yellow, curve, red, green, blue = t
raw = np.fromfile(pixels, dtype=np.uint8).reshape(height, bpr)
px = raw[:, :width * 4].reshape(height, width, 4).astype(np.int64)
R, G, B = px[:, :, 1], px[:, :, 2], px[:, :, 3]
if alpha <= 119:
    share = ((120.0 - alpha) / 120, alpha / 120.0, 0.0)
elif alpha <= 239:
    share = (0.0, (240.0 - alpha) / 120, (alpha - 120.0) / 120)
else:
    share = ((alpha - 240.0) / 120, 0.0, (360.0 - alpha) / 120)
wr, wg, wb = (int(s * f * 255) for s in share)
wl = int((1 - f) * 255)
L = 255 - (cyan[255 - R] + magenta[255 - G] + yellow[255 - B])
g = np.clip((wr * R + wg * G + wb * B + wl * L) >> 8, 0, 255)
tone = curve[g]
res = raw.copy()
body = res[:, :width * 4].reshape(height, width, 4)
body[:, :, 1] = red[tone]
body[:, :, 2] = green[tone]
body[:, :, 3] = blue[tone]
res.tofile(out)
)";
  struct Case {
    double factor;
    int alpha;
    double tintFactor;
  };
  // The factors stay within -4 to 4 and the weights below a million, the largest being about
  // 212,000 at angle 100000, so the limits in applyMordaneToRows do not act and the script needs
  // no counterpart for them. The limit on the grey does act: angle 720 at factor 0.5 gives red a
  // weight of 510, so pure red reaches at least 130050 >> 8 = 508 and is held at 255.
  const Case cases[] = {{3.5, 359, 0.0}, {-2.0, -500, 0.6}, {1.0, 100000, 0.3}, {0.5, 720, 0.0}};
  const Picture source = makePicture(32, 8, 0);
  for (const Case& c : cases) {
    MordaneRec rec = analysed(source);
    rec.factor = c.factor;
    rec.alpha = c.alpha;
    rec.tintFactor = c.tintFactor;
    rec.tintAlpha = 200;
    computeMordaneToneCurve(&rec);
    computeMordaneTintTables(&rec);
    std::vector<std::uint8_t> tables;
    // The order has to match the script, which splits the file into seven tables of 256 bytes by
    // position. The casts give all entries the same pointer type, without which the list's type
    // could not be deduced.
    for (const std::uint8_t* table : {velcron_tables::CyanConversion, velcron_tables::MagentaConversion,
                                      velcron_tables::YellowConversion, static_cast<const std::uint8_t*>(rec.toneCurve),
                                      static_cast<const std::uint8_t*>(rec.redTable),
                                      static_cast<const std::uint8_t*>(rec.greenTable),
                                      static_cast<const std::uint8_t*>(rec.blueTable)})
      tables.insert(tables.end(), table, table + 256);
    ASSERT_TRUE(test::writeFileBytes(folder.file("in.raw"), source.bytes));
    ASSERT_TRUE(test::writeFileBytes(folder.file("tables.raw"), tables));
    // The arguments follow the order in which the script reads them. std::to_string writes six
    // decimals, which is exact for the factors used here.
    ASSERT_TRUE(test::runPython(folder.path(), script,
                                folder.file("in.raw") + " " + folder.file("tables.raw") + " " + folder.file("out.raw") +
                                    " " + std::to_string(source.width) + " " + std::to_string(source.height) + " " +
                                    std::to_string(source.bytesPerRow) + " " + std::to_string(c.alpha) + " " +
                                    std::to_string(c.factor)));
    Picture p = source;
    applyMordaneToRows(&rec, p.bytes.data(), p.bytesPerRow, p.width, p.height);
    // The script starts from a copy of the raw input, so this also proves that the first byte of
    // each pixel and any bytes after the row's last pixel stay unchanged.
    EXPECT_EQ(p.bytes, test::readFileBytes(folder.file("out.raw"))) << "factor " << c.factor << " alpha " << c.alpha;
  }
}

}  // namespace
}  // namespace od
