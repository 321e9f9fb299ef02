#include "Backend/Shared/ImageOps/PerspectiveUnskew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Backend/Shared/EditingOperations/EditingOperationsTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace od::testsupport;
using od::test::ScratchFolder;

std::uint8_t red(std::size_t x, std::size_t y) { return std::uint8_t(x * 7 + y * 13); }
std::uint8_t green(std::size_t x, std::size_t y) { return std::uint8_t(x * 3 ^ y * 5); }

/// Red and green from the functions above, blue 9.
ContextPtr picture(std::size_t w, std::size_t h) {
  return xrgbPicture(w, h, [](std::size_t x, std::size_t y) { return std::array<int, 3>{red(x, y), green(x, y), 9}; });
}

/// P6 bytes of an xRGB context, rows from the top.
std::vector<std::uint8_t> ppmOf(CGContextRef c) {
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  for (std::size_t y = h; y-- > 0;)
    for (std::size_t x = 0; x < w; ++x) out.insert(out.end(), pixelAt(c, x, y) + 1, pixelAt(c, x, y) + 4);
  return out;
}

class PerspectiveUnskewTest : public CoreFixture {
 protected:
  static void setPoints(Doc& d, std::initializer_list<std::pair<int, int>> points) {
    int i = 0;
    for (auto [h, v] : points) d.rec()->SonderArr[i++] = Point{SInt16(v), SInt16(h)};
    d.rec()->SonderPktAnz = i;
  }
  static CGContextRef image(const Doc& d) { return getCurrentImageContext(d.get()); }
};

TEST_F(PerspectiveUnskewTest, StraightRectangleIsCopiedExactly) {
  OD_REQUIRE_INSTALLED(od::test::haveTool("compare"), "ImageMagick");
  ScratchFolder folder;
  ContextPtr source = picture(320, 180);
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("source.ppm"), ppmOf(source.get())));
  // Corners of 200 x 100 at column 60, rows 40 (bottom) to 140: from the top, row 40.
  ASSERT_TRUE(od::test::runCommand("convert " + folder.file("source.ppm") + " -crop 200x100+60+40 +repage " +
                                   folder.file("crop.ppm")));
  Doc d = newDocument(picture(320, 180));
  setPoints(d, {{60, 40}, {260, 40}, {260, 140}, {60, 140}});
  ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), true, nullptr, 0, 0, 0, false));
  EXPECT_EQ(d.rec()->Breite, 200);
  EXPECT_EQ(d.rec()->Hoehe, 100);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Unskew");
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("result.ppm"), ppmOf(image(d))));
  const std::string ae = od::test::captureCommand("(compare -metric AE " + folder.file("crop.ppm") + " " +
                                                  folder.file("result.ppm") + " null: 2>&1)");
  EXPECT_EQ(ae.substr(0, 1), "0") << ae;
}

// A skewed outline with a detailed picture, read from parts both stretched and
// compressed, against ImageMagick's perspective distortion with its default filter
// over the same four points: within two levels on average and for 95 % of samples.
TEST_F(PerspectiveUnskewTest, SkewedOutlineResamplesLikeImageMagicksPerspectiveDistortion) {
  OD_REQUIRE_INSTALLED(od::test::haveTool("convert"), "ImageMagick");
  ScratchFolder folder;
  constexpr std::size_t sw = 240, sh = 160;
  const auto colour = [](std::size_t x, std::size_t y) {
    const double fx = double(x), fy = double(y);
    const bool disc = (fx - 150) * (fx - 150) + (fy - 70) * (fy - 70) < 900;
    return std::array<int, 3>{int(127.5 + 120 * std::sin(fx / 2.3) * std::cos(fy / 3.1)),
                              disc ? 230 : int(fx + fy) % 200, int(127.5 + 100 * std::sin((fx + 2 * fy) / 5.0))};
  };
  ContextPtr source = xrgbPicture(sw, sh, colour);
  ASSERT_TRUE(od::test::writeFileBytes(folder.file("source.ppm"), ppmOf(source.get())));
  // Points with rows from the bottom; the result is 150 x 140, so the picture's width
  // is compressed and its height stretched.
  const std::pair<int, int> points[4] = {{20, 15}, {222, 32}, {204, 150}, {33, 133}};
  constexpr int W = 150, H = 140;
  Doc d = newDocument(xrgbPicture(sw, sh, colour));
  setPoints(d, {points[0], points[1], points[2], points[3]});
  ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 1, W, H, false));
  ASSERT_EQ(d.rec()->Breite, W);
  ASSERT_EQ(d.rec()->Hoehe, H);

  // ImageMagick counts rows from the top: P0 and P1 land on the bottom corners.
  const std::pair<int, int> corners[4] = {{0, H}, {W, H}, {W, 0}, {0, 0}};
  std::string pairs;
  for (int i = 0; i < 4; ++i)
    pairs += std::to_string(points[i].first) + "," + std::to_string(int(sh) - points[i].second) + " " +
             std::to_string(corners[i].first) + "," + std::to_string(corners[i].second) + " ";
  ASSERT_TRUE(od::test::runCommand("convert " + folder.file("source.ppm") + " -define distort:viewport=" +
                                   std::to_string(W) + "x" + std::to_string(H) + "+0+0 -distort Perspective '" +
                                   pairs + "' +repage -depth 8 " + folder.file("magick.ppm")));
  const std::vector<std::uint8_t> ours = ppmOf(image(d)), theirs = od::test::readFileBytes(folder.file("magick.ppm"));
  const std::string header = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
  ASSERT_EQ(theirs.size(), ours.size());
  ASSERT_TRUE(std::equal(header.begin(), header.end(), theirs.begin()));
  std::size_t close = 0;
  double total = 0;
  for (std::size_t i = header.size(); i < ours.size(); ++i) {
    const int diff = std::abs(int(ours[i]) - int(theirs[i]));
    total += diff;
    close += diff <= 2;
  }
  const double samples = double(ours.size() - header.size());
  EXPECT_LE(total / samples, 2.0);
  EXPECT_GE(double(close) / samples, 0.95) << "mean " << total / samples;
}

TEST_F(PerspectiveUnskewTest, MeasuredSizeAndMarginsFollowThePoints) {
  struct Case {
    std::initializer_list<std::pair<int, int>> points;
    bool complete;
    SInt64 width, height;
  };
  const Case cases[] = {
      // Trapezoid: bottom 300, top 200, sides sqrt(50² + 100²) = 111.8.
      {{{0, 0}, {300, 0}, {250, 100}, {50, 100}}, false, 300, 112},
      // Lowest-left corner 40 from the left: margins 60 left, 1.5 x 20 = 30 right, 15 and 15.
      {{{40, 10}, {300, 10}, {300, 110}, {40, 110}}, true, 260 + 60 + 30, 100 + 15 + 15},
  };
  for (const Case& c : cases) {
    Doc d = newDocument(picture(320, 120));
    setPoints(d, c.points);
    ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 0, 0, 0, c.complete));
    EXPECT_EQ(d.rec()->Breite, c.width);
    EXPECT_EQ(d.rec()->Hoehe, c.height);
  }
  Doc d = newDocument(picture(320, 120));
  setPoints(d, {{40, 10}, {300, 10}, {300, 110}, {40, 110}});
  ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 1, 130, 50, true));  // given size
  EXPECT_EQ(d.rec()->Breite, 130 + 60 + 30);
  // The 260 x 100 quadrilateral squeezed into 130 x 50: the centre of target pixel
  // (10, 4) lies between source pixels (60, 18) and (61, 19), and red, linear there,
  // averages to their mean.
  const std::uint8_t* p = pixelAt(image(d), 60 + 10, 15 + 4);
  EXPECT_NEAR(p[1], (red(60, 18) + red(61, 19)) / 2.0, 1);
}

TEST_F(PerspectiveUnskewTest, LargeImagesKeepTheirExtremesAndTheirPixels) {
  // Points beyond 10,000 pixels: the margins come from the points' own extremes, and
  // target coordinates stay clear of zero however wide the margins are.
  Doc d = newDocument(picture(12000, 20));
  setPoints(d, {{10500, 2}, {10700, 2}, {10700, 12}, {10500, 12}});
  ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 0, 0, 0, true));
  EXPECT_EQ(d.rec()->Breite, 200 + 15750 + 1950);
  EXPECT_EQ(d.rec()->Hoehe, 10 + 3 + 12);
  // Column 15750 - 5000 would meet u = 0 with a fixed frame offset of 5,000.
  for (auto [j, i] : {std::pair{0, 0}, std::pair{123, 7}, std::pair{-10000, 5}, std::pair{-5000, 4}}) {
    const std::uint8_t* p = pixelAt(image(d), std::size_t(15750 + j), std::size_t(3 + i));
    EXPECT_EQ(p[1], red(std::size_t(10500 + j), std::size_t(2 + i))) << j;
    EXPECT_EQ(p[2], green(std::size_t(10500 + j), std::size_t(2 + i))) << j;
  }
}

TEST_F(PerspectiveUnskewTest, UncoveredPixelsTakeTheBackgroundAndFullTransparency) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(100, 50, 8));  // black: opaque
  Doc d = newDocument(picture(100, 50), std::move(alpha));
  d.rec()->HFarbe = RGBColor{0x1212, 0x3434, 0x5656};
  setPoints(d, {{-10, -10}, {110, -10}, {110, 60}, {-10, 60}});
  ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 0, 0, 0, false));
  const std::uint8_t* outside = pixelAt(image(d), 2, 2);
  EXPECT_EQ((std::array<int, 4>{outside[0], outside[1], outside[2], outside[3]}),
            (std::array<int, 4>{0, 0x12, 0x34, 0x56}));
  EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 2, 2)[0], 255);
  EXPECT_EQ(pixelAt(getCurrentAlphaContext(d.get()), 60, 35)[0], 0);
  EXPECT_EQ(pixelAt(image(d), 60, 35)[1], red(50, 25));
}

TEST_F(PerspectiveUnskewTest, GrayHighDepthStaysGrayAndReadsItsSamples) {
  ContextPtr gray(ODQCreateGrayBitmapContext(40, 30, 16));
  for (std::size_t y = 0; y < 30; ++y)
    for (std::size_t x = 0; x < 40; ++x)
      *reinterpret_cast<std::uint16_t*>(const_cast<std::uint8_t*>(pixelAt(gray.get(), x, y))) =
          std::uint16_t(x * 1000 + y * 17);
  Doc d = newDocument(std::move(gray));
  setPoints(d, {{5, 5}, {25, 5}, {25, 20}, {5, 20}});
  ASSERT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 0, 0, 0, false));
  ASSERT_TRUE(ODQIsBitmapContextGray(image(d)));
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(image(d)), 16u);
  EXPECT_EQ(*reinterpret_cast<const std::uint16_t*>(pixelAt(image(d), 3, 4)), 8 * 1000 + 9 * 17);
}

TEST_F(PerspectiveUnskewTest, CancelLeavesTheDocumentAndRecordsNothing) {
  Doc d = newDocument(picture(60, 40));
  setPoints(d, {{5, 5}, {45, 5}, {45, 30}, {5, 30}});
  ProgressReporter* progress = createProgressReporter(
      [](SInt16, void*, const std::string*, UInt8* cancel) { *cancel = 1; }, reinterpret_cast<void*>(1));
  CGContextRef before = image(d);
  EXPECT_FALSE(unskewDocumentWithSettings(context, d.get(), true, progress, 0, 0, 0, false));
  finishProgressReporter(&progress);
  EXPECT_EQ(image(d), before);
  EXPECT_EQ(d.rec()->Breite, 60);
  EXPECT_EQ(d.bridge->undo.undoCount(), 0u);
}

// Points on a line, a repeated corner, a crossed (bow-tie) or a dented outline have no
// proper map onto a rectangle: the picture stays and no step is recorded.
TEST_F(PerspectiveUnskewTest, DegenerateOutlinesLeaveThePicture) {
  const std::initializer_list<std::pair<int, int>> outlines[] = {
      {{0, 0}, {10, 10}, {20, 20}, {30, 30}},
      {{5, 5}, {45, 5}, {45, 5}, {5, 30}},
      {{5, 5}, {45, 30}, {45, 5}, {5, 30}},
      {{5, 5}, {45, 5}, {20, 12}, {5, 30}},
  };
  for (const auto& outline : outlines) {
    Doc d = newDocument(picture(60, 40));
    setPoints(d, outline);
    CGContextRef before = image(d);
    EXPECT_FALSE(unskewDocumentWithSettings(context, d.get(), true, nullptr, 0, 0, 0, false));
    EXPECT_EQ(image(d), before);
    EXPECT_EQ(d.rec()->Breite, 60);
    EXPECT_EQ(d.bridge->undo.undoCount(), 0u);
  }
  // The same corners in the other turning direction are a proper outline.
  Doc d = newDocument(picture(60, 40));
  setPoints(d, {{5, 30}, {45, 30}, {45, 5}, {5, 5}});
  EXPECT_TRUE(unskewDocumentWithSettings(context, d.get(), false, nullptr, 0, 0, 0, false));
}

}  // namespace
}  // namespace od
