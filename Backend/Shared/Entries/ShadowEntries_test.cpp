/*
 * Runs the drop shadow and feathering entries on small documents and reads single pixels of the
 * result. The picture is checked through rgbAt, transparency through the separate 8-bit alpha
 * context, in which 255 means fully transparent. Expected values follow from the linear fade of
 * the shadow or from the fade width of the feathering. The refusal and undo tests also look at the
 * document hash and the undo store, since a refused command must leave both alone.
 */
#include "Backend/Shared/Entries/ShadowEntries.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

class ShadowEntries : public CoreFixture {};

/// A binary PPM of a 32-bit context.
std::vector<std::uint8_t> ppmOf(CGContextRef c) {
  // The header announces a maximum of 255, so each pixel is exactly three bytes with no padding
  // between rows. Alpha is not written, so the file compares colours only.
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const RGB p = rgbAt(c, x, y);
      out.insert(out.end(), p.begin(), p.end());
    }
  return out;
}

/// The inverted alpha (255 transparent) at (x, y), y from the top.
std::uint8_t shadowAlphaAt(CGContextRef alpha, std::size_t x, std::size_t y) {
  // Rows are stepped by the context's bytes per row, not its width, because a bitmap row may be
  // padded. One byte per pixel is assumed, so only an 8-bit alpha context may be passed.
  return static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha))[y * CGBitmapContextGetBytesPerRow(alpha) + x];
}

TEST_F(ShadowEntries, ShadowGrowsTheCanvasAndKeepsThePictureTopLeft) {
  OD_REQUIRE_INSTALLED(test::haveTool("identify") && test::haveTool("compare"), "imagemagick");
  // Red reaches 198, green 196 and blue 148, so nothing wraps in a byte and no two pixels are
  // alike. A picture moved by even one pixel would therefore show up in the comparison below.
  ContextPtr picture = rgbContext(100, 50, [](std::size_t x, std::size_t y) {
    return RGB{std::uint8_t(2 * x), std::uint8_t(4 * y), std::uint8_t(x + y)};
  });
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("before.ppm"), ppmOf(picture.get())));
  Doc d = newDocument(picture);
  const SInt32 width = 10;
  const RGBColor white{65535, 65535, 65535};
  addDropShadow(context, d.get(), true, &width, &white);
  CGContextRef result = getCurrentImageContext(d.get());
  // The result is written out in full, 110 x 60, and the comparison crops it to the old 100 x 50
  // at the top left.
  ASSERT_TRUE(test::writeFileBytes(folder.file("after.ppm"), ppmOf(result)));
  EXPECT_EQ(d.rec()->Breite, 110);
  EXPECT_EQ(d.rec()->Hoehe, 60);
  bool ok = false;
  EXPECT_EQ(test::captureCommand("identify -format %wx%h " + folder.file("after.ppm"), &ok), "110x60");
  EXPECT_TRUE(ok);
  // compare prints the count of differing pixels on standard error.
  const std::string differing = test::captureCommand("compare -metric AE " + folder.file("before.ppm") + " '" +
                                                     folder.file("after.ppm") + "[100x50+0+0]' null: 2>&1 | cat");
  EXPECT_EQ(differing, "0");

  // The band below fades outwards; beyond the corner's radius the canvas keeps its colour.
  EXPECT_NEAR(rgbAt(result, 50, 50)[0], 88, 3);
  // Row 59 is the last of the ten rows of the band. From 88 in row 50 to 232 here the fade rises
  // by 16 a row.
  EXPECT_NEAR(rgbAt(result, 50, 59)[0], 232, 3);
  // Column 105 is five steps out from column 100, so the same fade gives 88 + 5 * 16 = 168.
  EXPECT_NEAR(rgbAt(result, 105, 30)[0], 168, 3);  // the right band, half-way out
  EXPECT_EQ(rgbAt(result, 0, 59), (RGB{255, 255, 255}));
  EXPECT_EQ(rgbAt(result, 109, 0), (RGB{255, 255, 255}));
  EXPECT_EQ(rgbAt(result, 5, 59), (RGB{255, 255, 255}));  // left of the shadow's start
  EXPECT_LT(rgbAt(result, 100, 50)[0], 100);                // the corner next to the picture
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Shadow");
}

TEST_F(ShadowEntries, ShadowOverTransparencyWhenTheLayerHasAlpha) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(40, 20, 8));  // all opaque
  Doc d = newDocument(solidContext(40, 20, 10, 20, 30), alpha);
  const SInt32 width = 8;
  // A strong red is passed so that it would stand out if the colour were used although the layer
  // has an alpha context.
  const RGBColor red{65535, 0, 0};
  addDropShadow(context, d.get(), true, &width, &red);
  CGContextRef newAlpha = getCurrentAlphaContext(d.get());
  ASSERT_NE(newAlpha, nullptr);
  EXPECT_EQ(CGBitmapContextGetWidth(newAlpha), 48u);
  EXPECT_EQ(shadowAlphaAt(newAlpha, 10, 10), 0);      // the picture
  EXPECT_EQ(shadowAlphaAt(newAlpha, 0, 27), 255);     // outside the shadow: transparent, not red
  EXPECT_EQ(shadowAlphaAt(newAlpha, 47, 0), 255);
  // 255 - 0.655 * 255 is about 88, the same strength as the grey of 88 that the shadow leaves on
  // white in the test above.
  EXPECT_NEAR(shadowAlphaAt(newAlpha, 20, 20), 255 - 0.655 * 255, 3);  // first row of the band
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 10, 10), (RGB{10, 20, 30}));
}

TEST_F(ShadowEntries, ShadowRefusesWithoutChangingOrRecording) {
  struct Case {
    const char* name;
    ContextPtr picture;
    SInt32 width;
  };
  ContextPtr grey16(ODQCreateGrayBitmapContext(100, 50, 16));
  // The two greys have fewer than 32 bits per pixel. INT_MAX added to a side of 100 no longer fits
  // in 32 bits, so the sum has to be formed in a wider type. A width of 1 << 20 gives a canvas of
  // about 1.1 million pixels a side, over 4 TB at four bytes a pixel.
  const Case cases[] = {
      {"16-bit grey", grey16, 10},
      {"8-bit grey", grayFilled(100, 50, 0.5), 10},
      {"width 0", solidContext(100, 50, 1, 2, 3), 0},
      {"negative width", solidContext(100, 50, 1, 2, 3), -3},
      {"beyond the side limit", solidContext(100, 50, 1, 2, 3), INT_MAX},
      {"beyond the memory", solidContext(100, 50, 1, 2, 3), 1 << 20},
  };
  const RGBColor white{65535, 65535, 65535};
  for (const Case& k : cases) {
    Doc d = newDocument(k.picture);
    // The hash is taken after the document is made and before the call, so equality proves that
    // the refusal came before any change.
    const std::uint64_t before = documentHash(d.get());
    addDropShadow(context, d.get(), true, &k.width, &white);
    EXPECT_EQ(documentHash(d.get()), before) << k.name;
    EXPECT_FALSE(d.bridge->undo.canUndo()) << k.name;
  }
}

TEST_F(ShadowEntries, FeatheringPixelsAreKeptWithinFiveToThreeHundred) {
  struct Case {
    SInt32 asked, kept;
  };
  // Neighbouring cases expect different values (5, 300, 20, 5), so a call that stored nothing
  // could not pass on the value left by the one before.
  for (const Case k : {Case{2, 5}, Case{1000, 300}, Case{20, 20}, Case{-7, 5}}) {
    Doc d = newDocument(solidContext(12, 12, 1, 2, 3));
    featherSelectionEdge(context, d.get(), 5, 0, k.asked, RGBColor{1, 2, 3});
    EXPECT_EQ(getParamFeatheringPixels(params), k.kept) << k.asked;
    EXPECT_EQ(getParamFeatheringKind(params), 0);
    // The colour is stored as the background even with kind 0, where the fade itself does not use
    // it.
    EXPECT_EQ(d.rec()->HFarbe, (RGBColor{1, 2, 3}));
  }
}

TEST_F(ShadowEntries, FeatheringFadesTheEdgeIntoTransparency) {
  Doc d = newDocument(solidContext(40, 40, 50, 100, 150));
  // The document starts without an alpha context, so the one read below must have been made by the
  // feathering.
  featherSelectionEdge(context, d.get(), 5, 0, 10, RGBColor{});
  CGContextRef alpha = getCurrentAlphaContext(d.get());
  ASSERT_NE(alpha, nullptr);
  // Nearly transparent at the edge, opaque from the fade width inwards, rising between.
  EXPECT_GT(shadowAlphaAt(alpha, 0, 20), 200);
  // Comparing columns 0, 3 and 6 fixes the direction of the fade without tying the test to the
  // exact curve.
  EXPECT_GT(shadowAlphaAt(alpha, 0, 20), shadowAlphaAt(alpha, 3, 20));
  EXPECT_GT(shadowAlphaAt(alpha, 3, 20), shadowAlphaAt(alpha, 6, 20));
  EXPECT_EQ(shadowAlphaAt(alpha, 20, 20), 0);
  // Column 39 is the last of 40, the mirror of column 0, so the fade must be equally strong on
  // both sides.
  EXPECT_EQ(shadowAlphaAt(alpha, 39, 20), shadowAlphaAt(alpha, 0, 20));
  // The picture's own fourth bytes carry the straight alpha.
  const auto* p = static_cast<const std::uint8_t*>(CGBitmapContextGetData(getCurrentImageContext(d.get())));
  // Byte 0 of the top-left pixel holds straight alpha, where 255 is opaque, so it is the
  // complement of the inverted value in the alpha context.
  EXPECT_EQ(p[0], 255 - shadowAlphaAt(alpha, 0, 0));
}

TEST_F(ShadowEntries, FeatheringIntoAColourConvertsAGreyPicture) {
  Doc d = newDocument(grayFilled(30, 30, 128 / 255.0));
  // Kind 1 fades into the colour, here pure red, which a grey picture cannot hold. Hence the 32
  // bits per pixel checked next, and no alpha context.
  featherSelectionEdge(context, d.get(), 5, 1, 6, RGBColor{65535, 0, 0});
  ASSERT_EQ(d.rec()->BitsProPixel, 32);
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
  CGContextRef image = getCurrentImageContext(d.get());
  const RGB edge = rgbAt(image, 0, 15);
  // At the edge the grey of 128 must have given way almost wholly to red: the red channel high,
  // green low.
  EXPECT_GT(edge[0], 220);
  EXPECT_LT(edge[1], 40);
  // Pixel (15, 15) is at least 14 pixels from each side, well beyond the fade of 6, so it keeps
  // its grey exactly.
  EXPECT_EQ(rgbAt(image, 15, 15), (RGB{128, 128, 128}));
}

TEST_F(ShadowEntries, FeatheringFollowsTheSelectionAndUndoBringsItBack) {
  Doc d = newDocument(solidContext(40, 30, 50, 100, 150));
  // The rectangle leaves 5 rows below and 30 - 5 - 20 = 5 above, so it covers the same rows
  // counted from either end.
  addRectToSelection(context, d.get(), CGRectMake(10, 5, 20, 20));  // image coordinates, origin bottom left
  featherSelectionEdge(context, d.get(), 5, 0, 5, RGBColor{});
  EXPECT_FALSE(hasSelectionRegion(d.get()));
  CGContextRef alpha = getCurrentAlphaContext(d.get());
  ASSERT_NE(alpha, nullptr);
  // Rows 5 to 24 from the top, columns 10 to 29, lie inside.
  EXPECT_EQ(shadowAlphaAt(alpha, 5, 15), 255);
  // Both probes lie outside the selection, left of column 10 and above row 5, and must become
  // fully transparent.
  EXPECT_EQ(shadowAlphaAt(alpha, 20, 2), 255);
  EXPECT_EQ(shadowAlphaAt(alpha, 20, 15), 0);
  EXPECT_GT(shadowAlphaAt(alpha, 10, 15), 200);
  // One undo must bring back the selection and take away the alpha context together, so both
  // belong to the same step.
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_TRUE(hasSelectionRegion(d.get()));
  EXPECT_EQ(getCurrentAlphaContext(d.get()), nullptr);
}

}  // namespace
}  // namespace od
