/*
 * Turns and aligns small patterned pictures, then checks sizes, corner pixels, whole buffers and
 * undo state. The fixture tests work on documents and go through the layer, current-image and
 * align entry points, with the rotate settings written to the shared params before the call. The
 * mapping tests need no document and call the pixel mapping or the canvas computation directly.
 * Where a result can be known exactly (no turn, undo, a failed call) the comparison is byte for
 * byte, so the expected bytes are copied before the call that might change them.
 */
#include "Backend/Shared/ImageOps/FreeRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageOps/TurnTestSupport.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using ContextPtr = CGPtr<CGContext>;

using testsupport::bytesOf;
using testsupport::fillPattern;

// Fixed holds 16 fraction bits, so 17.5 becomes 1,146,880 exactly; finer fractions are cut towards
// zero.
constexpr Fixed fixedDegrees(double d) { return Fixed(d * 65536); }

class FreeRotationTest : public testsupport::CoreFixture {
 protected:
  // Sets a background whose three components differ, so a corner filled with swapped channels
  // would fail. The unused byte gets a definite value because whole-buffer comparisons take it in
  // too.
  testsupport::Doc pictureDocument(std::size_t w, std::size_t h) {
    ContextPtr image(ODQCreateXRGBBitmapContext(w, h));
    fillPattern(image.get(), 1);
    ODQSetUnusedComponent(image.get(), 1.0);
    testsupport::Doc d = newDocument(image);
    d.rec()->HFarbe = RGBColor{0xABAB, 0xCDCD, 0xEFEF};
    return d;
  }
};

// Runs the same cases through the layer and the current-image rotation, which must agree on size,
// corner colour and transparency.
TEST_F(FreeRotationTest, TurnedSizesCornersAndTransparency) {
  struct Case {
    double degrees;
    SInt32 algorithm;
    bool interpolate, addAlpha;
    SInt64 width, height;
    bool transparentCorners;
  };
  // For 30 degrees the box is 200 cos 30 + 100 sin 30 = 223.2 wide and 200 sin 30 + 100 cos 30 =
  // 186.6 high, hence 223 x 187. At 90 degrees the sides simply swap.
  const Case cases[] = {
      {90, 0, false, false, 100, 200, false},
      {30, 0, false, false, 223, 187, false},
      {30, 1, false, false, 223, 187, false},
      {30, 1, true, false, 223, 187, false},
      {30, 1, true, true, 223, 187, true},  // the corners become transparent instead
  };
  for (const Case& c : cases) {
    for (const bool layers : {true, false}) {
      // A fresh document per run, since the rotation replaces the picture and its size.
      testsupport::Doc d = pictureDocument(200, 100);
      setParamRotationAlgorithm(params, c.algorithm);
      const bool ok = layers ? rotateLayersByAngle(context, d.get(), true, fixedDegrees(c.degrees), c.interpolate, c.addAlpha)
                             : rotateCurrentImageByAngle(context, d.get(), true, fixedDegrees(c.degrees), c.interpolate,
                                                         c.addAlpha);
      ASSERT_TRUE(ok);
      EXPECT_EQ(d.rec()->Breite, c.width) << c.degrees << " " << layers;
      EXPECT_EQ(d.rec()->Hoehe, c.height);
      CGContextRef image = getCurrentImageContext(d.get());
      ASSERT_EQ(CGBitmapContextGetWidth(image), std::size_t(c.width));
      // A quarter turn covers its canvas completely, so there are no blank corners to look at.
      if (c.degrees == 90) continue;
      CGContextRef alpha = getCurrentAlphaContext(d.get());
      EXPECT_EQ(alpha != nullptr, c.transparentCorners);
      // The four extreme pixels lie outside the turned picture at 30 degrees, so they show what
      // the uncovered area was given.
      for (const auto& [x, y] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}}) {
        const std::uint8_t* px = testsupport::pixelAt(image, std::size_t(x), std::size_t(y));
        if (c.transparentCorners) {
          // The separate alpha is inverted: 255 means fully transparent.
          EXPECT_EQ(testsupport::pixelAt(alpha, std::size_t(x), std::size_t(y))[0], 255);
        } else {
          // Byte 0 is the unused component, so red starts at 1. The 16-bit 0xABAB comes out as its
          // high byte, 0xAB.
          EXPECT_EQ(px[1], 0xAB);
          EXPECT_EQ(px[2], 0xCD);
          EXPECT_EQ(px[3], 0xEF);
        }
      }
    }
  }
}

// With the crop on, 10 degrees leaves 180 x 63 of the turned canvas, while 50 degrees is past the
// limit and keeps its full size.
TEST_F(FreeRotationTest, AutoCropCutsTheBlankMarginsWithin45Degrees) {
  setParamRotationUseAutoCrop(params, 1);
  struct Case {
    double degrees;
    SInt64 width, height;  // the turned canvas less the cut margins
  };
  // 10 degrees: a 214 x 133 canvas (corners rounded one by one) less 2 x 17 columns and
  // 2 x 35 rows (100 sin 10 = 17.4, 200 sin 10 = 34.7); 50 degrees: nothing cut.
  for (const Case& c : {Case{10, 214 - 34, 133 - 70}, Case{50, 205, 217}}) {
    testsupport::Doc d = pictureDocument(200, 100);
    ASSERT_TRUE(rotateCurrentImageByAngle(context, d.get(), true, fixedDegrees(c.degrees), false, false));
    EXPECT_EQ(d.rec()->Breite, c.width) << c.degrees;
    EXPECT_EQ(d.rec()->Hoehe, c.height) << c.degrees;
    // The record's size and the bitmap's own must change together; a crop applied to only one of
    // them would fail here.
    EXPECT_EQ(CGBitmapContextGetHeight(getCurrentImageContext(d.get())), std::size_t(c.height));
  }
}

// Without a turn the sample points fall on whole pixels, so even bilinear sampling must give back
// the exact values, at 8 and at 16 bits per component.
TEST(FreeRotationMapping, ZeroDegreesReproducesThePicture) {
  for (const bool wide : {false, true}) {
    ContextPtr source(wide ? ODQCreateRGB16BitmapContext(31, 17, false) : ODQCreateXRGBBitmapContext(31, 17));
    fillPattern(source.get(), 4);
    // Starts as true so that the check below proves the call wrote false.
    bool carriesAlpha = true;
    ContextPtr turned(createRotatedContextByMapping(source.get(), nullptr, 1, RGBColor{}, true, false, 0, &carriesAlpha));
    ASSERT_TRUE(turned);
    EXPECT_FALSE(carriesAlpha);
    // The turned picture is expected with a full unused component, so the source gets the same
    // before the buffers are compared.
    ODQSetUnusedComponent(source.get(), 1.0);
    EXPECT_EQ(bytesOf(turned.get()), bytesOf(source.get())) << wide;
  }
}

TEST(FreeRotationMapping, PackedDepthsMapLikeBytes) {
  // A picture of 1, 2 and 4-bit pixels turned by the mapping lands where the same
  // values held one per byte land.
  std::mt19937 random(7);
  // An odd width leaves rows that end inside a byte: 37 one-bit pixels take 5 bytes with 3 bits to
  // spare.
  constexpr std::size_t w = 37, h = 23, dw = 60, dh = 60;
  for (const int bits : {1, 2, 4}) {
    const std::size_t packedRow = (w * bits + 7) / 8, packedOut = (dw * bits + 7) / 8;
    std::vector<std::uint8_t> packed(packedRow * h), values(w * h);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const unsigned v = random() & ((1u << bits) - 1);
        values[y * w + x] = std::uint8_t(v);
        // Packs from the high bits down. With 2 bits, pixel 5 starts at bit 10, which is byte 1,
        // shifted left by 8 - 2 - 2 = 4.
        packed[y * packedRow + x * bits / 8] |= std::uint8_t(v << (8 - bits - int(x * bits % 8)));
      }
    RotationMapping m;
    m.degrees = 33;
    // These offsets put the source's origin at (12, -5), above the destination, so the picture is
    // partly cut off as well as surrounded by blank pixels.
    m.offsetX = 12;
    m.offsetY = -5;
    m.interpolate = true;  // ignored below 32 bits per pixel
    // Both outputs start at zero because the mapping leaves pixels without a source untouched;
    // they then compare equal too.
    std::vector<std::uint8_t> packedOutBuffer(packedOut * dh, 0), bytesOut(dw * dh, 0);
    m.bitsPerPixel = bits;
    mapRotatedPixels(packed.data(), packedRow, w, h, packedOutBuffer.data(), packedOut, dw, dh, m);
    // Only the depth changes between the two calls, so a difference can come only from the
    // packing.
    m.bitsPerPixel = 8;
    mapRotatedPixels(values.data(), w, w, h, bytesOut.data(), dw, dw, dh, m);
    for (std::size_t y = 0; y < dh; ++y)
      for (std::size_t x = 0; x < dw; ++x) {
        const unsigned got = (packedOutBuffer[y * packedOut + x * bits / 8] >> (8 - bits - int(x * bits % 8))) &
                             ((1u << bits) - 1);
        ASSERT_EQ(got, bytesOut[y * dw + x]) << bits << " bits at " << x << "," << y;
      }
  }
}

// A document recorded as 1 bit holds its picture in an 8-bit grey context. Interpolation and added
// alpha are both requested, yet the result may contain neither grey steps nor an alpha.
TEST_F(FreeRotationTest, OneBitPicturesStayOneBit) {
  ContextPtr image(ODQCreateGrayBitmapContext(40, 30, 8));
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(image.get()));
  // Runs of three black and three white bytes give plenty of edges where blending would show up as
  // values between 0 and 255.
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(image.get()); ++i) p[i] = (i / 3) % 2 ? 255 : 0;
  testsupport::Doc d = newDocument(image);
  d.rec()->BitsProPixel = 1;
  d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
  ASSERT_TRUE(rotateLayersByAngle(context, d.get(), true, fixedDegrees(45), true, true));
  EXPECT_EQ(d.rec()->BitsProPixel, 1);
  CGContextRef turned = getCurrentImageContext(d.get());
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(turned), 8u);
  for (std::uint8_t v : bytesOf(turned)) ASSERT_TRUE(v == 0 || v == 255);
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
}

// Passes false for noUndo, so the step is recorded and can be taken back.
TEST_F(FreeRotationTest, UndoRestoresThePicture) {
  testsupport::Doc d = pictureDocument(60, 40);
  const auto before = bytesOf(getCurrentImageContext(d.get()));
  setParamRotationAlgorithm(params, 1);
  ASSERT_TRUE(rotateLayersByAngle(context, d.get(), false, fixedDegrees(17.5), true, true));
  EXPECT_NE(d.rec()->Breite, 60);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Rotate");
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(d.rec()->Breite, 60);
  EXPECT_EQ(d.rec()->Hoehe, 40);
  EXPECT_EQ(bytesOf(getCurrentImageContext(d.get())), before);
  // The document had no alpha before the turn, so undo has to remove the added one as well as
  // restore the pixels.
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
}

// No turn, scale 1 and the same point in both pictures mean no shift, so the common canvas is the
// original 50 x 40 and the pixels must not change.
TEST_F(FreeRotationTest, AligningInPlaceKeepsBothPictures) {
  testsupport::Doc a = pictureDocument(50, 40);
  testsupport::Doc b = pictureDocument(50, 40);
  ContextPtr mask(ODQCreateGrayBitmapContext(50, 40, 8));
  // Only the second document gets an alpha, so the check below covers both losing one and having
  // none.
  setCurrentAlphaContext(b.get(), mask.get());
  const auto pictureA = bytesOf(getCurrentImageContext(a.get()));
  const auto pictureB = bytesOf(getCurrentImageContext(b.get()));
  ASSERT_TRUE(alignDocumentPair(context, a.get(), b.get(), 0, 1, 20, 15, 20, 15));
  for (const auto* d : {&a, &b}) {
    EXPECT_EQ(d->rec()->Breite, 50);
    EXPECT_EQ(d->rec()->Hoehe, 40);
    EXPECT_EQ(getCurrentAlphaContext(d->get()), nullptr);
    EXPECT_EQ(d->bridge->undo.undoActionName(), "Align");
  }
  EXPECT_EQ(bytesOf(getCurrentImageContext(a.get())), pictureA);
  EXPECT_EQ(bytesOf(getCurrentImageContext(b.get())), pictureB);
}

TEST(FreeRotationMapping, PicturesWiderThan32767PixelsMapWhole) {
  // c x xx in 32 bits wrapped from column 32,768 on and the right part came out as fill.
  ContextPtr source(ODQCreateGrayBitmapContext(40000, 2, 8));
  fillPattern(source.get(), 2);
  ContextPtr turned(createRotatedContextByMapping(source.get(), nullptr, 1, RGBColor{}, false, false, 0, nullptr));
  ASSERT_TRUE(turned);
  EXPECT_EQ(bytesOf(turned.get()), bytesOf(source.get()));
  // Only the size is computed here, with no bitmap made: 40000 cos 30 + 30000 sin 30 = 49,641.0
  // and 40000 sin 30 + 30000 cos 30 = 45,980.8.
  const TurnedCanvas canvas = computeTurnedCanvas(40000, 30000, 30);
  EXPECT_EQ(canvas.width, 49641);
  EXPECT_EQ(canvas.height, 45981);
}

TEST_F(FreeRotationTest, AFailedLayerLeavesNoLayerTurned) {
  // The second layer's turned canvas (about 2^37 pixels) cannot be made; the first
  // layer was already turned and installed before.
  for (const SInt32 algorithm : {0, 1}) {
    testsupport::Doc d = pictureDocument(30, 20);
    setParamRotationAlgorithm(params, algorithm);
    const auto before = bytesOf(getCurrentImageContext(d.get()));
    auto tall = std::make_shared<ODBitmapLayer>();
    // The strip is 1 x 524,288 and cheap to hold, but at 45 degrees its box is about 370,728 on
    // each side.
    ContextPtr strip(ODQCreateGrayBitmapContext(1, std::size_t(1) << 19, 8));
    tall->setImageContext(strip.get());
    getLayerList(d.get())->push_back(tall);
    EXPECT_FALSE(rotateLayersByAngle(context, d.get(), false, fixedDegrees(45), false, false));
    EXPECT_EQ(d.rec()->Breite, 30);
    EXPECT_EQ(bytesOf(getLayerList(d.get())->front()->imageContext()), before) << algorithm;
    // Compares the pointer, not the pixels: the layer must still hold the very same context.
    EXPECT_EQ(getLayerList(d.get())->back()->imageContext(), strip.get());
    // Undo was requested, but a failed rotation must not leave a step behind.
    EXPECT_FALSE(d.bridge->undo.canUndo());
  }
}

}  // namespace
}  // namespace od
