#include "Backend/Shared/Editing/ReadyToDraw.h"

#include <gtest/gtest.h>

#include <array>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/LayerCompositing.h"
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"
#include "Backend/Shared/Undo/UndoTestSupport.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

using namespace od::testsupport;

std::array<int, 3> rgbAt(CGContextRef c, std::size_t x, std::size_t y) {
  const std::uint8_t* p = pixelAt(c, x, y);
  const std::size_t first = CGBitmapContextGetBitsPerPixel(c) == 32 ? 1 : 0;
  return {p[first], p[first + 1], p[first + 2]};
}

class ReadyToDrawTest : public CoreFixture {
 protected:
  void select(Doc& d, CGRect r) {
    auto region = ODSelectionRegion::initEmptyWithSize(CGSize{double(d.rec()->Breite), double(d.rec()->Hoehe)});
    region->addRect(r);
    d.data->setSelectionRegion(region);
  }
  CGContextRef update(Doc& d, bool* reallocated = nullptr) {
    return updateReadyToDrawContext(context, d.get(), reallocated);
  }
};

TEST_F(ReadyToDrawTest, PlainLayerIsSharedOtherwiseComposedAndKept) {
  Doc d = newDocument(patterned(6, 4));
  bool fresh = false;
  EXPECT_EQ(update(d, &fresh), getCurrentImageContext(d.get()));
  EXPECT_TRUE(fresh);
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 0);
  EXPECT_EQ(getReadyToDrawContext(d.get()), getCurrentImageContext(d.get()));

  // An alpha channel: a composed RGB context with alpha, kept by the next update.
  setCurrentAlphaContext(d.get(), grayFilled(6, 4, 0).get());
  CGContextRef composed = update(d, &fresh);
  ASSERT_NE(composed, nullptr);
  EXPECT_NE(composed, getCurrentImageContext(d.get()));
  EXPECT_TRUE(fresh);
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 1);
  EXPECT_TRUE(ODQHasBitmapContextAlpha(composed));
  EXPECT_EQ(CGBitmapContextGetWidth(composed), 6u);
  EXPECT_EQ(CGBitmapContextGetHeight(composed), 4u);
  EXPECT_EQ(rgbAt(composed, 2, 3), (std::array<int, 3>{20, 30, 77}));
  EXPECT_EQ(update(d, &fresh), composed);
  EXPECT_FALSE(fresh);

  // Removing it returns to the layer itself.
  setCurrentAlphaContext(d.get(), nullptr);
  EXPECT_EQ(update(d), getCurrentImageContext(d.get()));
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 0);

  // A pending adjustment previews in a buffer of its own, without alpha here.
  setDocAdjustBrightness(d.get(), 101);
  CGContextRef adjusted = update(d);
  EXPECT_NE(adjusted, getCurrentImageContext(d.get()));
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 1);
  EXPECT_FALSE(ODQHasBitmapContextAlpha(adjusted));
  setDocAdjustBrightness(d.get(), 100);
  EXPECT_EQ(update(d), getCurrentImageContext(d.get()));

  // A new image size is seen as stale and remakes the buffer.
  setCurrentAlphaContext(d.get(), grayFilled(6, 4, 0).get());
  update(d);
  setImageDimensions(d.get(), 5, 4);
  EXPECT_TRUE(isReadyToDrawSizeStale(d.get()));
  EXPECT_EQ(CGBitmapContextGetWidth(update(d, &fresh)), 5u);
  EXPECT_TRUE(fresh);
}

TEST_F(ReadyToDrawTest, GrayImageWithFloatingSelectionComposesInRGB) {
  Doc d = newDocument(filledContext(4, 4, 8, true, 3));
  d.rec()->FarbModus = 3;
  select(d, CGRectMake(1, 1, 2, 2));
  CGPtr<CGContext> floating(newFloatingSelectionContext(context, d.get()));
  ASSERT_TRUE(floating);
  EXPECT_EQ(getSelectionContext(d.get()), floating.get());  // the selection now floats
  CGContextRef ready = update(d);
  ASSERT_NE(ready, nullptr);
  EXPECT_FALSE(ODQIsBitmapContextGray(ready));
  EXPECT_EQ(d.rec()->ImageReadyAllocated, 1);

  // Without a selection there is nothing to lift.
  Doc plain = newDocument(filledContext(4, 4, 8, true, 3));
  EXPECT_EQ(newFloatingSelectionContext(context, plain.get()), nullptr);
  EXPECT_FALSE(hasSelectionContext(plain.get()));
}

TEST_F(ReadyToDrawTest, RectangleUpdateRecomposesOnlyAComposedContext) {
  // Shared: the ready context is the layer, which a rectangle update must not paint over.
  Doc d = newDocument(patterned(6, 4));
  d.rec()->HFarbe = RGBColor{65535, 0, 0};
  update(d);
  updateReadyToDrawContextInRect(context, d.get(), CGRectMake(0, 0, 6, 4));
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 1), (std::array<int, 3>{10, 10, 77}));

  // Composed: only the rectangle takes the layer's new pixels.
  setCurrentAlphaContext(d.get(), grayFilled(6, 4, 0).get());
  CGContextRef ready = update(d);
  CGContextRef layer = getCurrentImageContext(d.get());
  CGContextSetRGBFillColor(layer, 0, 0, 1, 1);
  CGContextFillRect(layer, CGRectMake(0, 0, 6, 4));
  updateReadyToDrawContextInRect(context, d.get(), CGRectMake(0, 0, 2, 2));
  EXPECT_EQ(rgbAt(ready, 1, 1), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgbAt(ready, 3, 3), (std::array<int, 3>{30, 30, 77}));
  CGPtr<CGImage> whole(newUpdatedReadyToDrawImageForRect(context, d.get(), CGRectMake(0, 0, 1, 1)));
  ASSERT_TRUE(whole);
  EXPECT_EQ(CGImageGetWidth(whole.get()), 6u);  // the whole image, not the rectangle
}

TEST_F(ReadyToDrawTest, FloatingSelectionWithTransparentCopyLeavesBackgroundOut) {
  for (bool transparentCopy : {true, false}) {
    SCOPED_TRACE(transparentCopy);
    Doc d = newDocument(patterned(6, 4));
    d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    setParamUseTransparentCopy(params, transparentCopy ? 1 : 0);
    select(d, CGRectMake(1, 1, 3, 2));
    CGPtr<CGContext> floating(newFloatingSelectionContext(context, d.get()));
    ASSERT_TRUE(floating);
    CGContextSetRGBFillColor(floating.get(), 1, 1, 1, 1);  // the background colour ...
    CGContextFillRect(floating.get(), CGRectMake(0, 0, 3, 2));
    CGContextSetRGBFillColor(floating.get(), 1, 0, 0, 1);  // ... but for one pixel
    CGContextFillRect(floating.get(), CGRectMake(0, 0, 1, 1));
    CGContextRef ready = update(d);
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(rgbAt(ready, 1, 1), (std::array<int, 3>{255, 0, 0}));
    const std::array<int, 3> behind = transparentCopy ? std::array<int, 3>{30, 20, 77} : std::array<int, 3>{255, 255, 255};
    EXPECT_EQ(rgbAt(ready, 3, 2), behind);
    EXPECT_EQ(rgbAt(ready, 5, 3), (std::array<int, 3>{50, 30, 77}));  // outside the selection
  }
  setParamUseTransparentCopy(params, 0);
}

TEST_F(ReadyToDrawTest, CachedAndScaledImages) {
  Doc d = newDocument(patterned(8, 4));
  EXPECT_EQ(newCachedReadyToDrawImage(context, d.get(), false), nullptr);  // none before an update
  EXPECT_EQ(newScaledReadyToDrawImage(context, d.get(), true, kCGInterpolationHigh, 4, 2), nullptr);
  update(d);
  CGPtr<CGImage> scaled(newScaledReadyToDrawImage(context, d.get(), false, kCGInterpolationNone, 4.9, 2.2));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(CGImageGetWidth(scaled.get()), 4u);
  EXPECT_EQ(CGImageGetHeight(scaled.get()), 2u);

  // A plain layer's image has the transparent colour keyed out.
  d.rec()->TransparentAktiv = 1;
  d.rec()->TransparentRGB = RGBColor{20 * 257, 10 * 257, 77 * 257};
  CGPtr<CGImage> keyed(newCachedReadyToDrawImage(context, d.get(), false));
  ASSERT_TRUE(keyed);
  ContextPtr drawn(ODQCreateARGBBitmapContext(8, 4));
  CGContextDrawImage(drawn.get(), CGRectMake(0, 0, 8, 4), keyed.get());
  EXPECT_EQ(pixelAt(drawn.get(), 2, 1)[0], 0);    // the keyed colour is transparent
  EXPECT_EQ(pixelAt(drawn.get(), 3, 1)[0], 255);  // its neighbour is not
}

class FilmFrameTest : public ReadyToDrawTest {
 protected:
  Doc film(std::size_t w, std::size_t h, CGContextRef frameContext) {
    Doc d = newDocument(patterned(w, h));
    d.rec()->FilmTyp = FOUR_CHAR_CODE("GIFf");
    d.rec()->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    d.rec()->FilmBilderAnz = 1;
    setFilmFrameContext(d.get(), 0, frameContext);
    return d;
  }
};

TEST_F(FilmFrameTest, FrameImagesKeepTheImageAspectRatio) {
  ContextPtr frame = patterned(300, 100);
  Doc d = film(300, 100, frame.get());
  struct Case {
    SInt32 w, h;
    std::size_t outW, outH;
  };
  for (const Case& c : {Case{100, 100, 100, 33}, Case{1, 100, 1, 1}, Case{600, 100, 300, 100}, Case{0, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    CGPtr<CGImage> image(newFilmFrameImage(d.get(), 0, c.w, c.h, true));
    if (c.outW == 0) {
      EXPECT_FALSE(image);
      continue;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image.get()), c.outW);
    EXPECT_EQ(CGImageGetHeight(image.get()), c.outH);
  }
  EXPECT_EQ(newFilmFrameImage(d.get(), 1, 10, 10, true), nullptr);   // no such frame
  EXPECT_EQ(newFilmFrameImage(d.get(), -1, 10, 10, true), nullptr);
}

TEST_F(FilmFrameTest, FrameTransparentColour) {
  ContextPtr gray(ODQCreateGrayBitmapContext(4, 2, 8));
  Doc d = film(4, 2, gray.get());
  T_FrameRecS& f = d.rec()->FilmPtr->BildArr[0];
  bool active = true;
  RGBColor color{};
  SInt32 index = -1;
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_FALSE(active);

  f.FrameTransparentAktiv = 1;
  f.FrameTransparentIndex = 7;
  f.FrameTransparentRGB = RGBColor{1, 2, 3};
  d.rec()->Palette[7] = RGBColor{100, 200, 300};
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_TRUE(active);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(color, (RGBColor{100, 200, 300}));  // a grey frame's colour is its palette entry
  f.FrameTransparentIndex = 300;  // hostile: outside the table
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_EQ(color, (RGBColor{0, 0, 0}));

  ContextPtr rgb = patterned(4, 2);
  setFilmFrameContext(d.get(), 0, rgb.get());
  getFilmFrameTransparentColor(d.get(), 0, &active, &color, &index);
  EXPECT_EQ(color, (RGBColor{1, 2, 3}));
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The ready context composes plain layers by rows; what it shows must be what the general
// compositor draws: layers placed off the origin, partly outside, at an opacity.
TEST_F(ReadyToDrawTest, ComposingByRowsMatchesTheGeneralCompositor) {
  for (bool withAlpha : {true, false}) {
    SCOPED_TRACE(withAlpha);
    defaults->setBool(withAlpha, "ODDisplayWithAlpha");
    Doc d = newDocument(patterned(9, 7));
    d.rec()->HFarbe = RGBColor{0, 30000, 65535};
    ODLayerList* layers = getLayerList(d.get());
    auto top = std::make_shared<ODBitmapLayer>();
    top->setImageContext(filledContext(5, 4, 32, false, 9).get());
    top->setImageAlphaContext(filledContext(5, 4, 8, true, 40).get());
    top->setPosition(CGPoint{6, -1});
    top->setOpacity(0.5);
    layers->insert(layers->begin(), top);
    getLayerList(d.get())->back()->setImageAlphaContext(filledContext(9, 7, 8, true, 1).get());
    CGContextRef ready = update(d);
    ASSERT_NE(ready, nullptr);
    ContextPtr reference(ODQCreateBitmapContextLike(ready, 9, 7));
    fillAndCompositeLayers(context, reference.get(), d.rec()->HFarbe, nullptr, *layers, withAlpha,
                           CGRectMake(0, 0, 9, 7), 0, nullptr);
    for (std::size_t y = 0; y < 7; ++y)
      for (std::size_t x = 0; x < 9; ++x)
        for (int k = 0; k < 4; ++k)
          ASSERT_NEAR(pixelAt(ready, x, y)[k], pixelAt(reference.get(), x, y)[k], 1) << x << ", " << y << ": " << k;
  }
}

}  // namespace
}  // namespace od
