/*
 * Checks margins, resampling, pixel shifts and the loading of single pixels against small
 * hand-worked tables. The margin cases are tested first as bare numbers and then through the whole
 * canvas-size command on a 2 x 2 picture. Each resolution case runs on a fresh document, once by
 * the plain and once by the layered function, and both must give the same sizes. Each shift case
 * runs in place and through a new context against one list of expected pixel numbers.
 */
#include "Backend/Shared/ImageOps/CanvasSize.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/PixelComponents.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::filledContext;
using testsupport::pixelHash;
using testsupport::rowOf;

class CanvasSizeTest : public testsupport::MessageCapturingFixture {};

TEST_F(CanvasSizeTest, AnchorsBecomeMargins) {
  struct Case {
    std::int64_t width, height, newWidth, newHeight;
    SInt32 anchor;
    CanvasMargins margins;  // top, bottom, left, right
  };
  // Anchor 4 is centre and middle, so 200 extra columns split into 100 and 100 and 100 extra rows
  // into 50 and 50. Anchor 8 puts all the extra space at the top and left. In the last case the
  // odd pixel falls to the bottom and right.
  const Case cases[] = {
      {100, 100, 300, 200, 4, {50, 50, 100, 100}},
      {100, 100, 300, 200, 8, {100, 0, 200, 0}},
      {100, 100, 300, 200, 0, {0, 100, 0, 200}},
      {101, 101, 100, 100, 4, {0, -1, 0, -1}},  // (100 - 101) / 2 truncates to 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(computeAnchorMargins(c.width, c.height, c.newWidth, c.newHeight, c.anchor), c.margins) << c.anchor;

  // The command: the old picture centred in red margins; the background colour is put
  // back afterwards; the undo step is "Canvas Size".
  auto doc = newDocument(filledContext(2, 2, 32, false, 9));
  // A colour other than the red of the margins, so that the check below can tell whether it was
  // put back.
  doc.rec()->HFarbe = RGBColor{1, 2, 3};
  CGPtr<CGColor> red(CGColorCreateGenericRGB(1, 0, 0, 1));
  changeCanvasSizeWithAnchor(context, 4, 6, 4, red.get(), false, doc.get(), true);
  EXPECT_EQ(doc.rec()->Breite, 4);
  EXPECT_EQ(doc.rec()->Hoehe, 6);
  CGContextRef image = getCurrentImageContext(doc.get());
  // The top margin is (6 - 2) / 2 = 2 rows high, so row 0 is pure margin: byte 1 of a pixel is
  // red, byte 2 green.
  EXPECT_EQ(rowOf(image, 0)[1], 255);
  EXPECT_EQ(rowOf(image, 0)[2], 0);
  // With 2 margin rows and (4 - 2) / 2 = 1 margin column, pixel 1 of row 2 is the first one that
  // belongs to the old picture.
  EXPECT_EQ(rowOf(image, 2)[4 * 1 + 1], testsupport::pixelAt(filledContext(2, 2, 32, false, 9).get(), 0, 1)[1]);
  EXPECT_EQ(doc.rec()->HFarbe, (RGBColor{1, 2, 3}));
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Canvas Size");
}

TEST_F(CanvasSizeTest, ResolutionChangeKeepsThePrintedSize) {
  struct Case {
    std::size_t width;
    double oldDpi, newDpi;
    bool accepted;
    SInt64 newWidth;
  };
  // 72 pixels at 72 dpi print one inch, and one inch at 300 dpi takes 300 pixels.
  const Case cases[] = {
      {72, 72, 300, true, 300},
      {200, 300, 1, true, 1},     // 0.67 rounds to 1
      {100, 300, 1, false, 100},  // 0.33 rounds to 0: message 76
      {100, 0, 72, false, 100},   // no resolution to divide by: message 76, not a division by 0
      {100, 72, 0, false, 100},
  };
  for (const Case& c : cases) {
    for (bool layered : {false, true}) {
      // Text left by an earlier refused case would otherwise satisfy the search for the message
      // below.
      context->scriptResultStr.clear();
      auto doc = newDocument(filledContext(c.width, c.width, 32, false, 1), filledContext(c.width, c.width, 8, true, 2));
      T_BildRecS* r = doc.rec();
      r->Xdpi = r->Ydpi = c.oldDpi;
      r->displayXFak = r->displayYFak = 1;
      const bool ok =
          layered ? resampleLayeredDocumentToResolution(context, doc.get(), true, 1, false, c.newDpi, c.newDpi)
                  : resampleDocumentToResolution(context, doc.get(), true, 1, false, c.newDpi, c.newDpi);
      EXPECT_EQ(ok, c.accepted) << c.width << " " << c.oldDpi << " " << layered;
      EXPECT_EQ(r->Breite, c.newWidth);
      EXPECT_EQ(std::int64_t(CGBitmapContextGetWidth(getCurrentImageContext(doc.get()))), c.newWidth);
      EXPECT_EQ(std::int64_t(CGBitmapContextGetWidth(getCurrentAlphaContext(doc.get()))), c.newWidth);
      if (c.accepted) {
        EXPECT_EQ(r->Xdpi, c.newDpi);
        // The factor starts at 1 and shrinks as the pixels multiply: 72 to 300 dpi gives 0.24.
        EXPECT_DOUBLE_EQ(r->displayXFak, c.oldDpi / c.newDpi);
      } else {
        EXPECT_EQ(r->Xdpi, c.oldDpi);
        EXPECT_NE(context->scriptResultStr.find("change the resolution"), std::string::npos);
      }
    }
  }
}

TEST_F(CanvasSizeTest, ShiftsWrapOnePixelRound) {
  // 3 x 2 pixels, each byte of a pixel its number from the top left.
  auto make = [](std::size_t w, std::size_t h) {
    // All four bytes of a pixel hold the same number, so the check does not depend on the order of
    // the components.
    ContextPtr c(ODQCreateXRGBBitmapContext(w, h));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) std::memset(rowOf(c.get(), y) + 4 * x, int(y * w + x), 4);
    return c;
  };
  auto numbers = [](CGContextRef c) {
    std::vector<int> out;
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      for (std::size_t x = 0; x < CGBitmapContextGetWidth(c); ++x) out.push_back(rowOf(c, y)[4 * x + 2]);
    return out;
  };
  struct Case {
    SInt32 direction;
    std::vector<int> expected;
  };
  // With only two rows, up and down give the same picture; the three-row bitmap below is what
  // tells up from down.
  const Case cases[] = {{kShiftLeft, {1, 2, 0, 4, 5, 3}},
                        {kShiftRight, {2, 0, 1, 5, 3, 4}},
                        {kShiftUp, {3, 4, 5, 0, 1, 2}},
                        {kShiftDown, {3, 4, 5, 0, 1, 2}},
                        {0, {0, 1, 2, 3, 4, 5}}};
  for (const Case& c : cases) {
    ContextPtr inPlace = make(3, 2);
    shiftContextPixelsInPlace(inPlace.get(), c.direction);
    EXPECT_EQ(numbers(inPlace.get()), c.expected) << c.direction;
    ContextPtr source = make(3, 2);
    ContextPtr shifted(createShiftedContext(c.direction, source.get()));
    ASSERT_TRUE(shifted);
    EXPECT_EQ(numbers(shifted.get()), c.expected) << c.direction;
  }
  // A 1-pixel-wide bitmap does not move sideways; its rows still move up.
  ContextPtr thin = make(1, 3);
  shiftContextPixelsInPlace(thin.get(), kShiftLeft);
  EXPECT_EQ(numbers(thin.get()), (std::vector<int>{0, 1, 2}));
  // Up gives 1, 2, 0 here, where down would give 2, 0, 1.
  shiftContextPixelsInPlace(thin.get(), kShiftUp);
  EXPECT_EQ(numbers(thin.get()), (std::vector<int>{1, 2, 0}));
}

TEST(PixelComponentsTest, LoadsAlphaThenColour) {
  const std::uint8_t argb[4] = {9, 1, 2, 3}, rgba[4] = {1, 2, 3, 9};
  const std::uint8_t rgba16[8] = {1, 1, 2, 2, 3, 3, 9, 9};
  UInt16 c[4];
  loadPixelComponents(c, argb, 8, true);
  EXPECT_EQ(std::vector<UInt16>(c, c + 4), (std::vector<UInt16>{9, 1, 2, 3}));
  loadPixelComponents(c, rgba, 8, false);
  EXPECT_EQ(std::vector<UInt16>(c, c + 4), (std::vector<UInt16>{9, 1, 2, 3}));
  // Both bytes of each 16-bit sample are equal, so the expected values hold in either byte order.
  loadPixelComponents(c, rgba16, 16, false);
  EXPECT_EQ(std::vector<UInt16>(c, c + 4), (std::vector<UInt16>{0x909, 0x101, 0x202, 0x303}));
}

}  // namespace
}  // namespace od
