/*
 * Runs the field and colour entries on small pictures made in memory and checks pixels, bit depth,
 * document hash and undo state. The fixture supplies the edit context and the preferences that
 * several effects read, so a test sets its preferences before it calls the entry. Calls that must
 * be refused are checked by hashing the document before and after and by asking whether anything
 * can be undone. Expected values are written out by hand, except for the hue permutation, which is
 * compared with a Python script. The last test takes the entries through one cycle of change, undo
 * and redo.
 */
#include "Backend/Shared/Entries/FieldColourEntries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Entries/ShadowEntries.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

// The red component names the row a pixel came from, so a moved row can be recognised by one byte.
// This holds up to row 25 (red 250); 10 y no longer fits a byte from row 26 on.
class FieldColourEntries : public CoreFixture {
 protected:
  /// One row a colour: row y is (10 y, 20 + y, 200 - y).
  static ContextPtr rowsPicture(std::size_t w, std::size_t h) {
    return rgbContext(w, h, [](std::size_t, std::size_t y) {
      return RGB{std::uint8_t(10 * y), std::uint8_t(20 + y), std::uint8_t(200 - y)};
    });
  }
  // Column 0 is enough, since a row has one colour over its whole width.
  static std::uint8_t rowTag(CGContextRef c, std::size_t y) { return rgbAt(c, 0, y)[0]; }
};

// Five rows make two pairs and a single last row, so the cases also show that row 4, which has no
// partner, keeps its content.
TEST_F(FieldColourEntries, FieldLinesDoubleOrSwapThePairs) {
  struct Case {
    const char* name;
    std::function<void(ODBContextManager*, ODDocumentData*)> run;
    std::vector<int> rows;  // the source row each row holds afterwards (5 rows)
  };
  // With the odd field kept, row 1 goes over row 0 and row 3 over row 2, hence 1, 1, 3, 3; the
  // even field gives 0, 0, 2, 2, and the swap 1, 0, 3, 2.
  const Case cases[] = {
      {"odd field", [](auto* c, auto* d) { duplicateFieldLines(c, d, true, true); }, {1, 1, 3, 3, 4}},
      {"even field", [](auto* c, auto* d) { duplicateFieldLines(c, d, false, true); }, {0, 0, 2, 2, 4}},
      {"swap", [](auto* c, auto* d) { swapInterlacedFieldLines(c, d, true, 5); }, {1, 0, 3, 2, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Doc d = newDocument(rowsPicture(3, 5));
    k.run(context, d.get());
    // The table holds row numbers and the picture ten times as much: after the swap row 0 must
    // show red 10, because it now holds row 1.
    for (std::size_t y = 0; y < 5; ++y) EXPECT_EQ(rowTag(getCurrentImageContext(d.get()), y), 10 * k.rows[y]) << y;
    EXPECT_TRUE(d.bridge->undo.canUndo());
    // One row has no pair: nothing changes and nothing is recorded.
    Doc one = newDocument(rowsPicture(3, 1));
    const std::uint64_t before = documentHash(one.get());
    k.run(context, one.get());
    EXPECT_EQ(documentHash(one.get()), before);
    EXPECT_FALSE(one.bridge->undo.canUndo());
  }
}

// Worked values: 0x7F keeps 0x78 and gains 0x7F >> 5 = 3, giving 0x7B; 0xC8 gains 6 and becomes
// 0xCE; 0x07 has none of the upper five bits and drops to 0; 0 and 0xFF map to themselves.
TEST_F(FieldColourEntries, ClipToFiveBitsRepeatsTheHighBitsInTheLowOnes) {
  Doc d = newDocument(rgbContext(4, 1, [](std::size_t x, std::size_t) {
    const std::uint8_t v[4] = {0, 0x7F, 0xC8, 0xFF};
    return RGB{v[x], v[3 - x], 0x07};
  }));
  // The pointer goes into the picture's own buffer and is read again after the call, so the last
  // check relies on the effect working in place. Byte 0 of a 32-bit pixel is the unused one before
  // red.
  std::uint8_t* first = static_cast<std::uint8_t*>(CGBitmapContextGetData(getCurrentImageContext(d.get())));
  first[0] = 0x5A;  // the skipped byte stays
  clipColorsTo5Bits(context, d.get());
  CGContextRef c = getCurrentImageContext(d.get());
  EXPECT_EQ(rgbAt(c, 0, 0), (RGB{0x00, 0xFF, 0x00}));
  EXPECT_EQ(rgbAt(c, 1, 0), (RGB{0x7B, 0xCE, 0x00}));
  EXPECT_EQ(rgbAt(c, 2, 0), (RGB{0xCE, 0x7B, 0x00}));
  EXPECT_EQ(rgbAt(c, 3, 0), (RGB{0xFF, 0x00, 0x00}));
  EXPECT_EQ(first[0], 0x5A);
}

// Without the limit a component is grey x tint / 255, so white with 128 stays 128. With it the
// divisor is the largest tint component: 255 x 64 / 128 = 127.5 is cut to 127, and grey 100 gives
// 100 and 50. A black tint has 0 as its largest component, and the result must still be black.
TEST_F(FieldColourEntries, ColorizeTintsTheGreyValues) {
  struct Case {
    RGB tint;
    bool limit;
    std::uint8_t grey;
    RGB expected;
  };
  // White with (255, 128, 0) is the colour itself with or without the limit; the limit
  // divides by the largest component instead of 255.
  for (const Case k : {Case{{255, 128, 0}, false, 255, {255, 128, 0}}, Case{{255, 128, 0}, true, 255, {255, 128, 0}},
                       Case{{128, 64, 0}, false, 255, {128, 64, 0}}, Case{{128, 64, 0}, true, 255, {255, 127, 0}},
                       Case{{128, 64, 0}, true, 100, {100, 50, 0}}, Case{{0, 0, 0}, true, 200, {0, 0, 0}}}) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit component, so 255 becomes
    // 65535 and the high byte is again the 8-bit value.
    setParamColorizeRec(params, RGBColor{std::uint16_t(k.tint[0] * 257), std::uint16_t(k.tint[1] * 257),
                                         std::uint16_t(k.tint[2] * 257)});
    // Written for each case, because the setting otherwise carries over from the case before.
    defaults->setBool(k.limit, "ODColorizeLimitColorRange");
    Doc d = newDocument(grayFilled(3, 2, k.grey / 255.0));
    colorizeLayer(context, d.get());
    ASSERT_EQ(d.rec()->BitsProPixel, 32);
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 1), k.expected) << int(k.grey) << " limit " << k.limit;
  }
  // 16-bit grey becomes 64 bits per pixel with the colour widened.
  ContextPtr grey16(ODQCreateGrayBitmapContext(2, 2, 16));
  auto* samples = static_cast<std::uint16_t*>(CGBitmapContextGetData(grey16.get()));
  for (int i = 0; i < 4; ++i) samples[i] = 65535;
  // The limit is still on from the last case above. As the largest component is 65535, it divides
  // by the full range, and white gives exactly the tint.
  setParamColorizeRec(params, RGBColor{65535, 128 * 257, 0});
  Doc wide = newDocument(grey16);
  colorizeLayer(context, wide.get());
  ASSERT_EQ(wide.rec()->BitsProPixel, 64);
  const auto* p = reinterpret_cast<const std::uint16_t*>(pixelAt(getCurrentImageContext(wide.get()), 1, 1));
  EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{65535, 128 * 257, 0}));
}

// The two channels not chosen must be 0, not the grey value, so the whole triple is compared. The
// pixel in the last column and row is read to show that the move reaches the far corner.
TEST_F(FieldColourEntries, GreyMovesIntoOneChannelAndOtherChannelsAreRefused) {
  for (const SInt32 channel : {0, 1, 2}) {
    Doc d = newDocument(grayFilled(4, 3, 100 / 255.0));
    ASSERT_TRUE(moveGrayIntoColorChannel(context, d.get(), channel, true));
    RGB expected{0, 0, 0};
    expected[std::size_t(channel)] = 100;
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 3, 2), expected) << channel;
    EXPECT_EQ(d.rec()->BitsProPixel, 32);
    EXPECT_EQ(d.rec()->FarbModus, 4);
  }
  // 16-bit grey: the samples' high bytes, and the alpha narrowed to the 8-bit components.
  ContextPtr grey16(ODQCreateGrayBitmapContext(2, 2, 16));
  ContextPtr alpha16(ODQCreateGrayBitmapContext(2, 2, 16));
  for (int i = 0; i < 4; ++i) {
    // 200 x 257 is 0xC8C8, whose high byte is 200 again, the value expected in the red channel
    // below.
    static_cast<std::uint16_t*>(CGBitmapContextGetData(grey16.get()))[i] = 200 * 257;
    static_cast<std::uint16_t*>(CGBitmapContextGetData(alpha16.get()))[i] = 65535;
  }
  Doc wide = newDocument(grey16, alpha16);
  ASSERT_TRUE(moveGrayIntoColorChannel(context, wide.get(), 0, true));
  EXPECT_EQ(rgbAt(getCurrentImageContext(wide.get()), 1, 1), (RGB{200, 0, 0}));
  CGContextRef alpha = getCurrentAlphaContext(wide.get());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(CGBitmapContextGetBitsPerComponent(alpha), 8u);
  // The alpha context holds inverted alpha, so 65535 is fully transparent and must still be so as
  // 255 after the narrowing.
  EXPECT_EQ(static_cast<const std::uint8_t*>(CGBitmapContextGetData(alpha))[0], 255);
  // A channel outside 0 to 2 would have left a black picture in place of the grey one.
  for (const SInt32 channel : {-1, 3}) {
    Doc d = newDocument(grayFilled(4, 3, 0.5));
    const std::uint64_t before = documentHash(d.get());
    EXPECT_FALSE(moveGrayIntoColorChannel(context, d.get(), channel, true));
    EXPECT_EQ(documentHash(d.get()), before) << channel;
    EXPECT_FALSE(d.bridge->undo.canUndo()) << channel;
  }
}

// Red and blue stand side by side because the exchange has to decide per pixel from its old
// colour: replacing red by blue first and blue by red afterwards would leave both pixels red. The
// index arguments are -1, as an RGB picture is matched by colour.
TEST_F(FieldColourEntries, SwapExchangesBothColoursWithinTheTolerance) {
  const RGBColor red{65535, 0, 0}, blue{0, 0, 65535};
  Doc d = newDocument(rgbContext(4, 1, [](std::size_t x, std::size_t) {
    const RGB colours[4] = {{255, 0, 0}, {0, 0, 255}, {250, 3, 0}, {0, 255, 0}};
    return colours[x];
  }));
  swapTwoColors(context, d.get(), -1, red, -1, blue, 3);
  CGContextRef c = getCurrentImageContext(d.get());
  EXPECT_EQ(rgbAt(c, 0, 0), (RGB{0, 0, 255}));
  EXPECT_EQ(rgbAt(c, 1, 0), (RGB{255, 0, 0}));
  // The pixel takes the second colour exactly; its small distance from red, 5 and 3, is not
  // carried over to blue.
  EXPECT_EQ(rgbAt(c, 2, 0), (RGB{0, 0, 255}));  // within 3 x 3 of red
  EXPECT_EQ(rgbAt(c, 3, 0), (RGB{0, 255, 0}));
  EXPECT_TRUE(d.bridge->undo.canUndo());

  // Indexed pictures exchange their palette indices.
  ContextPtr indices(ODQCreateGrayBitmapContext(3, 1, 8));
  // The indices are changed in place, so the same pointer shows the result. Index 5 is neither of
  // the two and must stay.
  auto* row = static_cast<std::uint8_t*>(CGBitmapContextGetData(indices.get()));
  row[0] = 3, row[1] = 7, row[2] = 5;
  Doc indexed = newDocument(indices);
  swapTwoColors(context, indexed.get(), 3, red, 7, blue, 0);
  EXPECT_EQ((std::array<int, 3>{row[0], row[1], row[2]}), (std::array<int, 3>{7, 3, 5}));
}

// The inputs lie at the ends of the curves and between them. Red of variant 0 is 255 up to 69 and
// 0 from 248 on; for 100 the straight line between these gives 255 x 148 / 179 = 210.8, so 211.
TEST_F(FieldColourEntries, NegativeCurvesFollowTheirPoints) {
  struct Case {
    SInt32 variant;
    int channel, input, output;
  };
  for (const Case k : {Case{0, 0, 0, 255}, Case{0, 0, 69, 255}, Case{0, 0, 100, 211}, Case{0, 0, 248, 0},
                       Case{0, 0, 255, 0}, Case{0, 1, 46, 255}, Case{0, 2, 141, 0}, Case{1, 0, 63, 255},
                       Case{1, 1, 51, 255}, Case{1, 2, 41, 250}, Case{2, 0, 5, 0}, Case{2, 0, 67, 128},
                       Case{2, 1, 58, 255}, Case{2, 2, 4, 0}}) {
    const auto table = negativeCurveTable(k.variant, k.channel, false);
    ASSERT_EQ(table.size(), 256u);
    EXPECT_EQ(table[std::size_t(k.input)], k.output) << k.variant << " " << k.channel << " " << k.input;
    const auto wide = negativeCurveTable(k.variant, k.channel, true);
    ASSERT_EQ(wide.size(), 65536u);
    // The 16-bit table is read at the widened input and may differ by 257, one step of the 8-bit
    // table, because that table has been rounded to whole bytes.
    EXPECT_NEAR(wide[std::size_t(k.input) * 257], k.output * 257, 257) << k.variant << " " << k.channel;
  }
  EXPECT_TRUE(negativeCurveTable(3, 0, false).empty());

  // On a picture: variant 0 maps red 69 or less to 255 and 248 or more to 0.
  Doc d = newDocument(rgbContext(2, 1, [](std::size_t x, std::size_t) {
    // Green 46 and blue 141 are inputs from the table above, where their curves have just reached
    // 255 and 0, so a shift of a curve by a few steps can show up in the picture too.
    return x == 0 ? RGB{60, 46, 44} : RGB{250, 167, 141};
  }));
  invertColorNegative(context, d.get(), 0, false);
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 0, 0), (RGB{255, 255, 255}));
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 0), (RGB{0, 0, 0}));
  EXPECT_EQ(d.bridge->undo.undoActionName(), "Invert");

  // Variant 3: the white correction and the inversion are one step.
  Doc base = newDocument(solidContext(3, 3, 210, 124, 75));
  // The picture consists of the film base colour itself: the white correction turns it into white,
  // and the inversion then makes it black.
  invertColorNegative(context, base.get(), 3, false);
  EXPECT_EQ(rgbAt(getCurrentImageContext(base.get()), 1, 1), (RGB{0, 0, 0}));
  EXPECT_EQ(base.bridge->undo.undoActionName(), "Invert");
  ASSERT_TRUE(base.bridge->undo.undo());
  EXPECT_EQ(rgbAt(getCurrentImageContext(base.get()), 1, 1), (RGB{210, 124, 75}));
  // After one undo nothing may be left to undo; a separate step for the correction would show up
  // at this check.
  EXPECT_FALSE(base.bridge->undo.canUndo());

  // Other variants, and grey pictures for the curves, change and record nothing.
  for (const SInt32 variant : {-1, 4, 1}) {
    // Variant 1 is a valid one and gets a grey picture, so the depth is the reason for leaving it
    // alone; -1 and 4 get a colour picture, so the variant is the reason.
    Doc e = newDocument(variant == 1 ? grayFilled(3, 3, 0.5) : solidContext(3, 3, 1, 2, 3));
    const std::uint64_t before = documentHash(e.get());
    invertColorNegative(context, e.get(), variant, false);
    EXPECT_EQ(documentHash(e.get()), before) << variant;
    EXPECT_FALSE(e.bridge->undo.canUndo()) << variant;
  }
}

/// The pixels after a permutation by Python's colorsys (hue through the same segments).
std::vector<RGB> colorsysPermutation(const std::string& folder, const std::vector<RGB>& pixels, int action,
                                     double angle) {
  // For actions other than 7 the script maps through the reversed boundary list, which is the
  // order of action 6; actions 1 to 5 cannot be checked with it. Pixels without saturation have no
  // hue and are printed as they came in.
  std::ostringstream script;
  script << "import colorsys, math\n"
            "H = [0.0, 0.0623, 0.0830, 0.1135, 0.1253, 0.1450, 0.1614, 0.1844, 0.2062, 0.2270, 0.3781, 0.411,\n"
            "     0.4469, 0.4705, 0.5013, 0.5289, 0.5608, 0.5922, 0.72, 0.7841, 0.8118, 0.8661, 0.9196, 0.9409, 1.0]\n"
            "action, angle = "
         << action << ", " << angle << "\n"
         << "pixels = [";
  // The casts to int are needed because a std::uint8_t would be streamed as a character, not as a
  // number.
  for (const RGB& p : pixels) script << "(" << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << "),";
  script << "]\n"
            "T = list(reversed(H))\n"
            "for r, g, b in pixels:\n"
            "    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)\n"
            "    if s != 0:\n"
            "        if action == 7:\n"
            "            h = ((h * 360 + angle) % 360) / 360\n"
            "        else:\n"
            "            j = next((i for i in range(24) if H[i + 1] >= h), 23)\n"
            "            m = T[j] + (h - H[j]) / (H[j + 1] - H[j]) * (T[j + 1] - T[j])\n"
            "            h = ((m * 360) % 360) / 360\n"
            "        r, g, b = [c * 255 for c in colorsys.hls_to_rgb(h, l, s)]\n"
            "    print(round(r), round(g), round(b))\n";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it.
  std::ofstream(folder + "/permute.py") << script.str();
  bool ok = false;
  std::istringstream out(test::captureCommand("/usr/bin/python3 " + folder + "/permute.py", &ok));
  std::vector<RGB> result;
  // When the command fails, ok stays false and nothing is read. The caller gets an empty list and
  // stops at its comparison of sizes instead of indexing past the end.
  int r, g, b;
  while (ok && out >> r >> g >> b) result.push_back(RGB{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
  return result;
}

TEST_F(FieldColourEntries, PermutationAgreesWithColorsys) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("colorsys"), "Debian's python3");
  // The worked example: 36 degrees lies in the segment 0.0830 to 0.1135, which action 6
  // lays onto 0.9196 to 0.8661.
  EXPECT_NEAR(permutedHue(6, 0.1) * 360, 320.3, 0.05);
  // The first pixel has the hue of the worked example, 60 x 153 / 255 = 36 degrees. The fifth is
  // grey and must come through unchanged; the last is nearly black, where rounding weighs most.
  const std::vector<RGB> pixels = {{255, 153, 0}, {200, 30, 60}, {10, 200, 90}, {40, 60, 220},
                                   {128, 128, 128}, {250, 240, 10}, {90, 10, 120}, {3, 4, 5}};
  test::ScratchFolder folder;
  // Only action 7 uses the angle. The negative one leads below zero: 36 - 100 = -64 degrees has to
  // come out as 296.
  for (const auto& [action, angle] : std::vector<std::pair<int, double>>{{6, 0.0}, {7, 30.0}, {7, -100.0}}) {
    setParamColorRotationAngle(params, angle);
    Doc d = newDocument(rgbContext(pixels.size(), 1, [&](std::size_t x, std::size_t) { return pixels[x]; }));
    permuteColors(context, d.get(), true, action);
    const std::vector<RGB> expected = colorsysPermutation(folder.path(), pixels, action, angle);
    ASSERT_EQ(expected.size(), pixels.size());
    for (std::size_t x = 0; x < pixels.size(); ++x) {
      const RGB got = rgbAt(getCurrentImageContext(d.get()), x, 0);
      // One unit of difference is allowed, since the two calculations may round a component
      // differently.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[x][c], 1) << action << " pixel " << x;
    }
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 4, 0), (RGB{128, 128, 128}));
  }
}

TEST_F(FieldColourEntries, PermutationActionsKeepTheCircleAndRefuseOthers) {
  // Every action maps every hue into the circle, the boundaries onto the boundaries.
  for (SInt32 action = 1; action <= 6; ++action)
    for (double h = 0; h < 1.0; h += 0.001) {
      // Hue 1 and hue 0 are the same point of the circle. Action 6 lays hue 0 onto the boundary
      // 1.0, which must come back as 0, so the upper limit is exclusive.
      const double mapped = permutedHue(action, h);
      EXPECT_GE(mapped, 0.0) << action << " " << h;
      EXPECT_LT(mapped, 1.0) << action << " " << h;
    }
  EXPECT_NEAR(permutedHue(2, 0.0623), 0.0830, 1e-9);  // action 2 moves each boundary one on
  EXPECT_NEAR(permutedHue(1, 0.4469), 0.0, 1e-9);     // action 1 turns H12 to 0 ...
  EXPECT_NEAR(permutedHue(1, 0.0), 0.4469, 1e-9);     // ... and 0 to H12
  // An action outside 1 to 7 has nothing to map by: no change, no step.
  for (const SInt32 action : {0, 8}) {
    // A saturated colour is used, because a grey pixel would look untouched even if its hue had
    // been remapped.
    Doc d = newDocument(solidContext(3, 3, 200, 30, 60));
    const std::uint64_t before = documentHash(d.get());
    permuteColors(context, d.get(), true, action);
    EXPECT_EQ(documentHash(d.get()), before) << action;
    EXPECT_FALSE(d.bridge->undo.canUndo()) << action;
  }
}

// For (10, 200, 250) kind 2 adds 250 - |200 - 10| = 60 to red and green: red becomes 70, and green
// would be 260 and is clamped to 255. Kind 3 changes no pixel but still records a step, which the
// undo check includes.
TEST_F(FieldColourEntries, ColourBlindnessKinds) {
  struct Case {
    SInt32 kind;
    RGB expected;
  };
  for (const Case k : {Case{0, {200, 200, 250}}, Case{1, {10, 10, 250}}, Case{2, {70, 255, 250}},
                       Case{3, {10, 200, 250}}}) {
    Doc d = newDocument(solidContext(2, 2, 10, 200, 250));
    simulateColorBlindness(context, d.get(), k.kind);
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 1), k.expected) << k.kind;
    EXPECT_TRUE(d.bridge->undo.canUndo()) << k.kind;
  }
  // A grey picture has no separate red and green to work on, so it has to be made 32 bits per
  // pixel first.
  Doc grey = newDocument(grayFilled(2, 2, 0.5));
  simulateColorBlindness(context, grey.get(), 2);
  EXPECT_EQ(grey.rec()->BitsProPixel, 32);
}

TEST_F(FieldColourEntries, GlassBlocksMirrorWholeStripsOnly) {
  // Seven columns (rows) in strips of 3: two whole strips mirrored, the last one left.
  const std::vector<int> mirrored = {2, 1, 0, 5, 4, 3, 6};
  for (const bool vertical : {true, false}) {
    // The width and kind are preferences that the effect reads when called, so they are set before
    // the picture is processed.
    setParamGlassBlockWidth(params, 3);
    setParamGlassBlockKind(params, vertical ? 1 : 0);
    ContextPtr alpha(ODQCreateGrayBitmapContext(vertical ? 7 : 1, vertical ? 1 : 7, 8));
    auto* a = static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha.get()));
    // In the one-column picture neighbouring values lie a whole row apart, and a row may be padded
    // beyond its single byte; the step therefore comes from the context.
    const std::size_t alphaStep = vertical ? 1 : CGBitmapContextGetBytesPerRow(alpha.get());
    for (std::size_t i = 0; i < 7; ++i) a[i * alphaStep] = std::uint8_t(i);
    Doc d = newDocument(rgbContext(vertical ? 7 : 1, vertical ? 1 : 7,
                                   [](std::size_t x, std::size_t y) { return RGB{std::uint8_t(x + y), 0, 0}; }),
                        alpha);
    applyGlassBlocks(context, d.get());
    CGContextRef image = getCurrentImageContext(d.get());
    for (std::size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(rgbAt(image, vertical ? i : 0, vertical ? 0 : i)[0], mirrored[i]) << vertical << " " << i;
      // The alpha must be mirrored with the same strips as the colours, otherwise transparency
      // would no longer lie over its pixels. The pointer is still good, as the test holds the
      // context itself.
      EXPECT_EQ(a[i * alphaStep], mirrored[i]) << vertical << " alpha " << i;
    }
  }
  // Strips of one pixel would mirror onto themselves, so there is nothing to do and no step may
  // appear.
  setParamGlassBlockWidth(params, 1);
  Doc d = newDocument(rowsPicture(5, 5));
  const std::uint64_t before = documentHash(d.get());
  applyGlassBlocks(context, d.get());
  EXPECT_EQ(documentHash(d.get()), before);
  EXPECT_FALSE(d.bridge->undo.canUndo());
}

// Every entry of the colour and edge effects, on one picture with an alpha: undo gives
// the document of before, redo the one of after.
TEST_F(FieldColourEntries, EveryEntryUndoesAndRedoes) {
  struct EntryCase {
    const char* name;
    std::function<void(ODBContextManager*, ODDocumentData*)> run;
    int undoSteps = 1;
  };
  // The cases below for glass blocks and for action 7 take their width and angle from these
  // preferences.
  setParamGlassBlockWidth(params, 4);
  setParamColorRotationAngle(params, 45);
  // The shadow and edge cases capture these two variables by reference, so they have to outlive
  // the table.
  const int shadow = 6;
  const RGBColor grey{30000, 30000, 30000};
  const EntryCase cases[] = {
      {"duplicateFieldLines", [](auto* c, auto* d) { duplicateFieldLines(c, d, true, true); }},
      {"swapInterlacedFieldLines", [](auto* c, auto* d) { swapInterlacedFieldLines(c, d, true, 5); }},
      {"clipColorsTo5Bits", [](auto* c, auto* d) { clipColorsTo5Bits(c, d); }},
      {"colorizeLayer", [](auto* c, auto* d) { colorizeLayer(c, d); }},
      {"moveGrayIntoColorChannel", [](auto* c, auto* d) { moveGrayIntoColorChannel(c, d, 2, true); }},
      {"swapTwoColors", [](auto* c, auto* d) {
         // White is one of the two colours because the first three columns of the picture are
         // white; without a matching pixel the entry would change nothing and fail the comparison
         // of hashes.
         swapTwoColors(c, d, -1, RGBColor{65535, 65535, 65535}, -1, RGBColor{0, 0, 0}, 0);
       }},
      {"invertColorNegative", [](auto* c, auto* d) { invertColorNegative(c, d, 1, false); }},
      {"invertColorNegative 3", [](auto* c, auto* d) { invertColorNegative(c, d, 3, false); }},
      {"permuteColors", [](auto* c, auto* d) { permuteColors(c, d, true, 3); }},
      {"permuteColors 7", [](auto* c, auto* d) { permuteColors(c, d, true, 7); }},
      {"simulateColorBlindness", [](auto* c, auto* d) { simulateColorBlindness(c, d, 2); }},
      {"applyGlassBlocks", [](auto* c, auto* d) { applyGlassBlocks(c, d); }},
      {"addDropShadow", [&](auto* c, auto* d) { addDropShadow(c, d, true, &shadow, &grey); }},
      {"featherSelectionEdge", [&](auto* c, auto* d) { featherSelectionEdge(c, d, 5, 0, 8, grey); }},
      {"featherSelectionEdge into colour", [&](auto* c, auto* d) {
         // The selection is made within the run, after the first hash is taken, and the case still
         // allows just one undo step for both calls.
         addRectToSelection(c, d, CGRectMake(4, 4, 20, 15));
         featherSelectionEdge(c, d, 5, 1, 5, grey);
       }},
  };
  for (const EntryCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The gradients stay below 256 over the whole picture (red to 232, green to 230, blue to 119),
    // so no component wraps round.
    Doc d = newDocument(rgbContext(30, 24,
                                   [](std::size_t x, std::size_t y) {
                                     if (x < 3) return RGB{255, 255, 255};
                                     return RGB{std::uint8_t(8 * x), std::uint8_t(10 * y), std::uint8_t(90 + x)};
                                   }),
                        filledContext(30, 24, 8, true, 3));
    d.rec()->FarbModus = 4;
    d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    const std::uint64_t before = documentHash(d.get());
    entry.run(context, d.get());
    const std::uint64_t after = documentHash(d.get());
    // An entry that did nothing would pass the undo comparison trivially, so a change is required
    // first.
    EXPECT_NE(after, before);
    for (int i = 0; i < entry.undoSteps; ++i) ASSERT_TRUE(d.bridge->undo.undo());
    EXPECT_EQ(documentHash(d.get()), before);
    // Nothing may be left after the expected number of undos, which catches an entry that records
    // a second step for a depth conversion or a part of its work.
    EXPECT_FALSE(d.bridge->undo.canUndo());
    for (int i = 0; i < entry.undoSteps; ++i) ASSERT_TRUE(d.bridge->undo.redo());
    EXPECT_EQ(documentHash(d.get()), after);
    removeOpenDocument(d.get());
  }
}

}  // namespace
}  // namespace od
