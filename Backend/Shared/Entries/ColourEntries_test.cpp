/*
 * Checks switching a document's colour mode, querying its profiles, replacing colours and reducing
 * a picture to a palette. The row kernels and the palette parser are called directly on small
 * arrays and strings whose results can be worked out by hand. The document tests go through the
 * shared fixture and also look at the undo history, the changed mark and the script result.
 * Conversion to CMYK is compared with LittleCMS, run as a command-line tool on the same profiles.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Entries/ReplaceColours.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

// Points ColorSync at the source tree's own profiles before each test, so that conversions and
// profile queries do not depend on what the machine has installed.
class ColourModeEntries : public CoreFixture {
 protected:
  void SetUp() override {
    CoreFixture::SetUp();
    ColorSyncSetResourceFolder(std::string(OD_SOURCE_DIR) + "/Resources/Profiles");
  }
};

TEST_F(ColourModeEntries, SixteenBitComponentsBecome64BitRGB) {
  Doc d = newDocument(filledContext(8, 4, 16, true, 1));
  // The modes used in these tests are 3 for grey, 4 for RGB and 5 for CMYK.
  d.rec()->FarbModus = 3;
  ASSERT_TRUE(changeDocColorspaceMode(context, d.get(), 4, 0, 0));
  // The samples keep their 16 bits, so four components make 64 bits and not 32.
  EXPECT_EQ(d.rec()->BitsProPixel, 64);
  EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d.get())), 64u);
  EXPECT_EQ(d.rec()->FarbModus, 4);
  EXPECT_TRUE(d.bridge->undo.canUndo());
}

TEST_F(ColourModeEntries, NothingHappensWithoutAConversion) {
  struct Case {
    SInt32 mode;
    bool accepted;
  };
  // The same mode: nothing to do. Black and white and indexed: the depth conversion
  // refuses them, and a refused switch records no step and leaves the document unchanged.
  for (const Case c : {Case{4, true}, Case{1, false}, Case{2, false}}) {
    Doc d = newDocument(filledContext(8, 4, 32, false, 1));
    d.rec()->FarbModus = 4;
    // The changed mark and the script result are cleared first, so that whatever is found after
    // the calls comes from them.
    d.rec()->Geaendert = 0;
    context->scriptResultStr.clear();
    const std::uint64_t before = documentHash(d.get());
    EXPECT_EQ(changeDocColorspaceMode(context, d.get(), c.mode, 0, 0), c.accepted) << c.mode;
    // Both entries run on the same document. That works because neither outcome, nothing to do or
    // refused, may change it.
    EXPECT_EQ(setDocColorMode(context, d.get(), c.mode, 0, 0), c.accepted) << c.mode;
    EXPECT_FALSE(d.bridge->undo.canUndo()) << c.mode;
    EXPECT_EQ(d.rec()->Geaendert, 0) << c.mode;
    EXPECT_EQ(d.rec()->FarbModus, 4) << c.mode;
    EXPECT_EQ(documentHash(d.get()), before);
    // Accepting the same mode leaves the result empty; a refusal has to say why.
    EXPECT_EQ(context->scriptResultStr, c.accepted ? "" : "invalid bit depth");
  }
}

TEST_F(ColourModeEntries, ProfileQueries) {
  Doc grey = newDocument(filledContext(4, 4, 8, true, 1));
  grey.rec()->FarbModus = 3;
  grey.rec()->BitsProPixel = 8;
  EXPECT_TRUE(isDocGrayImage(grey.get()));
  // Only the mode 4 document below allows a change of profile; grey here and mode 5 further down
  // do not.
  EXPECT_FALSE(canChangeColorProfile(grey.get()));
  Doc colour = newDocument(filledContext(4, 4, 32, false, 1));
  colour.rec()->FarbModus = 4;
  EXPECT_TRUE(canChangeColorProfile(colour.get()));
  colour.rec()->FarbModus = 5;
  EXPECT_FALSE(canChangeColorProfile(colour.get()));

  const std::string srgb = profileLocations().sRGBProfileURL();
  colour.rec()->FarbModus = 4;
  setDocColorProfileURL(colour.get(), srgb);
  std::string description;
  EXPECT_EQ(getDocColorProfileURL(colour.get(), &description), srgb);
  EXPECT_FALSE(description.empty());
  setDocColorProfileURL(colour.get(), "no such profile");
  // An unknown profile leaves the document with none. The description still holds the sRGB text
  // from the query above, so the query has to clear it as well.
  EXPECT_EQ(getDocColorProfileURL(colour.get(), &description), "");
  EXPECT_EQ(description, "");
}

// Switching to CMYK mode leaves an RGB picture on screen that has been through the CMYK profile
// and back. The test repeats that round trip with transicc, using the profile files the document
// itself names, and compares the four pixels.
TEST_F(ColourModeEntries, CMYKModeProofsWithinOneOfLittleCMS) {
  OD_REQUIRE_INSTALLED(test::haveTool("transicc"), "transicc (liblcms2-utils)");
  Doc d = newDocument(rgbContext(4, 1, [](std::size_t x, std::size_t) {
    static const std::array<std::uint8_t, 3> colours[4] = {{0, 255, 0}, {30, 60, 200}, {250, 20, 20}, {128, 128, 128}};
    return colours[x];
  }));
  d.rec()->FarbModus = 4;
  ASSERT_TRUE(changeDocColorspaceMode(context, d.get(), 5, 0, 0));
  EXPECT_EQ(d.rec()->FarbModus, 5);
  EXPECT_EQ(d.data->profileURL(), profileLocations().sRGBProfileURL());
  EXPECT_EQ(d.data->cmykProfileURL(), profileLocations().CMYKProfileURL());
  const std::string rgb = d.data->profileURL(), cmyk = d.data->cmykProfileURL();
  // The same four colours in the same order as in the document above; the two lists have to be
  // changed together.
  const std::array<std::array<int, 3>, 4> inputs = {{{0, 255, 0}, {30, 60, 200}, {250, 20, 20}, {128, 128, 128}}};
  for (std::size_t x = 0; x < 4; ++x) {
    std::ostringstream in;
    in << inputs[x][0] << ' ' << inputs[x][1] << ' ' << inputs[x][2];
    bool ok = false;
    // The option -t0 selects the perceptual intent for both directions, and -v0 keeps the output
    // to the bare numbers, which the second command takes as its input.
    const std::string command = "echo '" + in.str() + "' | transicc -v0 -t0 -i '" + rgb + "' -o '" + cmyk + "'";
    const std::string toCMYK = test::captureCommand(command, &ok);
    ASSERT_TRUE(ok) << command;
    const std::string back =
        test::captureCommand("echo '" + toCMYK + "' | transicc -v0 -t0 -i '" + cmyk + "' -o '" + rgb + "'", &ok);
    ASSERT_TRUE(ok);
    std::istringstream values(back);
    double r = 0, g = 0, b = 0;
    values >> r >> g >> b;
    const auto px = rgbAt(getCurrentImageContext(d.get()), x, 0);
    // The reference is read as a decimal number while the pixel is a whole one; 1.01 allows a
    // difference of one level and a little rounding in the printed value.
    EXPECT_NEAR(px[0], r, 1.01) << x;
    EXPECT_NEAR(px[1], g, 1.01) << x;
    EXPECT_NEAR(px[2], b, 1.01) << x;
  }
}

// ---- Find and replace ------------------------------------------------------------------

TEST(ReplaceColourKernels, ToleranceByDepth) {
  // These colours have 16 bits per component, and the 8-bit rows are compared by the high byte:
  // 0x1000 is 16, 0x2000 is 32 and 0x3000 is 48.
  const RGBColor search{0x1000, 0x2000, 0x3000}, replace{0xAB00, 0xCD00, 0xEF00};
  const ColourReplacement paint{replace, -1, false};
  struct Case {
    const char* name;
    int tolerance;
    std::size_t matched;
  };
  // 32 bits: (16, 32, 48) exact, then 3 away in total, then 6 away.
  for (const Case c : {Case{"exact only", 0, 1}, Case{"tolerance 1", 1, 2}, Case{"tolerance 2", 2, 3}}) {
    // Each group of four starts with the fourth component, 9. The second pixel is one level above
    // the search colour in each colour and the third two levels below. The row is rebuilt for each
    // case because the kernel writes into it.
    std::uint8_t row[12] = {9, 16, 32, 48, 9, 17, 33, 49, 9, 14, 30, 46};
    EXPECT_EQ(replaceColoursInRow32(row, nullptr, 3, search, c.tolerance, paint), c.matched) << c.name;
    EXPECT_EQ(row[0], 9);  // the fourth component stays
    EXPECT_EQ(row[1], 0xAB);
  }
  for (const Case c : {Case{"exact only", 0, 1}, Case{"tolerance 1", 1, 2}}) {
    // One 8-bit level is 257 in 16 bits, as 255 * 257 = 65535. The second pixel is off by 771 = 3
    // * 257 in red alone, the same total as the 32-bit pixel that tolerance 1 accepts.
    std::uint16_t row[8] = {0x1000, 0x2000, 0x3000, 7, 0x1000 + 771, 0x2000, 0x3000, 7};
    EXPECT_EQ(replaceColoursInRow64(row, nullptr, 2, search, c.tolerance, paint), c.matched) << c.name;
    EXPECT_EQ(row[3], 7);
  }
  for (const Case c : {Case{"exact only", 0, 1}, Case{"tolerance 1", 1, 2}}) {
    // With a single grey component, tolerance 1 admits a difference of one level, 257.
    std::uint16_t row[2] = {0x1000, 0x1000 + 257};
    EXPECT_EQ(replaceColoursInGrayRow16(row, 2, search, c.tolerance, paint), c.matched) << c.name;
    EXPECT_EQ(row[0], 0xAB00);
  }
  for (const Case c : {Case{"exact only", 0, 1}, Case{"tolerance 8", 8, 2}}) {
    // 5-5-5 words, big-endian: (2, 4, 6), then (3, 5, 7) three steps away.
    std::uint8_t row[4] = {0x08, 0x86, 0x0C, 0xA7};
    EXPECT_EQ(replaceColoursInRow555(row, 2, search, c.tolerance, paint), c.matched) << c.name;
  }
}

TEST(ReplaceColourKernels, IndicesArePackedHighBitsFirst) {
  std::uint8_t table[256] = {};
  // The table marks the indices to replace: here index 1 alone, which becomes 3.
  table[1] = 1;
  struct Case {
    int bits;
    std::uint8_t row[2];
    std::uint8_t expected[2];
  };
  const Case cases[] = {
      {8, {1, 2}, {3, 2}},
      {4, {0x12, 0x21}, {0x32, 0x23}},          // nibbles: 1 2 | 2 1
      {2, {0b01100001, 0}, {0b11100011, 0}},    // fields: 1 2 0 1 | 0 0 0 0
  };
  for (const Case& c : cases) {
    std::uint8_t row[2] = {c.row[0], c.row[1]};
    // The count is in pixels, not bytes. Four pixels fill both bytes at 4 bits but only the first
    // at 2 bits; there 01 10 00 01 becomes 11 10 00 11.
    replaceIndicesInRow(row, c.bits == 8 ? 2 : 4, c.bits, table, 3);
    EXPECT_EQ(row[0], c.expected[0]) << c.bits;
    EXPECT_EQ(row[1], c.expected[1]) << c.bits;
  }
}

class ReplaceColours : public CoreFixture {};

// With an alpha the match keeps its colour and its alpha goes from 0 to 255. Without one there is
// nothing to make transparent, so the match is painted in the replacement colour as usual.
TEST_F(ReplaceColours, MaskModeMakesMatchesTransparentOnlyWithAnAlpha) {
  for (const bool withAlpha : {true, false}) {
    ContextPtr alpha;
    if (withAlpha) {
      alpha = ContextPtr(ODQCreateGrayBitmapContext(2, 1, 8));
      std::memset(CGBitmapContextGetData(alpha.get()), 0, 2);  // opaque
    }
    Doc d = newDocument(rgbContext(2, 1, [](std::size_t x, std::size_t) {
                          return x == 0 ? std::array<std::uint8_t, 3>{10, 20, 30} : std::array<std::uint8_t, 3>{1, 1, 1};
                        }),
                        alpha);
    // The search colour is (10, 20, 30) in 16-bit form, so with tolerance 0 it matches the first
    // pixel and not the second.
    replaceDocColors(context, d.get(), -1, RGBColor{0x0A00, 0x1400, 0x1E00}, -1, RGBColor{65535, 0, 0}, 0, true);
    const auto first = rgbAt(getCurrentImageContext(d.get()), 0, 0);
    if (withAlpha) {
      EXPECT_EQ(first, (std::array<std::uint8_t, 3>{10, 20, 30}));
      EXPECT_EQ(static_cast<std::uint8_t*>(CGBitmapContextGetData(getCurrentAlphaContext(d.get())))[0], 255);
    } else {
      EXPECT_EQ(first, (std::array<std::uint8_t, 3>{255, 0, 0}));
    }
    EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 0), (std::array<std::uint8_t, 3>{1, 1, 1}));
  }
}

TEST_F(ReplaceColours, ASelectionRecordsNoStepAndLimitsTheChange) {
  Doc d = newDocument(solidContext(10, 10, 5, 5, 5));
  addRectToSelection(context, d.get(), CGRectMake(0, 0, 5, 10));
  // Clears any step left by making the selection, so that the check below sees the replacement
  // alone.
  d.bridge->undo.removeAllActions();
  replaceDocColors(context, d.get(), -1, RGBColor{0x0500, 0x0500, 0x0500}, -1, RGBColor{65535, 65535, 65535}, 0,
                   false);
  EXPECT_FALSE(d.bridge->undo.canUndo());
  CGContextRef image = getCurrentImageContext(d.get());
  // The selection covers columns 0 to 4. Both pixels match the search colour, but only the one in
  // column 2 lies inside it.
  EXPECT_EQ(rgbAt(image, 2, 5)[0], 255);
  EXPECT_EQ(rgbAt(image, 7, 5)[0], 5);
}

// ---- Palette files ----------------------------------------------------------------------

TEST(PaletteFiles, LinesAreReadByColumnAndBadOnesSkipped) {
  // Four header lines come first. In each colour line the numbers are right-aligned in three
  // characters with a blank between them, so they start at columns 0, 4 and 8.
  std::string text = "GIMP Palette\nName: x\nColumns: 0\n#\n";
  text += "255   0  10\tred\n";
  text += "256   0   0\tout of range\n";
  text += " ab  12  13\tnot a number\n";
  text += "  1   2\n";  // too short
  // The name follows a blank here and not a tab, and the line still counts.
  text += "  4   5   6 blue-ish\n";
  EXPECT_EQ(parsePaletteText(text), (std::vector<PaletteColour>{{255, 0, 10}, {4, 5, 6}}));
  std::string many = "GIMP Palette\nName: x\nColumns: 0\n#\n";
  for (int i = 0; i < 300; ++i) many += "  1   2   3\tc\n";
  // Colours beyond the 256th are dropped, the most that an 8-bit index can address.
  EXPECT_EQ(parsePaletteText(many).size(), 256u);
  EXPECT_TRUE(parsePaletteText("a\nb\nc\n  1   2   3  long").empty());  // fewer than 5 lines
}

TEST_F(ReplaceColours, PaletteReductionNeedsColoursAndA32BitPicture) {
  test::ScratchFolder scratch;
  const std::string empty = scratch.file("empty.gpl"), two = scratch.file("two.gpl");
  std::ofstream(empty) << "GIMP Palette\nName: x\nColumns: 0\n#\n";
  std::ofstream(two) << "GIMP Palette\nName: x\nColumns: 0\n#\n  0   0   0\tblack\n255 255 255\twhite\n";
  Doc colour = newDocument(rgbContext(2, 1, [](std::size_t x, std::size_t) {
    return x == 0 ? std::array<std::uint8_t, 3>{20, 10, 30} : std::array<std::uint8_t, 3>{200, 240, 230};
  }));
  // A palette file with a header but no colours gives nothing to map to, so the call fails before
  // recording a step.
  EXPECT_FALSE(reduceDocToPalette(context, colour.get(), empty, false));
  EXPECT_FALSE(colour.bridge->undo.canUndo());
  ASSERT_TRUE(reduceDocToPalette(context, colour.get(), two, false));
  // With black and white to choose from, the dark pixel (20, 10, 30) goes to black and the light
  // one (200, 240, 230) to white.
  EXPECT_EQ(rgbAt(getCurrentImageContext(colour.get()), 0, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(rgbAt(getCurrentImageContext(colour.get()), 1, 0), (std::array<std::uint8_t, 3>{255, 255, 255}));

  // A 64-bit picture would be read four bytes a pixel as if it were 32-bit.
  Doc deep = newDocument(filledContext(4, 4, 64, false, 1));
  const std::uint64_t before = documentHash(deep.get());
  EXPECT_FALSE(reduceDocToPalette(context, deep.get(), two, false));
  EXPECT_EQ(documentHash(deep.get()), before);
  EXPECT_FALSE(deep.bridge->undo.canUndo());
}

}  // namespace
}  // namespace od
