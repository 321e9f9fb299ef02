/*
 * Checks the statistics pass by counting: a visited pixel adds one to the histogram, so its sum
 * tells how many pixels were visited, while the total count tells how many the images had. The
 * cases compare these counts with worked numbers, or fill two records by different routes and
 * expect equal statistics. A record has to be initialised before pixels are added, because the
 * analysis looks up its ink and hue tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "Effects/Velcron/Velcron.h"
#include "Effects/Velcron/VelcronTestImages.h"

namespace od {
namespace {

using velcron_test::makePicture;
using velcron_test::Picture;

// Keeps the record on the heap, as its two arrays of hue-curve variants alone take 64 KB.
std::unique_ptr<VelcronParms> analysedParms(const Picture& p, int layout) {
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), 1);
  clearVelcronStatistics(rec.get());
  accumulateVelcronStatistics(rec.get(), p.bytes.data(), p.bytesPerRow, p.width, p.height, layout);
  return rec;
}

// The arrays hold 64-bit integers without padding, so comparing bytes is exact.
void expectSameStatistics(const VelcronParms& a, const VelcronParms& b) {
  EXPECT_EQ(0, std::memcmp(a.mHistogram, b.mHistogram, sizeof a.mHistogram));
  EXPECT_EQ(0, std::memcmp(a.mColor, b.mColor, sizeof a.mColor));
  EXPECT_EQ(0, std::memcmp(a.mCount, b.mCount, sizeof a.mCount));
  EXPECT_EQ(a.mTotalCount, b.mTotalCount);
}

std::int64_t histogramSum(const VelcronParms& rec) {
  return std::accumulate(std::begin(rec.mHistogram), std::end(rec.mHistogram), std::int64_t(0));
}

TEST(VelcronAnalysis, HueIndexOfTheMainColours) {
  auto rec = std::make_unique<VelcronParms>();
  initVelcronEngine(rec.get(), 0);
  struct Case {
    int r, g, b, hue;
  };
  // The expected values are exact and so pin the rounding too: green is 87, and red is 255, the
  // top end of the scale, while greys and black give 0.
  const Case cases[] = {{255, 0, 0, 255}, {255, 255, 0, 43},  {0, 255, 0, 87}, {0, 255, 255, 128},
                        {0, 0, 255, 170}, {255, 0, 255, 213}, {90, 90, 90, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(velcronHueIndex(c.r, c.g, c.b, rec->mCurves.DivTable6), c.hue) << c.r << "," << c.g << "," << c.b;
}

TEST(VelcronAnalysis, NearNeutralPixelsGoToTheirToneBand) {
  struct Case {
    std::uint8_t r, g, b;
    int band;  // -1: counted in the histogram only
  };
  // The band follows the smallest ink, which is 255 minus the largest channel. Grey 190 has ink
  // 65, the last of band 0, and 189 has 66; greys 65 and 64 have 190 and 191, either side of the
  // next border. Inks 10 and 245 are the outermost ones counted.
  const Case cases[] = {
      {255, 255, 255, -1}, {0, 0, 0, -1},     // white and black: never near-neutral
      {245, 245, 245, 0},  {190, 190, 190, 0}, {189, 189, 189, 1}, {65, 65, 65, 1},
      {64, 64, 64, 2},     {10, 10, 10, 2},    {9, 9, 9, -1},       {230, 220, 215, 0},
      {200, 60, 60, -1},   {40, 200, 40, -1},  // saturated: inks too far apart
  };
  for (const Case& c : cases) {
    Picture p{1, 1, 3, {c.r, c.g, c.b}};
    auto rec = analysedParms(p, 1);
    EXPECT_EQ(histogramSum(*rec), 1);
    for (int band = 0; band < 3; ++band)
      EXPECT_EQ(rec->mCount[band], band == c.band ? 1 : 0) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    if (c.r == c.g && c.g == c.b && c.band >= 0) {
      // A grey's weighted ink uses the red weight of hue index 0.
      const int ink = 255 - c.r;
      EXPECT_EQ(rec->mColor[c.band][0], (ink * rec->mCurves.ColorWeightTable[0]) >> 8);
    }
  }
}

TEST(VelcronAnalysis, WideImagesAreSampledEveryFourthPixelOfEveryFourthRow) {
  // Width 300 is the last with step 1, so all 2,700 pixels are visited. At 301 the step is 4:
  // columns 0 to 300 give 76 and rows 0, 4 and 8 give 3, together 228.
  for (const auto& [width, visited] : {std::pair{300, 300 * 9}, std::pair{301, 76 * 3}}) {
    const Picture p = makePicture(width, 9, 1);
    auto rec = analysedParms(p, 1);
    EXPECT_EQ(histogramSum(*rec), visited) << width;
    EXPECT_EQ(rec->mTotalCount, width * 9) << "the full count, sampled or not";
  }
  // No pixels visited, but the product still counts.
  auto rec = analysedParms(makePicture(4, 4, 1), 1);
  // Width 0 adds 0 x 5 to the total, and the function returns before it reads the null pointer, so
  // both numbers stay at the 16 of the 4 x 4 picture.
  accumulateVelcronStatistics(rec.get(), nullptr, 0, 0, 5, 1);
  EXPECT_EQ(histogramSum(*rec), 16);
  EXPECT_EQ(rec->mTotalCount, 16);
}

TEST(VelcronAnalysis, SixteenBitAndFloatCopiesGiveTheSameStatistics) {
  const auto eight = analysedParms(makePicture(64, 40, 0), 0);
  // The 16-bit samples are cut to their high byte; width 64 keeps the step at 1, so every pixel
  // takes part.
  expectSameStatistics(*eight, *analysedParms(makePicture(64, 40, 3), 3));
  expectSameStatistics(*eight, *analysedParms(makePicture(64, 40, 1), 1));
  // value / 255 as a float reads back as value (times 255, truncated) for every 8-bit value.
  expectSameStatistics(*eight, *analysedParms(makePicture(64, 40, 5), 5));
}

TEST(VelcronAnalysis, BlocksAddUpToOnePass) {
  for (const std::int64_t width : {301, 120}) {
    const Picture p = makePicture(width, 37, 0);
    const auto whole = analysedParms(p, 0);
    auto halves = std::make_unique<VelcronParms>();
    initVelcronEngine(halves.get(), 1);
    // Split at a multiple of 4 rows (any row would do for narrow images).
    const std::int64_t split = width > 300 ? 20 : 13;
    // Sampling restarts at the first row of each call. At width 301 a split at row 20 keeps the
    // visited rows at 0, 4 and so on to 36, as in one pass.
    accumulateVelcronStatistics(halves.get(), p.bytes.data(), p.bytesPerRow, width, split, 0);
    accumulateVelcronStatistics(halves.get(), p.bytes.data() + split * p.bytesPerRow, p.bytesPerRow, width,
                                37 - split, 0);
    expectSameStatistics(*whole, *halves);
  }
  // A large picture is analysedParms in bands on several cores: the same as blocks of 4 rows.
  const Picture big = makePicture(4000, 1203, 1);
  const auto banded = analysedParms(big, 1);
  auto blocks = std::make_unique<VelcronParms>();
  initVelcronEngine(blocks.get(), 1);
  // Each block visits only its first row; the last block has 3 rows, as 1203 = 4 x 300 + 3.
  for (std::int64_t y = 0; y < big.height; y += 4)
    accumulateVelcronStatistics(blocks.get(), big.bytes.data() + y * big.bytesPerRow, big.bytesPerRow, big.width,
                                std::min<std::int64_t>(4, big.height - y), 1);
  expectSameStatistics(*banded, *blocks);
}

TEST(VelcronAnalysis, ImagesWiderThan32767PixelsAreAnalysedWhole) {
  const Picture p = makePicture(40000, 2, 1);
  const auto rec = analysedParms(p, 1);
  EXPECT_EQ(rec->mTotalCount, 80000);
  // One in four of the 40,000 columns, in row 0 alone, because the step of 4 passes over row 1.
  EXPECT_EQ(histogramSum(*rec), 10000);
}

TEST(VelcronAnalysis, ClearingTouchesOnlyTheStatistics) {
  const auto rec = analysedParms(makePicture(50, 50, 1), 1);
  // Fills the tables and curve points first, so that the comparisons below would notice if
  // clearing touched them.
  computeVelcronCorrection(rec.get());
  auto copy = std::make_unique<VelcronParms>(*rec);
  clearVelcronStatistics(copy.get());
  EXPECT_EQ(histogramSum(*copy), 0);
  EXPECT_EQ(copy->mTotalCount, 0);
  EXPECT_EQ(copy->mCount[1], 0);
  EXPECT_EQ(0, std::memcmp(&copy->mCurves, &rec->mCurves, sizeof rec->mCurves));
  EXPECT_EQ(copy->mCorrectionAmount, rec->mCorrectionAmount);
  EXPECT_EQ(0, std::memcmp(copy->mCurvePoints, rec->mCurvePoints, sizeof rec->mCurvePoints));
}

}  // namespace
}  // namespace od
