/*
 * Checks how stored effect settings are turned into usable values, and what two bridge calls do to
 * real pixels. The settings tests feed lookups straight to the parsing functions. The bridge tests
 * draw a small many-coloured picture, run one entry on it and judge the result with outside tools,
 * ImageMagick for counting colours and Pillow for turning, which get the pixels as PPM files in a
 * scratch folder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "Backend/Utils/ODQContexts.h"
#include "Effects/Entries/EffectSettings.h"
#include "Effects/Entries/ODEffectsBridge.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Owns the context it is given and releases it at the end of the scope. at() steps by the
// context's own bytes per row, which may exceed 4 * width.
struct Ctx {
  CGContextRef c;
  explicit Ctx(CGContextRef context) : c(context) {}
  ~Ctx() { CGContextRelease(c); }
  std::uint8_t* at(std::size_t x, std::size_t row) const {
    return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + row * CGBitmapContextGetBytesPerRow(c) + 4 * x;
  }
};

// 40 × 30 pixels of 1,200 colours: x, y, x * y from the top-left corner.
CGContextRef patterned(std::size_t w = 40, std::size_t h = 30) {
  Ctx c(ODQCreateXRGBBitmapContext(w, h));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint8_t* p = c.at(x, y);
      p[0] = 255;
      // Red and green stay below 256 at the default size (39 * 6 = 234, 29 * 8 = 232), so they
      // alone make each pixel's colour unique; blue may wrap, as 39 * 29 = 1131 becomes 107.
      p[1] = std::uint8_t(x * 6);
      p[2] = std::uint8_t(y * 8);
      p[3] = std::uint8_t(x * y);
    }
  CGContextRef out = c.c;
  // Emptying the wrapper hands the context to the caller; otherwise the destructor would release
  // it on return.
  c.c = nullptr;
  return out;
}

// Binary PPM holds three bytes a pixel, so the leading byte of each four is skipped and row
// padding is left out. The stream closes on return, so a tool started afterwards finds the whole
// file.
void writePPM(const Ctx& c, const std::string& path) {
  const std::size_t w = CGBitmapContextGetWidth(c.c), h = CGBitmapContextGetHeight(c.c);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << ' ' << h << "\n255\n";
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) out.write(reinterpret_cast<const char*>(c.at(x, y) + 1), 3);
}

// Fractions are cut off, not rounded (255.9 gives 255), and the lower bound 2 is itself accepted.
// Everything unusable gives 256, including NaN, infinity, text and an absent value.
TEST(EffectSettings, ColourCountsOutsideTheirRangeTakeTheRegisteredValue) {
  struct Case {
    PropertyValue stored;
    int count;
  } cases[] = {{PropertyValue(255.9), 255}, {PropertyValue(std::int64_t(2)), 2},
               {PropertyValue(std::nan("")), 256}, {PropertyValue(INFINITY), 256},
               {PropertyValue(1e12), 256},         {PropertyValue(1.0), 256},
               {PropertyValue(-40.0), 256},        {PropertyValue(std::string("many")), 256},
               {PropertyValue(), 256}};
  for (const Case& c : cases)
    EXPECT_EQ(changeColorUsageCount([&](const std::string&) { return c.stored; }), c.count) << int(c.stored.kind());
}

TEST(EffectSettings, FourColoursThatDoNotUnarchiveTakeTheRegisteredColour) {
  const FourColorSettings registered = fourColorSettings([](const std::string& key) { return registeredDefault(key); });
  EXPECT_EQ(registered.count, 4);
  const FourColorSettings damaged = fourColorSettings([](const std::string& key) {
    if (key == "ODFilterFourColorCount") return PropertyValue(std::int64_t(99));
    if (key == "ODFilterFourColor2") return PropertyValue(PropertyValue::Data{1, 2, 3});
    if (key == "ODFilterFourColor3")
      return PropertyValue(KeyedArchiver::archivedDataWithRootObject(*ArchivedColor::colorWithCalibratedRed(1, 0.5, 0, 1)));
    return registeredDefault(key);
  });
  // Unlike the colour usage count, a count too large here is limited: 99 becomes 10, not the
  // registered 4.
  EXPECT_EQ(damaged.count, 10);
  // Keys count from 1 and the array from 0, so the damaged "ODFilterFourColor2" is colours[1] and
  // the readable third colour is colours[2].
  EXPECT_EQ(damaged.colours[1].red, registered.colours[1].red);
  EXPECT_EQ(damaged.colours[1].green, registered.colours[1].green);
  EXPECT_EQ(damaged.colours[2].green, 0.5);
}

class EffectsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::startCoreAsInstalled()); }
  // The defaults are shared by the whole process, so a value left behind would reach later tests.
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("ODChangeColorUsageValue"); }
  test::ScratchFolder folder;
};

TEST_F(EffectsBridgeTest, ColourUsageOf255Point9LeavesAtMost255Colours) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify"), "Debian's imagemagick");
  Ctx c(patterned());
  writePPM(c, folder.file("before.ppm"));
  // Shows that the limit has something to do: a picture already under 255 colours would pass the
  // check below untouched.
  EXPECT_GT(std::stoi(test::captureCommand("identify -format %k " + folder.file("before.ppm"))), 1000);
  UserDefaults::standardUserDefaults().setDouble(255.9, "ODChangeColorUsageValue");
  ODEffectsBridge::applyChangeColorUsageForContext(c.c);
  writePPM(c, folder.file("after.ppm"));
  const int colours = std::stoi(test::captureCommand("identify -format %k " + folder.file("after.ppm")));
  EXPECT_LE(colours, 255);
  // The lower bound catches a reduction that throws away far more colours than the setting asks
  // for.
  EXPECT_GT(colours, 128);
}

TEST_F(EffectsBridgeTest, CropAndTurnSizesAndAQuarterTurnAsPillowTurnsIt) {
  Ctx c(patterned());
  for (CGRect r : {CGRectMake(3, 4, 0, 7), CGRectMake(3, 4, -5.2, 7)}) {
    Ctx out(ODEffectsBridge::copyContextCropToRectRotatedBy(c.c, r, 0));
    ASSERT_TRUE(out.c);
    // A width of -5.2 gives 6 columns: the sign is dropped and the fraction takes a whole extra
    // pixel.
    EXPECT_EQ(CGBitmapContextGetWidth(out.c), r.size.width == 0 ? 1u : 6u);
    EXPECT_EQ(CGBitmapContextGetHeight(out.c), 7u);
  }

  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  writePPM(c, folder.file("whole.ppm"));
  // The square of side 12 at x 10 and 6 rows above the bottom in Quartz coordinates, that
  // is rows 12 to 23 from the top.
  Ctx turned(ODEffectsBridge::copyContextCropToRectRotatedBy(c.c, CGRectMake(10, 6, 12, 12), 90));
  ASSERT_TRUE(turned.c);
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).crop((10, 30 - 6 - 12, 22, 30 - 6)).rotate(90)
open(sys.argv[2], 'wb').write(im.tobytes())
)", folder.file("whole.ppm") + " " + folder.file("pillow.raw")));
  const std::vector<std::uint8_t> expected = test::readFileBytes(folder.file("pillow.raw"));
  ASSERT_EQ(expected.size(), 12u * 12 * 3);
  int wrong = 0;
  for (std::size_t y = 0; y < 12; ++y)
    for (std::size_t x = 0; x < 12; ++x)
      for (std::size_t k = 0; k < 3; ++k) wrong += turned.at(x, y)[1 + k] != expected[(y * 12 + x) * 3 + k];
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace od
