/*
 * These tests run the tone entries on small in-memory documents and compare exact pixels, document
 * hashes and the undo state. They cover the sepia table and its conversion from grey, inversion at
 * four depths, the kept levels with the automatic points, and refused input. The fixture supplies
 * the context they share.
 */
#include "Backend/Shared/Entries/ToneEntries.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"

namespace od {
namespace {

using namespace testsupport;

class ToneEntries : public CoreFixture {};

TEST_F(ToneEntries, SepiaTableIsExactAtItsStopsAndLinearBetween) {
  struct Case {
    int grey, r, g, b;
  };
  // The last two cases fall between stops: 136 is halfway from 128 to 144, and 8 is halfway from 0
  // to 16, which gives 5.
  for (const Case k : {Case{0, 0, 0, 0}, Case{16, 10, 10, 10}, Case{64, 47, 33, 6}, Case{80, 69, 44, 0},
                       Case{128, 128, 98, 38}, Case{208, 220, 202, 140}, Case{240, 244, 238, 203},
                       Case{255, 255, 249, 214}, Case{136, 139, 109, 49}, Case{8, 5, 5, 5}}) {
    std::uint8_t rgb[3];
    sepiaColor(k.grey, rgb);
    EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<int, 3>{k.r, k.g, k.b})) << k.grey;
  }
}

TEST_F(ToneEntries, SepiaTurnsAGreyImageInto32Bits) {
  ContextPtr grey(ODQCreateBitmapContextForColorModel(3, 2, 8, kODQModelGray, false));
  // Fills both rows, padding included, with 128, a grey that is itself a stop, so the expected
  // colour needs no interpolation.
  std::memset(CGBitmapContextGetData(grey.get()), 128, CGBitmapContextGetBytesPerRow(grey.get()) * 2);
  Doc d = newDocument(grey);
  toneLayerSepia(context, d.get());
  EXPECT_EQ(d.rec()->BitsProPixel, 32);
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 2, 1), (std::array<std::uint8_t, 3>{128, 98, 38}));
}

TEST_F(ToneEntries, InvertingTwiceRestoresEveryDepth) {
  for (const std::size_t depth : {8u, 16u, 32u, 64u}) {
    SCOPED_TRACE(depth);
    Doc d = newDocument(filledContext(5, 4, depth, depth <= 16, 7));
    CGContextRef image = getCurrentImageContext(d.get());
    const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
    // Byte 6 begins the fourth 16-bit component of a 64-bit pixel; at 32 bits the kept component
    // is byte 0.
    const std::uint8_t fourth = base[depth == 64 ? 6 : 0], first = base[depth == 64 ? 0 : 1];
    const std::uint64_t before = documentHash(d.get());
    invertDocPixels(context, d.get(), true);
    EXPECT_NE(documentHash(d.get()), before);
    if (depth == 32 || depth == 64) {
      EXPECT_EQ(base[depth == 64 ? 6 : 0], fourth);  // alpha or skip kept
    }
    // Comparing one byte also works for 16-bit components: 65535 - v flips every bit, so each byte
    // turns into 255 minus itself. The pointer was taken before the call, so this also requires
    // inversion in place.
    EXPECT_EQ(base[depth == 64 ? 0 : 1], std::uint8_t(255 - first));
    invertDocPixels(context, d.get(), true);
    EXPECT_EQ(documentHash(d.get()), before);
    EXPECT_FALSE(d.bridge->undo.canUndo());  // the batch form records nothing
  }
}

TEST_F(ToneEntries, LastLevelsAndAutomaticPoints) {
  int low = -1, high = -1, outLow = -1, outHigh = -1;
  double gamma = 0;
  // Cleared first, so the result does not depend on levels applied earlier with this context.
  setParamLastLevelsValid(context->paramPtr(), 0);
  EXPECT_FALSE(getLastLevels(context, &low, &high, &outLow, &outHigh, &gamma));
  Doc d = newDocument(filledContext(6, 6, 32, false, 2));
  applyLevelsToDoc(context, d.get(), 12, 240, 5, 250, 1.3);
  EXPECT_TRUE(getLastLevels(context, &low, &high, &outLow, &outHigh, &gamma));
  EXPECT_EQ((std::array<int, 4>{low, high, outLow, outHigh}), (std::array<int, 4>{12, 240, 5, 250}));
  // Exact equality is right here, as gamma is only stored and copied.
  EXPECT_EQ(gamma, 1.3);

  // A flat picture at 128: the black search after the white one keeps them 2 apart.
  std::int32_t histogram[256] = {};
  histogram[128] = 1000;
  low = 0, high = 255;
  calculateAutoLevels(context, histogram, &low, &high, 1000);
  EXPECT_GE(high - low, 2);
  EXPECT_LE(low, 128);
  EXPECT_GE(high, 128);
  // Both points are in-out, so they are reset before each search.
  low = 0, high = 255;
  calculateAutoWhiteLevel(context, histogram, &low, &high, 1000);
  EXPECT_EQ(low, 0);
  low = 0, high = 255;
  calculateAutoBlackLevel(context, histogram, &low, &high, 1000);
  EXPECT_EQ(high, 255);
}

TEST_F(ToneEntries, RefusedDepthsAndMethodsRecordNothing) {
  ContextPtr rgb24(ODQCreateBitmapContextForColorModel(4, 4, 32, kODQModelRGB, false));
  Doc d = newDocument(rgb24);
  // Only the recorded depth is altered, which is enough because the entry decides by the
  // document's depth.
  d.rec()->BitsProPixel = 24;
  applyBrightnessContrastToDoc(context, d.get(), 150, 100, 100, 100, 100, 100, 100, 0, 0, 0);
  Doc e = newDocument(filledContext(4, 4, 32, false, 1));
  const std::uint64_t before = documentHash(e.get());
  // 5 is the first method beyond the range; the 32-bit picture itself would be accepted.
  autoWhiteBalanceDoc(context, e.get(), false, 5);
  EXPECT_EQ(documentHash(e.get()), before);
  EXPECT_FALSE(d.bridge->undo.canUndo());
  EXPECT_FALSE(e.bridge->undo.canUndo());
}

}  // namespace
}  // namespace od
