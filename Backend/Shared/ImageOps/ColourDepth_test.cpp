/*
 * Checks gamma, the grey row converters and the depth commands against pixel values worked out by
 * hand. The plain tests call the functions on small bitmaps or byte rows; the fixture tests put a
 * bitmap into a document, run a command, then read back both the current image and the record,
 * which have to agree. The image context is fetched again after a command or an undo, because a
 * new depth means another bitmap. Tests that loop over allLayers hold the one-layer and all-layer
 * commands to the same results.
 */
#include "Backend/Shared/ImageOps/ColourDepth.h"

#include <gtest/gtest.h>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageOps/ImageOpsTestSupport.h"

#include <cstring>
#include <string>

#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using testsupport::rowOf;

using ContextPtr = CGPtr<CGContext>;
using testsupport::Doc;

TEST(ColourDepth, GammaTables) {
  struct Case {
    double gamma;
    std::uint8_t in, out;
  };
  // Gamma 2.2 takes 128 to 255 x (128 / 255)^(1 / 2.2), about 186.4. Gamma 0 and -3 both act as
  // 0.01, an exponent of 100, so 254 falls to about 172.1 and 128 to 0. Gamma 1 changes nothing.
  const Case cases[] = {{2.2, 128, 186}, {0, 254, 172}, {0, 128, 0}, {-3, 254, 172}, {1, 77, 77}};
  for (const Case& c : cases) {
    ContextPtr gray(ODQCreateGrayBitmapContext(3, 2, 8));
    std::memset(CGBitmapContextGetData(gray.get()), c.in, CGBitmapContextGetBytesPerRow(gray.get()) * 2);
    EXPECT_EQ(applyGammaToContext(gray.get(), c.gamma), 1);
    // Reads the last pixel of the last row, so a loop that stops a row or a column early fails
    // here.
    EXPECT_EQ(rowOf(gray.get(), 1)[2], c.out) << c.gamma << " " << int(c.in);
  }
  // 32 bits: bytes 1 to 3 change, byte 0 never.
  ContextPtr colour(ODQCreateXRGBBitmapContext(2, 1));
  std::uint8_t* p = rowOf(colour.get());
  // Byte 0 starts at 128 like byte 1, so a gamma applied to it by mistake would show as 186.
  p[0] = 128, p[1] = 128, p[2] = 0, p[3] = 255;
  applyGammaToContext(colour.get(), 2.2);
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[1], 186);
  EXPECT_EQ(p[3], 255);
  // 16-bit grey through the wide table: 32768 -> trunc(65535 x (32768/65535)^(1/2.2)).
  ContextPtr wide(ODQCreateGrayBitmapContext(1, 1, 16));
  storeSample16(rowOf(wide.get()), 32768);
  applyGammaToContext(wide.get(), 2.2);
  EXPECT_EQ(loadSample16(rowOf(wide.get())), 47823);
}

TEST(ColourDepth, GreyRows) {
  const std::uint8_t xrgb[] = {0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255};
  std::uint8_t g8[3];
  std::uint16_t g16[3];
  convertRowToGray8(xrgb, 3, 32, g8);
  // Pure red gives 255 x 30 / 100 = 76.5, green 150.45 and blue 28.05; the fraction is cut off.
  EXPECT_EQ(g8[0], 76);
  EXPECT_EQ(g8[1], 150);
  EXPECT_EQ(g8[2], 28);
  convertRowToGray16(xrgb, 3, 32, g16);
  // Colour in bytes is cut to 8-bit grey first and widened afterwards: 76 x 257 = 19532, a little
  // below the 19660 that 16-bit red gives further down.
  EXPECT_EQ(g16[0], 76 * 257);
  std::uint8_t rgbx[8];
  storeSample16(rgbx, 65535), storeSample16(rgbx + 2, 0), storeSample16(rgbx + 4, 0), storeSample16(rgbx + 6, 0);
  convertRowToGray8(rgbx, 1, 64, g8);
  // The divisor joins the 100 of the weights with the 257 that narrows 16 bits to 8: 1966050 /
  // 25700 is 76.5, cut to 76.
  EXPECT_EQ(g8[0], 30 * 65535 / 25700);
  convertRowToGray16(rgbx, 1, 64, g16);
  EXPECT_EQ(g16[0], 30 * 65535 / 100);
  std::uint8_t wide[2];
  storeSample16(wide, 0x1234);
  convertRowToGray8(wide, 1, 16, g8);
  EXPECT_EQ(g8[0], 0x1234 / 257);
  // 8-bit grey widens to the full 16-bit range and narrows back to every value it had.
  for (int v = 0; v < 256; ++v) {
    // Widening by 257 makes the round trip exact, since v x 257 / 257 is v again, and it takes 255
    // to 65535, the top of the range.
    const std::uint8_t grey = std::uint8_t(v);
    std::uint16_t widened = 0;
    convertRowToGray16(&grey, 1, 8, &widened);
    std::uint8_t bytes[2];
    storeSample16(bytes, widened);
    convertRowToGray8(bytes, 1, 16, g8);
    ASSERT_EQ(g8[0], v) << "grey " << v << " widened to " << widened;
    if (v == 255) {
      EXPECT_EQ(widened, 65535);
    }
  }
  // The 9 is a marker: it survives only if the call leaves the destination alone.
  g8[0] = 9;
  convertRowToGray8(xrgb, 1, 24, g8);  // other depths write nothing
  EXPECT_EQ(g8[0], 9);
}

class ColourDepthTest : public testsupport::CoreFixture {
 protected:
  // The profile test installs its own locations; empty ones replace them so that they do not reach
  // the next test.
  void TearDown() override {
    installProfileLocations({});
    CoreFixture::TearDown();
  }
};

TEST_F(ColourDepthTest, SameDepthRecordsNothingAndColoursAreReset) {
  Doc d = newDocument(testsupport::filledContext(4, 3, 32, false, 1));
  // Undo is asked for, yet a conversion to the depth the image already has succeeds without
  // leaving an undo step.
  EXPECT_TRUE(convertCurrentImageDepth(context, d.get(), 32, true, true, kUndoDepthChange));
  EXPECT_FALSE(d.bridge->undo.canUndo());

  // Neither colour is black or white, so the checks below pass only if the depth change resets
  // both.
  d.rec()->VFarbe = RGBColor{1, 2, 3};
  d.rec()->HFarbe = RGBColor{4, 5, 6};
  ASSERT_TRUE(changeCurrentImageDepth(context, d.get(), 64, false, true, true));
  CGContextRef image = getCurrentImageContext(d.get());
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(image), 64u);
  EXPECT_EQ(d.rec()->BitsProPixel, 64);
  EXPECT_EQ(d.rec()->VFarbe.red, 0);
  EXPECT_EQ(d.rec()->HFarbe.blue, 65535);
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Depth Change");
  ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d.get())), 32u);
}

TEST_F(ColourDepthTest, InvalidDepthWithoutGreySetsTheScriptResult) {
  Doc d = newDocument(testsupport::filledContext(2, 2, 32, false, 1));
  // Cleared first, so that a message left from earlier cannot satisfy the check.
  context->scriptResultStr.clear();
  EXPECT_FALSE(changeCurrentImageDepth(context, d.get(), 8, false, true, true));
  EXPECT_EQ(context->scriptResultStr, "invalid bit depth");
  // The refusal comes before any change: the record still has the depth of the image.
  EXPECT_EQ(d.rec()->BitsProPixel, 32);
  EXPECT_FALSE(changeAllLayersDepth(context, d.get(), 16, false, true, true));
}

TEST_F(ColourDepthTest, ColourToGreyUsesTheWeights) {
  ContextPtr image(ODQCreateXRGBBitmapContext(3, 1));
  std::uint8_t* p = rowOf(image.get());
  const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int x = 0; x < 3; ++x) std::memcpy(p + 4 * x + 1, colours[x], 3);
  for (bool allLayers : {false, true}) {
    // Each pass gets its own duplicate, because the command before it may have changed the pixels
    // it was given.
    Doc d = newDocument(ContextPtr(ODQDuplicateBitmapContext(image.get())));
    ASSERT_TRUE(allLayers ? changeAllLayersDepth(context, d.get(), 8, true, true, true)
                          : changeCurrentImageDepth(context, d.get(), 8, true, true, true));
    CGContextRef gray = getCurrentImageContext(d.get());
    ASSERT_EQ(CGBitmapContextGetBitsPerPixel(gray), 8u);
    EXPECT_EQ(rowOf(gray)[0], 76);
    EXPECT_EQ(rowOf(gray)[1], 150);
    EXPECT_EQ(rowOf(gray)[2], 28);
    EXPECT_EQ(d.rec()->BitsProPixel, 8);
    EXPECT_EQ(d.rec()->FarbModus, 3);
    // The grey ramp stores 8-bit level i as i x 257 in 16-bit palette components.
    EXPECT_EQ(d.rec()->Palette[200].green, 200 * 257);
    EXPECT_EQ(d.rec()->ProfileValid, 0);
  }
}

// Four and sixteen greys hold 8-bit samples, each the nearest of their levels; 256 greys
// keep every grey value.
TEST_F(ColourDepthTest, ShallowGreysKeepOnlyTheirLevels) {
  ContextPtr ramp(ODQCreateXRGBBitmapContext(256, 1));
  std::uint8_t* p = rowOf(ramp.get());
  // Equal red, green and blue come out as the same grey because the weights add up to 100, so
  // column x holds grey x before it is reduced to levels.
  for (int x = 0; x < 256; ++x) std::memset(p + 4 * x + 1, x, 3);
  // Depth 2 has levels 85 apart, so the border between 0 and 85 lies at 42.5: 42 drops to 0 and 43
  // rises to 85. Depth 4 has levels 17 apart: 100 / 17 is 5.88, nearest to 6, which gives 102.
  struct Case {
    SInt64 depth;
    int grey, kept;
  } cases[] = {{2, 42, 0}, {2, 43, 85}, {2, 128, 170}, {2, 255, 255}, {4, 8, 0}, {4, 9, 17},
               {4, 100, 102}, {4, 247, 255}, {8, 100, 100}, {8, 201, 201}};
  for (bool allLayers : {false, true}) {
    for (const Case& c : cases) {
      Doc d = newDocument(ContextPtr(ODQDuplicateBitmapContext(ramp.get())));
      ASSERT_TRUE(allLayers ? changeAllLayersDepth(context, d.get(), c.depth, true, true, true)
                            : changeCurrentImageDepth(context, d.get(), c.depth, true, true, true));
      CGContextRef gray = getCurrentImageContext(d.get());
      ASSERT_EQ(CGBitmapContextGetBitsPerPixel(gray), 8u);
      EXPECT_EQ(rowOf(gray)[c.grey], c.kept) << c.depth << " " << c.grey << " " << allLayers;
    }
  }
}

TEST_F(ColourDepthTest, AlphaFollowsTheComponentSize) {
  ContextPtr alpha(ODQCreateGrayBitmapContext(4, 3, 8));
  std::memset(CGBitmapContextGetData(alpha.get()), 0x40, CGBitmapContextGetBytesPerRow(alpha.get()) * 3);
  Doc d = newDocument(testsupport::filledContext(4, 3, 32, false, 1), alpha);
  ASSERT_TRUE(changeAllLayersDepth(context, d.get(), 64, false, true, true));
  CGContextRef wideAlpha = getCurrentAlphaContext(d.get());
  ASSERT_NE(wideAlpha, nullptr);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(wideAlpha), 16u);
  // Byte 6 is the fourth and last 16-bit sample of the last row. Only its high byte is compared,
  // so the way the low byte is filled does not matter.
  EXPECT_EQ(loadSample16(rowOf(wideAlpha, 2) + 6) >> 8, 0x40);
}

TEST_F(ColourDepthTest, PaletteTransparencyAndGreyProfiles) {
  // An 8-bit palette document with an active transparent index keeps its colour.
  Doc palette = newDocument(testsupport::filledContext(2, 2, 8, true, 0));
  palette.rec()->TransparentAktiv = 1;
  palette.rec()->TransparentIndex = 5;
  // Colour pixels have no index, so the palette entry has to move into TransparentRGB: 0x2200 is
  // the green of entry 5.
  palette.rec()->Palette[5] = RGBColor{0x1100, 0x2200, 0x3300};
  ASSERT_TRUE(changeCurrentImageDepth(context, palette.get(), 32, false, false, false));
  EXPECT_EQ(palette.rec()->TransparentRGB.green, 0x2200);

  const std::string profiles = std::string(OD_SOURCE_DIR) + "/Resources/Profiles/";
  ProfileLocations locations;
  // Captures the folder by value, as the installed function stays in place until TearDown, after
  // the test's locals are gone.
  locations.uncalibratedProfileURL = [profiles] { return profiles + "adobeRGB.icc"; };
  installProfileLocations(locations);
  struct Case {
    const char* profile;
    bool keeps;  // grey profiles become the RGB one, others are dropped
  };
  for (const Case& c : {Case{"GenericGray.icc", true}, Case{"sRGB.icc", false}}) {
    ContextPtr gray(ODQCreateGrayBitmapContext(3, 2, 16));
    // Only row 1 is filled, with 0, 20000 and 40000, and it is also the row read back.
    for (std::size_t x = 0; x < 3; ++x) storeSample16(rowOf(gray.get(), 1) + 2 * x, std::uint16_t(20000 * x));
    Doc d = newDocument(gray);
    setDocumentProfileURL(d.get(), profiles + c.profile);
    ASSERT_EQ(d.rec()->ProfileValid, 1);
    ASSERT_TRUE(convertCurrentImageDepth(context, d.get(), 32, false, false, kUndoDepthChange));
    EXPECT_EQ(d.rec()->ProfileValid, c.keeps ? 1 : 0) << c.profile;
    EXPECT_EQ(d.get()->profileURL(), c.keeps ? profiles + "adobeRGB.icc" : "") << c.profile;
    const std::uint8_t* px = rowOf(getCurrentImageContext(d.get()), 1);
    // Colour pixels take four bytes with red at byte 1, so px[1], px[5] and px[9] are the reds of
    // the three pixels and px[10] is the green of the third.
    EXPECT_EQ(px[1], 0);  // black stays black
    EXPECT_EQ(px[9], px[10]);  // neutral greys stay neutral
    EXPECT_GT(px[9], px[5]);
  }
}

}  // namespace
}  // namespace od
