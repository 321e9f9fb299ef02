#include "Backend/Shared/ImageOps/DocumentScaling.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using testsupport::ContextPtr;
using testsupport::filledContext;
using testsupport::pixelHash;
using testsupport::rowOf;

class DocumentScalingTest : public testsupport::CoreFixture {};

TEST_F(DocumentScalingTest, PathRuleChoosesResamplerOrDrawing) {
  struct Case {
    SInt32 algorithm;
    std::int64_t bitsPerPixel, width, height;
    bool resampler;
  };
  const Case cases[] = {
      {10, 32, 500, 400, true},    // a photo at 50 % with Lanczos 3
      {10, 8, 500, 400, false},    // grey or indexed: drawn whatever the algorithm
      {11, 32, 15, 200, false},    // one side below 16
      {11, 64, 16, 16, true},
      {3, 32, 500, 400, false},    // drawing algorithms
      {12, 32, 100, 100, true},    // reaches the resampler, which refuses it
  };
  for (const Case& c : cases)
    EXPECT_EQ(usesResamplerPath(c.algorithm, c.bitsPerPixel, c.width, c.height), c.resampler) << c.algorithm;

  // Drawn bitmaps come out as createScaledContext draws them.
  for (auto [bpp, w, h] : {std::tuple{8, 40, 30}, std::tuple{32, 15, 200}}) {
    ContextPtr source = filledContext(60, 50, std::size_t(bpp), bpp == 8, 3);
    ContextPtr viaRule(createContextScaledByPathRule(context, source.get(), w, h, bpp, 11, false, 1));
    ContextPtr drawn(createScaledContext(context, source.get(), w, h, bpp, 11, false));
    ASSERT_TRUE(viaRule && drawn);
    EXPECT_EQ(pixelHash(viaRule.get()), pixelHash(drawn.get())) << bpp;
  }

  // Sizes from factors round halves away from zero; a product past the 32-bit sides is
  // out of range instead of wrapping round to a small size.
  EXPECT_EQ(scaledSide(5, 0.5), 3);
  EXPECT_EQ(scaledSide(1, 0.4), 0);
  EXPECT_EQ(scaledSide(100, 42949673.46), kMaxCanvasSide + 1);
  EXPECT_EQ(scaledSide(100, std::nan("")), kMaxCanvasSide + 1);
}

TEST_F(DocumentScalingTest, SingleLayerScalerKeepsRecordAlphaAndZoomConsistent) {
  ContextPtr image = filledContext(100, 80, 32, false, 1);
  ContextPtr alpha = filledContext(100, 80, 8, true, 5);
  auto doc = newDocument(image, alpha);
  doc.rec()->displayXFak = doc.rec()->displayYFak = 2;
  const std::uint64_t before = pixelHash(getCurrentImageContext(doc.get()));

  scaleDocumentImage(context, doc.get(), 0, 0, false, true, 0.5, 0.25, 1, 10, false);
  EXPECT_EQ(doc.rec()->Breite, 50);
  EXPECT_EQ(doc.rec()->Hoehe, 20);
  EXPECT_EQ(CGBitmapContextGetWidth(getCurrentImageContext(doc.get())), 50u);
  EXPECT_EQ(CGBitmapContextGetHeight(getCurrentAlphaContext(doc.get())), 20u);
  EXPECT_EQ(doc.rec()->displayXFak, 1);
  EXPECT_EQ(doc.bridge->undo.undoActionName(), "Scale");
  doc.bridge->undo.undo();
  EXPECT_EQ(doc.rec()->Breite, 100);
  EXPECT_EQ(pixelHash(getCurrentImageContext(doc.get())), before);

  // Algorithm 12 reaches the resampler, which refuses it: nothing changes.
  scaleDocumentImage(context, doc.get(), 40, 40, true, false, 0, 0, 1, 12, false);
  EXPECT_EQ(doc.rec()->Breite, 100);
  EXPECT_EQ(pixelHash(getCurrentImageContext(doc.get())), before);
  // A factor whose product wraps 32 bits round to 50 pixels changes nothing either.
  scaleDocumentImage(context, doc.get(), 0, 0, false, false, 42949673.46, 1, 1, 6, false);
  EXPECT_EQ(doc.rec()->Breite, 100);

  // A 1-pixel-wide image scaled by 0.4 stays 1 pixel wide in both scalers.
  for (bool layered : {false, true}) {
    auto thin = newDocument(filledContext(1, 40, 32, false, 2));
    if (layered)
      scaleLayeredDocument(context, thin.get(), 0, 0, false, false, 0.4, 0.4, 1, 6, false);
    else
      scaleDocumentImage(context, thin.get(), 0, 0, false, false, 0.4, 0.4, 1, 6, false);
    EXPECT_EQ(thin.rec()->Breite, 1) << layered;
    EXPECT_EQ(thin.rec()->Hoehe, 16) << layered;
    EXPECT_EQ(CGBitmapContextGetWidth(getCurrentImageContext(thin.get())), 1u) << layered;
  }
}

TEST_F(DocumentScalingTest, GeneralEntryTellsWhetherEveryBitmapWasScaled) {
  // 200000 x 200000 pixels need more memory than any bitmap may have: no context is made.
  struct Case {
    bool layered;
    std::int64_t width, height;
    bool scaled;
  } cases[] = {{false, 30, 20, true}, {false, 200000, 200000, false}, {false, 0, 20, false},
               {true, 30, 20, true},  {true, 200000, 200000, false}};
  for (const Case& c : cases) {
    auto doc = newDocument(filledContext(600, 400, 32, false, 1));
    if (c.layered) {
      // Small enough that its own scaled bitmap can be made.
      auto second = std::make_shared<ODBitmapLayer>();
      ContextPtr secondImage = filledContext(1, 1, 32, false, 9);
      second->setImageContext(secondImage.get());
      getLayerList(doc.get())->push_back(second);
    }
    EXPECT_EQ(scaleDocument(context, doc.get(), c.width, c.height, true, 1, 0, 0), c.scaled)
        << c.layered << " " << c.width;
    if (!c.layered) {
      EXPECT_EQ(doc.rec()->Breite, c.scaled ? c.width : 600) << c.width;
    }
  }
}

TEST_F(DocumentScalingTest, ScalingThatGivesBackItsSourceDrawsTheSamePixels) {
  // Strips of 7 rows: the drawing is cut into many pieces, and the source rows that
  // later strips no longer read are given back between them. Every row must come out
  // as the whole drawing gives it, also where a strong reduction or an enlargement
  // reaches further up the source.
  struct Case {
    SInt32 algorithm;
    std::size_t width, height;
    std::int64_t toWidth, toHeight;
  } cases[] = {
      {3, 120, 130, 108, 117},  // the command line's 90 % with Lanczos 3
      {3, 90, 160, 30, 48},     // a strong reduction
      {3, 40, 30, 70, 61},      // an enlargement
      {2, 120, 130, 71, 93},    // the triangle filter
      {1, 120, 130, 71, 93},    // no interpolation
      {10, 120, 130, 71, 93},   // the resampler, which keeps its source
  };
  T_ParameterRec* prefs = ODUserDefaultsBridge::sharedUserDefaults()->paramPtr();
  ASSERT_NE(prefs, nullptr);
  const SInt64 savedAlgorithm = prefs->scalingAlgorithm;
  givingBackStripRows = 7;
  for (const Case& c : cases) {
    prefs->scalingAlgorithm = c.algorithm;
    auto whole = newDocument(filledContext(c.width, c.height, 32, false, 3));
    auto own = newDocument(filledContext(c.width, c.height, 32, false, 3));
    ASSERT_TRUE(scaleDocument(context, whole.get(), c.toWidth, c.toHeight, true, 1, 0, 0));
    ASSERT_TRUE(scaleOwnDocument(context, own.get(), c.toWidth, c.toHeight, 1));
    EXPECT_EQ(own.rec()->Breite, c.toWidth);
    EXPECT_EQ(own.rec()->Hoehe, c.toHeight);
    EXPECT_EQ(pixelHash(getCurrentImageContext(own.get())), pixelHash(getCurrentImageContext(whole.get())))
        << c.algorithm << " " << c.toWidth << " x " << c.toHeight;
    // The step stays one undoable "Scale", as scaleDocument records it.
    EXPECT_EQ(own.bridge->undo.undoActionName(), "Scale");
  }
  givingBackStripRows = 0;
  prefs->scalingAlgorithm = savedAlgorithm;
}

TEST_F(DocumentScalingTest, LayeredScalerMovesLayersAndResetsZoomOnlyWhenAsked) {
  for (bool reset : {false, true}) {
    defaults->setBool(reset, "ODResetDisplayScaleTo100PercentAfterScale");
    auto doc = newDocument(filledContext(200, 100, 32, false, 1));
    auto second = std::make_shared<ODBitmapLayer>();
    ContextPtr secondImage = filledContext(40, 20, 32, false, 9);
    second->setImageContext(secondImage.get());
    second->setPosition(CGPoint{30, 10});
    getLayerList(doc.get())->push_back(second);
    doc.rec()->displayXFak = doc.rec()->displayYFak = 2;
    scaleLayeredDocument(context, doc.get(), 100, 50, true, true, 0, 0, 1, 8, false);
    EXPECT_EQ(doc.rec()->Breite, 100);
    EXPECT_EQ(CGBitmapContextGetWidth(second->imageContext()), 20u);
    EXPECT_EQ(second->position(), (CGPoint{15, 5}));
    EXPECT_EQ(doc.rec()->displayXFak, reset ? 1 : 2);
  }
}

TEST_F(DocumentScalingTest, PixelCountAndDisplayZoomForms) {
  auto doc = newDocument(filledContext(2000, 2000, 8, true, 1));
  scaleDocumentToPixelCount(context, doc.get(), 1'000'000, false, 2);
  EXPECT_EQ(doc.rec()->Breite, 1000);
  EXPECT_EQ(doc.rec()->Hoehe, 1000);
  EXPECT_TRUE(doc.rec()->Geaendert);

  auto zoomed = newDocument(filledContext(30, 20, 32, false, 1));
  zoomed.rec()->displayXFak = 2, zoomed.rec()->displayYFak = 0.5;
  applyDisplayScaleToLayers(context, zoomed.get(), true);
  EXPECT_EQ(zoomed.rec()->Breite, 60);
  EXPECT_EQ(zoomed.rec()->Hoehe, 10);
  EXPECT_EQ(CGBitmapContextGetHeight(getCurrentImageContext(zoomed.get())), 10u);
  EXPECT_EQ(zoomed.rec()->displayXFak, 1);
}

TEST_F(DocumentScalingTest, FilmFramesFollowOrBecomeFullCanvas) {
  for (bool allFrames : {true, false}) {
    defaults->setBool(allFrames, "ODScaleMovie");
    auto doc = newDocument(filledContext(40, 20, 32, false, 1));
    T_BildRecS* r = doc.rec();
    r->FilmPtr = allocateFilmTable();
    ASSERT_TRUE(r->FilmPtr);
    r->FilmTyp = FOUR_CHAR_CODE("GIFf");
    r->FilmBilderAnz = 2;
    for (int i = 0; i < 2; ++i) {
      ContextPtr frame = filledContext(i ? 10 : 40, i ? 8 : 20, 32, false, std::uint8_t(i));
      setFilmFrameContext(doc.get(), i, frame.get());
      r->FilmPtr->BildArr[i].FrameRect = i ? LongRectangleS{4, 2, 14, 10} : LongRectangleS{0, 0, 40, 20};
    }
    r->FilmAktBild = 1;
    scaleDocument(context, doc.get(), 0, 0, false, 1, 0.5, 0.5);
    EXPECT_EQ(r->Breite, 20);
    EXPECT_EQ(r->FilmAktBild, 1) << allFrames;
    if (allFrames) {
      EXPECT_EQ(r->FilmPtr->BildArr[1].FrameRect, (LongRectangleS{2, 1, 7, 5}));
      EXPECT_EQ(CGBitmapContextGetWidth(getFilmFrameContext(doc.get(), 1)), 5u);
    } else {
      EXPECT_EQ(r->FilmPtr->BildArr[1].FrameRect, (LongRectangleS{0, 0, 20, 10}));
    }
  }
}

TEST_F(DocumentScalingTest, XRGBCopyHoldsTheSourceAtFullSize) {
  ContextPtr grey = filledContext(7, 5, 8, true, 40);
  ContextPtr copy(createXRGBCopyOfContext(grey.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(copy.get()), 32u);
  const std::uint8_t* g = testsupport::pixelAt(grey.get(), 3, 2);
  const std::uint8_t* c = testsupport::pixelAt(copy.get(), 3, 2);
  EXPECT_EQ(c[1], g[0]);
  EXPECT_EQ(c[3], g[0]);
}

}  // namespace
}  // namespace od
