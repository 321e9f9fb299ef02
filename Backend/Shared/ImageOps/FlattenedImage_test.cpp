#include "Backend/Shared/ImageOps/FlattenedImage.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;
std::uint8_t* flatRowOf(CGContextRef c, std::size_t y = 0) {
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
}

class FlattenedImageTest : public testsupport::CoreFixture {
 protected:
  testsupport::Doc documentWith(CGContextRef image, CGContextRef alpha = nullptr) {
    return newDocument(ContextPtr::retained(image), ContextPtr::retained(alpha));
  }
};

TEST_F(FlattenedImageTest, StatisticsOfARectangle) {
  // 4 x 2 grey: left half 17, right half 200, top row from the top.
  ContextPtr gray(ODQCreateGrayBitmapContext(4, 2, 8));
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 4; ++x) flatRowOf(gray.get(), y)[x] = x < 2 ? 17 : 200;
  auto doc = documentWith(gray.get());
  struct Case {
    SInt32 left, top, right, bottom;
    double minimum, maximum, mean;
  };
  const Case cases[] = {
      {0, 0, 2, 2, 17, 17, 17},
      {0, 0, 0, 0, 17, 200, 108.5},  // all zero: the whole image, no division by zero
      {3, 0, 1, 1, 17, 200, 108.5},  // corners in either order
      {2, 0, 6, 2, 200, 200, 200},   // reaching past the image: the pixels inside count
      {9, 9, 12, 12, 255, 0, 0},     // no pixels
  };
  for (const Case& c : cases) {
    double minimum = -1, maximum = -1, mean = -1;
    getDocMinMaxMean(doc.get(), &minimum, &maximum, &mean, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(minimum, c.minimum) << c.left << "," << c.top;
    EXPECT_EQ(maximum, c.maximum) << c.left << "," << c.top;
    EXPECT_DOUBLE_EQ(mean, c.mean) << c.left << "," << c.top;
  }

  // Grey pixels fill the colour histograms only when all three are asked for.
  std::int32_t luminance[256], red[256], green[256], blue[256];
  calculateDocHistograms(doc.get(), luminance, red, nullptr, nullptr);
  EXPECT_EQ(luminance[17], 4);
  EXPECT_EQ(red[200], 0);
  calculateDocHistograms(doc.get(), luminance, red, green, blue);
  EXPECT_EQ(luminance[17], 4);
  EXPECT_EQ(red[200], 4);
  EXPECT_EQ(blue[17], 4);
}

TEST_F(FlattenedImageTest, ToggledAlphaIsOpaqueAtTheImagesDepthAndUndoable) {
  for (bool wide : {false, true}) {
    ContextPtr image(wide ? ODQCreateRGB16BitmapContext(3, 2, false) : ODQCreateXRGBBitmapContext(3, 2));
    auto doc = documentWith(image.get());
    toggleDocAlphaMask(nullptr, doc.get());
    CGContextRef alpha = getCurrentAlphaContext(doc.get());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(alpha), wide ? 16u : 8u);
    EXPECT_TRUE(ODQIsBitmapContextGray(alpha));
    for (std::size_t i = 0; i < CGBitmapContextGetBytesPerRow(alpha) * 2; ++i) EXPECT_EQ(flatRowOf(alpha)[i], 0);
    EXPECT_EQ(doc.bridge->undo.undoActionName(), "Add Alpha");
    toggleDocAlphaMask(nullptr, doc.get());
    EXPECT_EQ(getCurrentAlphaContext(doc.get()), nullptr);
    EXPECT_EQ(doc.bridge->undo.undoActionName(), "Remove Alpha");
    EXPECT_EQ(doc.bridge->undo.undoCount(), 2u);
  }
}

// The mask document shows the alpha as it is, or inverted (opaque white) when the user
// turned "ODShowAlphaWhiteAsTransparent" off; a fresh installation shows it as it is.
TEST_F(FlattenedImageTest, MaskDocumentsFollowTheMastersAlphaBothWays) {
  EXPECT_TRUE(defaults->boolForKey("ODShowAlphaWhiteAsTransparent"));
  for (const bool asIs : {true, false}) {
    SCOPED_TRACE(asIs);
    defaults->setBool(asIs, "ODShowAlphaWhiteAsTransparent");
    const auto shownAs = [asIs](int level) { return asIs ? level : 255 - level; };
    ContextPtr image(ODQCreateXRGBBitmapContext(4, 1));
    ContextPtr alpha(ODQCreateGrayBitmapContext(4, 1, 8));
    for (std::size_t x = 0; x < 4; ++x) flatRowOf(alpha.get())[x] = std::uint8_t(x * 60);
    auto master = documentWith(image.get(), alpha.get());
    ContextPtr small(ODQCreateGrayBitmapContext(2, 1, 8));
    auto mask = documentWith(small.get());

    // Different sizes: the mask document takes the alpha's.
    syncMaskDocumentFromMasterAlpha(nullptr, master.get(), mask.get());
    CGContextRef shown = getCurrentImageContext(mask.get());
    ASSERT_EQ(CGBitmapContextGetWidth(shown), 4u);
    EXPECT_EQ(mask.get()->bildPtr()->Breite, 4);
    EXPECT_EQ(flatRowOf(shown)[0], shownAs(0));
    EXPECT_EQ(flatRowOf(shown)[3], shownAs(180));

    // Edited and resized, the mask document gives the master its size and alpha back.
    ContextPtr edited(ODQCreateGrayBitmapContext(3, 1, 8));
    flatRowOf(edited.get())[0] = 255;
    flatRowOf(edited.get())[1] = 0;
    flatRowOf(edited.get())[2] = 100;
    setCurrentImageContext(mask.get(), edited.get());
    setImageDimensions(mask.get(), 3, 1);
    syncMasterAlphaFromMaskDocument(nullptr, master.get(), mask.get());
    CGContextRef back = getCurrentAlphaContext(master.get());
    ASSERT_EQ(CGBitmapContextGetWidth(back), 3u);
    EXPECT_EQ(master.get()->bildPtr()->Breite, 3);
    EXPECT_EQ(flatRowOf(back)[0], shownAs(255));
    EXPECT_EQ(flatRowOf(back)[1], shownAs(0));
    EXPECT_EQ(flatRowOf(back)[2], shownAs(100));
    EXPECT_EQ(flatRowOf(edited.get())[2], 100);  // the mask document shows what it showed
  }
}

TEST_F(FlattenedImageTest, FlattenedLayersGiveTheHistograms) {
  ContextPtr image(ODQCreateXRGBBitmapContext(2, 1));
  std::uint8_t* px = flatRowOf(image.get());
  px[1] = 200, px[2] = 0, px[3] = 0;   // red
  px[5] = 0, px[6] = 0, px[7] = 100;   // blue
  auto doc = documentWith(image.get());
  doc.get()->bildPtr()->FarbModus = 4;
  doc.get()->bildPtr()->HFarbe = RGBColor{65535, 65535, 65535};
  ContextPtr flat(createFlattenedLayersContext(nullptr, doc.get(), false, false));
  ASSERT_TRUE(flat);
  EXPECT_EQ(CGBitmapContextGetWidth(flat.get()), 2u);
  std::int32_t red[256], blue[256];
  calculateFlattenedHistograms(nullptr, doc.get(), nullptr, red, nullptr, blue);
  EXPECT_EQ(red[200], 1);
  EXPECT_EQ(red[0], 1);
  EXPECT_EQ(blue[100], 1);
}

}  // namespace
}  // namespace od
