#include "Backend/Shared/Entries/FilterResultEntries.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Editing/BrushFilters.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/ODSelectionRegion.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"

namespace od {
namespace {

using namespace testsupport;
using ImagePtr = CGPtr<CGImage>;

/// An ARGB image whose pixel (x, y) (y from the top) is the straight colour a, r, g, b.
ImagePtr argbImage(std::size_t w, std::size_t h,
                   const std::function<std::array<std::uint8_t, 4>(std::size_t, std::size_t)>& colour) {
  ContextPtr c(ODQCreateARGBBitmapContext(w, h));
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c.get()));
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const auto v = colour(x, y);
      std::uint8_t* p = base + y * CGBitmapContextGetBytesPerRow(c.get()) + x * 4;
      p[0] = v[0];
      for (int i = 1; i < 4; ++i) p[i] = std::uint8_t(v[std::size_t(i)] * v[0] / 255);  // premultiplied
    }
  return ImagePtr(CGBitmapContextCreateImage(c.get()));
}

ImagePtr opaqueImage(std::size_t w, std::size_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return argbImage(w, h, [&](std::size_t, std::size_t) { return std::array<std::uint8_t, 4>{255, r, g, b}; });
}

/// The alpha byte of (x, y), y from the top.
std::uint8_t alphaAt(CGContextRef alpha, std::size_t x, std::size_t y) {
  return static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha))[y * CGBitmapContextGetBytesPerRow(alpha) + x];
}

class FilterResultEntries : public CoreFixture {};

TEST_F(FilterResultEntries, GreyDocumentTurnsInto32BitsAndUndoes) {
  Doc d = newDocument(grayFilled(6, 4, 0.5));
  d.rec()->FarbModus = 3;
  const std::uint64_t before = documentHash(d.get());
  ASSERT_TRUE(applyFilteredImageToDoc(context, d.get(), opaqueImage(6, 4, 200, 30, 10).get(), nullptr, true,
                                      kUndoActionPlugIn, true));
  EXPECT_EQ(d.rec()->BitsProPixel, 32);
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 5, 3), (std::array<std::uint8_t, 3>{200, 30, 10}));
  const std::uint64_t after = documentHash(d.get());
  expectUndoThenRedo(d, before, after);
}

// Only a result with transparency gives an opaque picture an alpha channel: an opaque
// result (a blur of an RGB picture) leaves it RGB, whether or not alpha is allowed.
TEST_F(FilterResultEntries, TransparentResultAreasBecomeTransparentAlpha) {
  // Left half transparent, right half opaque.
  ImagePtr halves = argbImage(8, 2, [](std::size_t x, std::size_t) {
    return std::array<std::uint8_t, 4>{std::uint8_t(x < 4 ? 0 : 255), 10, 20, 30};
  });
  ImagePtr opaque = opaqueImage(8, 2, 10, 20, 30);
  struct Case {
    CGImageRef result;
    bool addAlpha;
    bool hasAlpha;
  };
  for (const Case k : {Case{halves.get(), true, true}, Case{halves.get(), false, false},
                       Case{opaque.get(), true, false}}) {
    SCOPED_TRACE(testing::Message() << k.addAlpha << (k.result == opaque.get() ? " opaque" : " halves"));
    Doc d = newDocument(solidContext(8, 2, 90, 90, 90));
    ASSERT_TRUE(applyFilteredImageToDoc(context, d.get(), k.result, nullptr, false, kUndoActionPlugIn,
                                        k.addAlpha));
    EXPECT_FALSE(d.bridge->undo.canUndo());  // the batch form records nothing
    CGContextRef alpha = getCurrentAlphaContext(d.get());
    ASSERT_EQ(alpha != nullptr, k.hasAlpha);
    if (alpha) {
      EXPECT_EQ(alphaAt(alpha, 1, 1), 255);
      EXPECT_EQ(alphaAt(alpha, 6, 0), 0);
    }
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 6, 1), (std::array<std::uint8_t, 3>{10, 20, 30}));
    removeOpenDocument(d.get());
  }
}

TEST_F(FilterResultEntries, RectangularSelectionChangesOnlyItsPixelsAndAlpha) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(10, 8, 8));
  std::memset(CGBitmapContextGetData(alpha.get()), 77, CGBitmapContextGetBytesPerRow(alpha.get()) * 8);
  Doc d = newDocument(solidContext(10, 8, 90, 90, 90), alpha);
  auto region = ODSelectionRegion::initEmptyWithSize(CGSize{10, 8});
  region->addRect(CGRectMake(2, 2, 4, 3));  // columns 2-5, Quartz rows 2-4: memory rows 3-5
  applyFilteredImageToDoc(context, d.get(), opaqueImage(10, 8, 0, 0, 255).get(), region.get(), false,
                          kUndoActionPlugIn, true);
  CGContextRef image = getCurrentImageContext(d.get());
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 6;
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      EXPECT_EQ(rgbAt(image, x, y), inside ? (std::array<std::uint8_t, 3>{0, 0, 255})
                                           : (std::array<std::uint8_t, 3>{90, 90, 90}));
      EXPECT_EQ(alphaAt(getCurrentAlphaContext(d.get()), x, y), inside ? 0 : 77);
    }
}

TEST_F(FilterResultEntries, FloatingSelectionTakesTheResultInItsOwnCoordinates) {
  Doc d = newDocument(solidContext(10, 8, 90, 90, 90));
  addRectToSelection(context, d.get(), CGRectMake(3, 2, 4, 3));
  floatSelection(context, d.get());
  ASSERT_TRUE(hasSelectionContext(d.get()));
  CGContextRef selection = getSelectionContext(d.get());
  ASSERT_EQ(CGBitmapContextGetWidth(selection), 4u);
  auto region = copySelectionRegion(d.get());
  applyFilteredImageToDoc(context, d.get(), opaqueImage(4, 3, 0, 200, 0).get(), region.get(), false,
                          kUndoActionPlugIn, true);
  selection = getSelectionContext(d.get());
  for (std::size_t y = 0; y < 3; ++y)
    for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(rgbAt(selection, x, y), (std::array<std::uint8_t, 3>{0, 200, 0}));
  // The result is opaque: the picture gets no alpha channel for it.
  EXPECT_FALSE(getCurrentAlphaContext(d.get()));
  if (CGContextRef mask = getSelectionMaskContext(d.get())) {
    EXPECT_EQ(alphaAt(mask, 1, 1), 0);
  }
}

TEST_F(FilterResultEntries, NamedFilterResultOverOrInsteadOfTheInput) {
  // The output: the named gamma filter's picture, its left half made transparent.
  struct Case {
    bool inputAsBackground;
    std::uint8_t leftAlpha;  // inverted alpha written for the left half
  };
  // Over the input the result covers the picture: it stays without alpha.
  for (const Case k : {Case{false, 255}, Case{true, 0}}) {
    SCOPED_TRACE(k.inputAsBackground);
    Doc d = newDocument(solidContext(8, 4, 100, 150, 200));
    ImagePtr input(copyDocCGImage(d.get(), true, false, false, CGSize{0, 0}, false));
    auto gamma = ODBrushFilter::filterWithName("CIGammaAdjust");
    ASSERT_TRUE(gamma);
    gamma->setValue("inputPower", {2.0});
    ImagePtr filtered(gamma->createOutputImage(input.get()));
    ASSERT_TRUE(filtered);
    ContextPtr cut(ODQCreateARGBBitmapContext(8, 4));
    CGContextDrawImage(cut.get(), CGRectMake(0, 0, 8, 4), filtered.get());
    CGContextClearRect(cut.get(), CGRectMake(0, 0, 4, 4));
    ImagePtr output(CGBitmapContextCreateImage(cut.get()));
    const auto gammaColour = rgbAt(cut.get(), 6, 1);
    const std::uint64_t before = documentHash(d.get());
    ASSERT_TRUE(applyCoreImageFilterToDoc(context, d.get(), input.get(), output.get(), k.inputAsBackground, nullptr,
                                          true));
    CGContextRef image = getCurrentImageContext(d.get());
    EXPECT_NE(gammaColour, (std::array<std::uint8_t, 3>{100, 150, 200}));
    EXPECT_EQ(rgbAt(image, 6, 1), gammaColour);
    if (k.inputAsBackground) {
      EXPECT_EQ(rgbAt(image, 1, 1), (std::array<std::uint8_t, 3>{100, 150, 200}));
    }
    CGContextRef alpha = getCurrentAlphaContext(d.get());
    ASSERT_EQ(alpha != nullptr, !k.inputAsBackground);
    if (alpha) {
      EXPECT_EQ(alphaAt(alpha, 1, 1), k.leftAlpha);
      EXPECT_EQ(alphaAt(alpha, 6, 1), 0);
    }
    expectUndoThenRedo(d, before, documentHash(d.get()));  // step "Plug-in"
    removeOpenDocument(d.get());
  }
}

// A face-coloured picture with two red pupils, red lips (wide) and a red shirt (large):
// only the pupils are eyes.
ContextPtr portrait() {
  return rgbContext(200, 150, [](std::size_t x, std::size_t y) {
    auto inDisc = [&](int cx, int cy) { return (int(x) - cx) * (int(x) - cx) + (int(y) - cy) * (int(y) - cy) <= 36; };
    if (inDisc(70, 50) || inDisc(130, 50)) return std::array<std::uint8_t, 3>{200, 30, 40};
    if (x >= 80 && x < 120 && y >= 90 && y < 98) return std::array<std::uint8_t, 3>{180, 60, 70};
    if (x < 60 && y >= 90) return std::array<std::uint8_t, 3>{210, 20, 30};
    return std::array<std::uint8_t, 3>{220, 170, 140};
  });
}

TEST_F(FilterResultEntries, RedEyeRemovalRepairsThePupilsOnlyAndUndoes) {
  Doc d = newDocument(portrait());
  const std::uint64_t before = documentHash(d.get());
  ASSERT_TRUE(autoRedEyeDoc(context, d.get()));
  CGContextRef image = getCurrentImageContext(d.get());
  for (std::size_t x : {70u, 130u, 67u, 133u}) EXPECT_EQ(rgbAt(image, x, 50), (std::array<std::uint8_t, 3>{35, 30, 40}));
  EXPECT_EQ(rgbAt(image, 100, 94), (std::array<std::uint8_t, 3>{180, 60, 70}));  // lips
  EXPECT_EQ(rgbAt(image, 30, 120), (std::array<std::uint8_t, 3>{210, 20, 30}));  // shirt
  EXPECT_EQ(rgbAt(image, 100, 20), (std::array<std::uint8_t, 3>{220, 170, 140}));
  expectUndoThenRedo(d, before, documentHash(d.get()));  // step "Red Eye"

  // No eyes: nothing changes and nothing is recorded.
  Doc plain = newDocument(solidContext(40, 30, 220, 170, 140));
  const std::uint64_t plainBefore = documentHash(plain.get());
  EXPECT_FALSE(autoRedEyeDoc(context, plain.get()));
  EXPECT_EQ(documentHash(plain.get()), plainBefore);
  EXPECT_FALSE(plain.bridge->undo.canUndo());
}

TEST_F(FilterResultEntries, AutomaticEnhancementStretchesADullPictureAndLeavesASoundOne) {
  // Dull: luminance 90 … 150 of a faint blue-grey. After: the range reaches both ends and
  // the colours are further from their grey.
  Doc dull = newDocument(rgbContext(64, 16, [](std::size_t x, std::size_t) {
    const auto v = std::uint8_t(90 + x);
    return std::array<std::uint8_t, 3>{v, v, std::uint8_t(v + 12)};
  }));
  const std::uint64_t before = documentHash(dull.get());
  ASSERT_TRUE(autoEnhanceDoc(context, dull.get(), true));
  CGContextRef image = getCurrentImageContext(dull.get());
  EXPECT_LE(rgbAt(image, 0, 8)[0], 6);
  EXPECT_GE(rgbAt(image, 63, 8)[2], 249);
  const auto mid = rgbAt(image, 32, 8);
  EXPECT_GT(int(mid[2]) - int(mid[0]), 12);
  expectUndoThenRedo(dull, before, documentHash(dull.get()));  // step "Auto Enhancement"

  // A full grey ramp needs nothing: no change, no step.
  Doc sound = newDocument(rgbContext(256, 4, [](std::size_t x, std::size_t) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x), std::uint8_t(x), std::uint8_t(x)};
  }));
  const std::uint64_t soundBefore = documentHash(sound.get());
  EXPECT_FALSE(autoEnhanceDoc(context, sound.get(), true));
  EXPECT_EQ(documentHash(sound.get()), soundBefore);
  EXPECT_FALSE(sound.bridge->undo.canUndo());

  // The batch's form records no step; a given chain is written the same way.
  Doc batch = newDocument(patterned(6, 5, 9));
  const std::uint64_t batchBefore = documentHash(batch.get());
  EXPECT_FALSE(applyFilterChainToDoc(context, batch.get(), {}));
  auto gamma = ODBrushFilter::filterWithName("CIGammaAdjust");
  gamma->setValue("inputPower", {0.5});
  EXPECT_TRUE(applyFilterChainToDoc(context, batch.get(), {gamma, gamma}));
  EXPECT_NE(documentHash(batch.get()), batchBefore);
  EXPECT_FALSE(batch.bridge->undo.canUndo());
}

TEST_F(FilterResultEntries, GreyPictureKeepsItsTransparencyThroughAResultWithoutAddedAlpha) {
  // Left half transparent. The result of red eye or automatic enhancement is the picture
  // with its own alpha; converting the grey picture to colour used to drop the alpha.
  ContextPtr alpha(ODQCreateGrayBitmapContext(6, 2, 8));
  for (std::size_t y = 0; y < 2; ++y)
    for (std::size_t x = 0; x < 3; ++x)
      static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()))[y * CGBitmapContextGetBytesPerRow(alpha.get()) + x] =
          255;
  Doc d = newDocument(grayFilled(6, 2, 0.5), alpha);
  ImagePtr picture(copyDocCGImage(d.get(), true, false, false, CGSize{0, 0}, false));
  ASSERT_TRUE(picture);
  ASSERT_TRUE(applyFilteredImageToDoc(context, d.get(), picture.get(), nullptr, false, kUndoActionAutoEnhancement,
                                      false));
  EXPECT_EQ(d.rec()->BitsProPixel, 32);
  ASSERT_TRUE(getCurrentAlphaContext(d.get()));
  EXPECT_EQ(alphaAt(getCurrentAlphaContext(d.get()), 1, 0), 255);
  EXPECT_EQ(alphaAt(getCurrentAlphaContext(d.get()), 4, 1), 0);
}

}  // namespace
}  // namespace od
