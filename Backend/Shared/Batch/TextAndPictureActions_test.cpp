#include "Backend/Shared/Batch/TextAndPictureActions.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

TEST(TextAndPictureActions, AnchorPositions) {
  struct Case {
    SInt32 alignment;
    SInt64 left, top;
  } textCases[] = {
      // a 40 x 10 text, offsets 5 and 3, in a 200 x 100 image
      {0, 5, 3}, {1, 5, 87}, {2, 155, 3}, {3, 155, 87}, {4, 85, 48}, {5, 85, 87}, {6, 85, 3}, {7, 0, 0},
  };
  for (const Case& c : textCases) {
    SInt64 left = -1, top = -1;
    textBoxOrigin(c.alignment, 5, 3, 200, 100, 40, 10, &left, &top);
    EXPECT_EQ(left, c.left) << c.alignment;
    EXPECT_EQ(top, c.top) << c.alignment;
  }
  // A 100 x 50 picture at the bottom right with offsets 10, 10 in 640 x 480 covers
  // columns 530 to 629 and rows 420 to 469 from the top, that is bottom edge 10.
  SInt64 left = 0, bottom = 0;
  pictureRectOrigin(3, 10, 10, 640, 480, 100, 50, &left, &bottom);
  EXPECT_EQ(left, 530);
  EXPECT_EQ(bottom, 10);
  pictureRectOrigin(0, 10, 10, 640, 480, 100, 50, &left, &bottom);
  EXPECT_EQ(bottom, 480 - 50 - 10);
  pictureRectOrigin(9, 10, 10, 640, 480, 100, 50, &left, &bottom);  // any other: top left, no offsets
  EXPECT_EQ(left, 0);
  EXPECT_EQ(bottom, 430);
}

TEST(TextAndPictureActions, BadPixelsTakeTheirLeftNeighbour) {
  // 32-bit pixels: the first byte stays; a run takes the colour left of the run; column 0 black.
  std::vector<UInt8> image = {9, 10, 11, 12, 9, 20, 21, 22, 9, 30, 31, 32, 9, 40, 41, 42};
  const std::vector<UInt8> map = {0, 40, 0, 0, 0, 0, 0, 0, 0, 10, 10, 11, 0, 0, 0, 31};
  repairBadPixelRow(image.data(), 4, map.data(), 4, 4);
  EXPECT_EQ(image, (std::vector<UInt8>{9, 0, 0, 0, 9, 20, 21, 22, 9, 20, 21, 22, 9, 20, 21, 22}));
  std::vector<UInt8> gray = {1, 2, 3};
  const std::vector<UInt8> grayMap = {0, 200, 30};
  repairBadPixelRow(gray.data(), 1, grayMap.data(), 1, 3);
  EXPECT_EQ(gray, (std::vector<UInt8>{1, 1, 3}));
}

class TextDrawingTest : public testsupport::CoreFixture {};

TEST_F(TextDrawingTest, TextLandsInItsBoxAndLeavesNoFadeBehind) {
  testsupport::ContextPtr white(ODQCreateBitmapContextForColorModel(120, 40, 32, kODQModelRGB, false));
  auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(white.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(white.get());
  std::fill(bytes, bytes + rowBytes * 40, UInt8(255));
  testsupport::Doc doc = newDocument(white);
  TextDrawingStyle style;
  style.transparency = 95;  // drawn as 90: faint, yet visible
  drawTextWithFontName(doc.get(), kAnchorTopLeft, 10, 5, "HH", "DejaVu Sans", 20, style);
  int darkened = 0, outside = 0;
  for (std::size_t y = 0; y < 40; ++y)
    for (std::size_t x = 0; x < 120; ++x) {
      const UInt8* p = bytes + y * rowBytes + x * 4;
      if (p[1] == 255 && p[2] == 255 && p[3] == 255) continue;
      ++darkened;
      if (x < 10 || y < 5 || p[1] < 255 - 255 * 10 / 100 - 2) ++outside;  // at most 10 % of black
    }
  EXPECT_GT(darkened, 20);
  EXPECT_EQ(outside, 0);
  // The context's alpha is restored: a later opaque drawing is not faded.
  drawTextWithFontName(doc.get(), kAnchorTopLeft, 60, 5, "HH", "DejaVu Sans", 20, TextDrawingStyle{});
  UInt8 darkest = 255;
  for (std::size_t y = 0; y < 40; ++y)
    for (std::size_t x = 60; x < 120; ++x) darkest = std::min(darkest, bytes[y * rowBytes + x * 4 + 1]);
  EXPECT_LT(darkest, 40);
}

TEST_F(TextDrawingTest, TextLandsAtEveryAnchorUpToTheEdges) {
  // The text's box at each anchor of a 300 x 200 picture, offsets 0: it reaches the
  // picture's edges at the right and bottom anchors and is drawn whole there.
  struct Case {
    SInt32 anchor;
    bool right, bottom;
  } cases[] = {{kAnchorTopLeft, false, false},    {kAnchorBottomLeft, false, true},
               {kAnchorTopRight, true, false},    {kAnchorBottomRight, true, true},
               {kAnchorBottomCentre, false, true}, {kAnchorTopCentre, false, false}};
  for (const Case& c : cases) {
    testsupport::ContextPtr white(ODQCreateBitmapContextForColorModel(300, 200, 32, kODQModelRGB, false));
    auto* bytes = static_cast<UInt8*>(CGBitmapContextGetData(white.get()));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(white.get());
    std::fill(bytes, bytes + rowBytes * 200, UInt8(255));
    testsupport::Doc doc = newDocument(white);
    drawTextWithFontName(doc.get(), c.anchor, 0, 0, "Hello", "DejaVu Sans", 18, TextDrawingStyle{});
    long minX = 999, maxX = -1, minY = 999, maxY = -1;
    for (long y = 0; y < 200; ++y)
      for (long x = 0; x < 300; ++x)
        if (bytes[std::size_t(y) * rowBytes + std::size_t(x) * 4 + 1] < 128) {
          minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    ASSERT_GE(maxX, 0) << "anchor " << c.anchor << ": nothing drawn";
    EXPECT_EQ(c.right, maxX > 280) << "anchor " << c.anchor;
    EXPECT_EQ(c.bottom, minY > 170) << "anchor " << c.anchor;
    EXPECT_LT(maxX - minX, 60) << "anchor " << c.anchor;
  }
}

}  // namespace
}  // namespace od
