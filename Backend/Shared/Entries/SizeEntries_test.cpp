/*
 * Checks the size entries in two ways. The placement arithmetic is tested alone with tables of
 * sizes and rectangles, while the commands run on tiny documents whose pixels, size, resolution,
 * layer position and undo state are read afterwards. The screen size comes from replaceable host
 * services, so both a missing and a present screen can be played through.
 */
#include "Backend/Shared/Entries/SizeEntries.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Entries/EntriesTestSupport.h"

namespace od {
namespace {

using namespace testsupport;

TEST(FrameRect, FitAndFillPlaceThePictureAsTheFrameNeeds) {
  struct Case {
    SInt64 w, h, fw, fh;
    bool fit;
    PixelRect expected;
  };
  // The last two cases cover both ways of filling. For 1000 x 3000 the width decides: 1920 * 3 =
  // 5760 rows, and (1080 - 5760) / 2 = -2340. For 3000 x 1000 the height does, with 1920 - 3240 =
  // -1320 shared between the sides.
  const Case cases[] = {
      {4000, 3000, 1920, 1080, false, {0, -180, 1920, 1440}},  // the top and bottom 180 rows cut off
      {4000, 3000, 1920, 1080, true, {240, 0, 1440, 1080}},    // 240 background columns a side
      {800, 600, 1920, 1080, true, {560, 240, 800, 600}},      // never enlarged
      {1000, 3000, 1920, 1080, false, {0, -2340, 1920, 5760}},
      {3000, 1000, 1920, 1080, false, {-660, 0, 3240, 1080}},
  };
  for (const Case& c : cases) EXPECT_EQ(computeFrameRect(c.w, c.h, c.fw, c.fh, c.fit), c.expected) << c.w << "x" << c.h;
}

TEST(ScreenFit, ShrinksLargePicturesAndEnlargesSmallOnes) {
  // Shrinking by 4 gives 1000 x 500, which leaves (800 - 500) / 2 = 150 rows above.
  EXPECT_EQ(computeScreenFit(4000, 2000, 1000, 800), (PixelRect{0, 150, 1000, 500}));
  EXPECT_EQ(computeScreenFit(400, 300, 1000, 800), (PixelRect{0, 25, 1000, 750}));
  EXPECT_EQ(computeScreenFit(1000, 800, 1000, 800), (PixelRect{0, 0, 1000, 800}));
}

class SizeEntries : public CoreFixture {};

TEST_F(SizeEntries, FlatFitLeavesBackgroundColumnsOnBothSides) {
  Doc d = newDocument(solidContext(400, 300, 255, 0, 0));
  // Green background against a red picture makes each probe below unambiguous.
  d.rec()->HFarbe = RGBColor{0, 65535, 0};
  scaleFlatImageToFrame(context, d.get(), 192, 108, true);
  CGContextRef image = getCurrentImageContext(d.get());
  ASSERT_EQ(d.rec()->Breite, 192);
  ASSERT_EQ(CGBitmapContextGetWidth(image), 192u);
  // 400 x 300 fits as 144 x 108: 24 columns of background each side.
  EXPECT_EQ(rgbAt(image, 0, 50), (std::array<std::uint8_t, 3>{0, 255, 0}));
  // Columns 23 and 24, and 167 and 168, sit on either side of the two borders, as 24 + 144 = 168.
  // An offset wrong by one column would fail.
  EXPECT_EQ(rgbAt(image, 23, 50), (std::array<std::uint8_t, 3>{0, 255, 0}));
  EXPECT_EQ(rgbAt(image, 24, 50), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(image, 167, 50), (std::array<std::uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(rgbAt(image, 168, 50), (std::array<std::uint8_t, 3>{0, 255, 0}));
}

TEST_F(SizeEntries, FlatFillCutsTheOverhangEvenly) {
  // Rows 0-29 blue, 30-269 red, 270-299 blue: filling 200 x 108 scales by 0.5 and cuts
  // 21 rows off top and bottom, so the blue bands shrink from 15 rows to none.
  Doc d = newDocument(rgbContext(400, 300, [](std::size_t, std::size_t y) {
    return y < 30 || y >= 270 ? std::array<std::uint8_t, 3>{0, 0, 255} : std::array<std::uint8_t, 3>{255, 0, 0};
  }));
  scaleFlatImageToFrame(context, d.get(), 200, 108, false);
  CGContextRef image = getCurrentImageContext(d.get());
  ASSERT_EQ(CGBitmapContextGetHeight(image), 108u);
  // Red in the first and last rows shows that both ends were cut; a picture aligned to one end
  // would show blue at that end.
  EXPECT_EQ(rgbAt(image, 100, 0)[0], 255);
  EXPECT_EQ(rgbAt(image, 100, 107)[0], 255);
}

TEST_F(SizeEntries, ScaleImageToSizeWithoutScalingChangesOnlyTheResolution) {
  // With 0 the call below must ignore its target of 80 x 60 and store only the two resolutions.
  setParamScalePicture(params, 0);
  Doc d = newDocument(filledContext(40, 30, 32, false, 5));
  const std::uint64_t before = documentHash(d.get());
  scaleImageToSize(context, d.get(), 40, 30, 80, 60, 150, 160);
  // The hash stays equal although the resolution changes, so the resolution has to be checked
  // separately.
  EXPECT_EQ(documentHash(d.get()), before);
  EXPECT_EQ(d.rec()->Xdpi, 150);
  EXPECT_EQ(d.rec()->Ydpi, 160);
  EXPECT_TRUE(d.bridge->undo.canUndo());
}

TEST_F(SizeEntries, ScaleToScreenWithoutAScreenLeavesThePicture) {
  // Headless, the host answers a 0 x 0 screen: the picture must not be scaled to nothing.
  Doc d = newDocument(filledContext(40, 30, 32, false, 5));
  const std::uint64_t before = documentHash(d.get());
  scaleToScreen(context, d.get());
  EXPECT_EQ(documentHash(d.get()), before);
  EXPECT_FALSE(d.bridge->undo.canUndo());

  HostServices host;
  // 40 x 30 has the same proportions as this screen, so the picture must grow tenfold and fill it
  // exactly.
  host.screenSize = [](double* w, double* h) { *w = 400, *h = 300; };
  installHostServices(host);
  scaleToScreen(context, d.get());
  EXPECT_EQ(d.rec()->Breite, 400);
  EXPECT_EQ(d.rec()->Hoehe, 300);
}

TEST_F(SizeEntries, ShiftsMoveTheLayerOrRollThePixels) {
  // Red holds the original column, so a pixel tells where it came from: rolling 0, 1, 2 to the
  // right gives 2, 0, 1.
  Doc d = newDocument(rgbContext(3, 1, [](std::size_t x, std::size_t) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x), 0, 0};
  }));
  shiftFlatImageByPixel(context, d.get(), 2);  // right, wrapping around
  CGContextRef image = getCurrentImageContext(d.get());
  EXPECT_EQ(rgbAt(image, 0, 0)[0], 2);
  EXPECT_EQ(rgbAt(image, 1, 0)[0], 0);
  struct Case {
    SInt32 direction;
    CGPoint expected;
  };
  // Direction 9 stands for an unknown value, which must leave the layer where it is.
  for (const Case& c : {Case{1, {-1, 0}}, Case{2, {1, 0}}, Case{3, {0, 1}}, Case{4, {0, -1}}, Case{9, {0, 0}}}) {
    // Back to the origin before each case, so that the shifts do not add up.
    getCurrentLayer(d.get())->setPosition(CGPointMake(0, 0));
    shiftCurrentLayerByPixel(context, d.get(), c.direction);
    EXPECT_EQ(getCurrentLayer(d.get())->position().x, c.expected.x) << c.direction;
    EXPECT_EQ(getCurrentLayer(d.get())->position().y, c.expected.y) << c.direction;
  }
}

TEST_F(SizeEntries, MarginsOfZeroDoNothing) {
  Doc d = newDocument(filledContext(10, 10, 32, false, 5));
  changeDocMargins(context, d.get(), 0, 0, 0, 0);
  EXPECT_FALSE(d.bridge->undo.canUndo());
  const RGBColor background{1, 2, 3};
  d.rec()->HFarbe = background;
  // Top and bottom add 1 + 1 to the height, left and right 2 + 2 to the width, hence 14 x 12.
  // Uneven pairs would reveal swapped arguments.
  changeDocMargins(context, d.get(), 1, 1, 2, 2);
  EXPECT_EQ(d.rec()->Breite, 14);
  EXPECT_EQ(d.rec()->Hoehe, 12);
  EXPECT_EQ(d.rec()->HFarbe.blue, 3);
}

}  // namespace
}  // namespace od
