/*
 * Runs the channel entries on small documents and checks pixels, record fields and undo state.
 * Most tests build a context, wrap it in a document through the shared fixture, call one entry and
 * compare either single pixels or a hash of the whole document taken before the call. One test
 * takes its expected values from ImageMagick, so the split is also held against an independent
 * result. Refused calls are checked for an unchanged hash, an empty undo history or a target still
 * without an image.
 */
#include "Backend/Shared/Entries/ChannelEntries.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Platform/ColorSync/ColorSync.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

class ChannelEntries : public CoreFixture {};

// Runs at both depths because the fourth component sits first in 8-bit pixels and last in 16-bit
// ones. The picture goes from 100 to 300 pixels wide and back.
TEST_F(ChannelEntries, SplitThenJoinRestoresThePicture) {
  for (const std::size_t depth : {32u, 64u}) {
    Doc d = newDocument(filledContext(100, 50, depth, false, 3));
    // A mode other than 5 sends the split down the RGB path.
    d.rec()->FarbModus = 4;
    // The fourth component is not a colour: the join writes 0 there.
    auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(getCurrentImageContext(d.get())));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(getCurrentImageContext(d.get()));
    for (std::size_t y = 0; y < 50; ++y)
      for (std::size_t x = 0; x < 100; ++x) {
        if (depth == 32)
          base[y * rowBytes + x * 4] = 0;
        else
          reinterpret_cast<std::uint16_t*>(base + y * rowBytes)[x * 4 + 3] = 0;
      }
    // Hashed after the fourth component is cleared; otherwise the join's zeros there would make
    // the hashes differ.
    const std::uint64_t before = documentHash(d.get());
    ASSERT_TRUE(splitChannelsSideBySide(context, d.get(), 0, 0));
    EXPECT_EQ(d.rec()->Breite, 300);
    // A null target is accepted because the document has channel index 0 and is joined within its
    // own window.
    ASSERT_TRUE(joinChannelsIntoImage(context, d.get(), nullptr));
    EXPECT_EQ(d.rec()->Breite, 100);
    EXPECT_EQ(documentHash(d.get()), before) << depth;
  }
}

TEST_F(ChannelEntries, OneChannelAsGrey) {
  Doc d = newDocument(filledContext(4, 2, 64, false, 3));
  d.rec()->FarbModus = 4;
  CGContextRef image = getCurrentImageContext(d.get());
  // This pointer stays in use after the split, which works because a single channel is shown by
  // rewriting the same context. The green value has to be copied out first, since the split
  // overwrites its surroundings and p then reads the new pixels.
  const auto* p = static_cast<const std::uint16_t*>(CGBitmapContextGetData(image));
  const std::uint16_t green = p[1];
  ASSERT_TRUE(splitChannelsSideBySide(context, d.get(), 2, 0));
  EXPECT_EQ(p[0], green);
  EXPECT_EQ(p[1], green);
  EXPECT_EQ(p[2], green);
}

TEST_F(ChannelEntries, ThirdsMatchImageMagickPlanes) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  test::ScratchFolder scratch;
  // The fixed seed gives the same 36 random pixels in each run. They are saved twice: as a PNG for
  // ImageMagick and as raw RGB bytes, from which the document is built without any PNG decoding.
  ASSERT_TRUE(test::runPython(scratch.path(),
                              "import random, sys\nfrom PIL import Image\nrandom.seed(3)\n"
                              "im = Image.new('RGB', (9, 4))\n"
                              "im.putdata([tuple(random.randrange(256) for _ in range(3)) for _ in range(36)])\n"
                              "im.save(sys.argv[1] + '/in.png')\nopen(sys.argv[1] + '/in.rgb', 'wb').write(im.tobytes())\n",
                              scratch.path()));
  ASSERT_TRUE(test::runCommand("convert " + scratch.file("in.png") + " -separate -depth 8 gray:" +
                               scratch.file("planes.gray")));
  const auto source = test::readFileBytes(scratch.file("in.rgb"));
  const auto planes = test::readFileBytes(scratch.file("planes.gray"));
  // The raw grey output has no header: three planes of 9 x 4 bytes follow each other as red, green
  // and blue, 108 bytes in all.
  ASSERT_EQ(planes.size(), 9u * 4 * 3);
  Doc d = newDocument(rgbContext(9, 4, [&](std::size_t x, std::size_t y) {
    const std::uint8_t* p = &source[(y * 9 + x) * 3];
    return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
  }));
  d.rec()->FarbModus = 4;
  ASSERT_TRUE(splitChannelsSideBySide(context, d.get(), 0, 0));
  CGContextRef image = getCurrentImageContext(d.get());
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t y = 0; y < 4; ++y)
      for (std::size_t x = 0; x < 9; ++x) {
        // Column k * 9 + x of the split picture belongs to plane k. For k = 1, x = 2, y = 3, pixel
        // (11, 3) is compared with plane byte 36 + 27 + 2 = 65.
        const auto px = rgbAt(image, k * 9 + x, y);
        EXPECT_EQ(px[k], planes[k * 36 + y * 9 + x]) << k << " " << x << "," << y;
        // Checks that a neighbouring colour was cleared: green in the red third, blue in the green
        // one, red in the blue one.
        EXPECT_EQ(px[(k + 1) % 3], 0);
      }
}

// Two pixels divided by three give a joined width of 0, which has to be refused before a step is
// recorded.
TEST_F(ChannelEntries, NarrowPictureIsNotJoinedIntoNothing) {
  Doc d = newDocument(filledContext(2, 5, 32, false, 3));
  const std::uint64_t before = documentHash(d.get());
  EXPECT_FALSE(joinChannelsIntoImage(context, d.get(), nullptr));
  EXPECT_EQ(documentHash(d.get()), before);
  EXPECT_FALSE(d.bridge->undo.canUndo());
}

TEST_F(ChannelEntries, ChannelDocumentsJoinIntoANewPicture) {
  // Makes a grey document filled with one value. Index 77 is arbitrary but shared, as that is how
  // the join recognises documents of one split.
  auto channel = [&](std::uint8_t value, SInt32 kind, std::size_t width) {
    ContextPtr grey(ODQCreateGrayBitmapContext(width, 3, 8));
    std::memset(CGBitmapContextGetData(grey.get()), value, ODQGetBitmapContextDataSize(grey.get()));
    Doc d = newDocument(grey);
    d.rec()->ChannelIndex = 77;
    d.rec()->ChannelKind = kind;
    return d;
  };
  Doc red = channel(10, 0, 4), green = channel(20, 1, 4), blue = channel(30, 2, 4);
  red.data->setDisplayName("picture.png");
  Doc target = newDocument({});
  // Taken off the open list, since the join looks there for channel documents and the target is
  // only to receive the result.
  removeOpenDocument(target.get());
  ASSERT_TRUE(joinChannelsIntoImage(context, red.get(), target.get()));
  EXPECT_EQ(target.rec()->BitsProPixel, 32);
  EXPECT_EQ(target.data->displayName(), "picture.png");
  // Pixel (3, 2) is the last of the 4 x 3 picture, so the rows were filled to their end.
  EXPECT_EQ(rgbAt(getCurrentImageContext(target.get()), 3, 2), (std::array<std::uint8_t, 3>{10, 20, 30}));

  // A channel document of another size would be read past its rows, one of another
  // depth as the wrong samples.
  for (const bool otherDepth : {false, true}) {
    // The odd document differs in one respect at a time: 16 bits deep at the same 4 x 3 size, or 8
    // bits deep but 6 pixels wide. It has kind 1 like the green document that is still open, so a
    // repeated kind is present in both passes.
    Doc odd = otherDepth ? newDocument(filledContext(4, 3, 16, true, 1)) : channel(40, 1, 6);
    odd.rec()->ChannelIndex = 77;
    odd.rec()->ChannelKind = 1;
    Doc second = newDocument({});
    removeOpenDocument(second.get());
    EXPECT_FALSE(joinChannelsIntoImage(context, red.get(), second.get())) << otherDepth;
    EXPECT_EQ(getCurrentImageContext(second.get()), nullptr);
    // Removed so that the next pass is refused for its own odd document and not for this one.
    removeOpenDocument(odd.get());
  }
}

TEST_F(ChannelEntries, CMYKPicturesSplitIntoFourQuarters) {
  ColorSyncSetResourceFolder(std::string(OD_SOURCE_DIR) + "/Resources/Profiles");
  // A brown that needs some of every ink (a pure blue has no yellow at all once the
  // conversion is perceptual, and its yellow quarter would be paper white).
  Doc d = newDocument(solidContext(5, 2, 150, 90, 40));
  d.rec()->FarbModus = 5;
  setDocumentProfileURL(d.get(), profileLocations().sRGBProfileURL());
  setDocumentCMYKProfileURL(d.get(), profileLocations().CMYKProfileURL());
  ASSERT_TRUE(splitChannelsSideBySide(context, d.get(), 0, 0));
  EXPECT_EQ(d.rec()->Breite, 20);
  EXPECT_EQ(d.rec()->BitsProPixel, 32);
  // The separation has the old width of 5, so the split must leave none behind.
  EXPECT_EQ(getCMYKContext(d.get()), nullptr);
  CGContextRef image = getCurrentImageContext(d.get());
  ASSERT_EQ(CGBitmapContextGetWidth(image), 20u);
  // Each quarter shows one ink: cyan lacks red, magenta green, yellow blue; black is grey.
  const auto cyan = rgbAt(image, 2, 0), magenta = rgbAt(image, 7, 0), yellow = rgbAt(image, 12, 0);
  const auto black = rgbAt(image, 17, 1);
  EXPECT_LT(cyan[0], std::min(cyan[1], cyan[2]));
  EXPECT_LT(magenta[1], std::min(magenta[0], magenta[2]));
  EXPECT_LT(yellow[2], std::min(yellow[0], yellow[1]));
  // Black ink need not convert to an exact neutral, so the three colours may differ by up to 10.
  EXPECT_NEAR(black[0], black[1], 10);
  EXPECT_NEAR(black[1], black[2], 10);
}

TEST_F(ChannelEntries, KernelsRunOnTheCurrentImageWithOneUndoStep) {
  Doc d = newDocument(filledContext(4, 4, 32, false, 3));
  const std::uint64_t before = documentHash(d.get());
  const std::array<std::uint8_t, 3> first = rgbAt(getCurrentImageContext(d.get()), 1, 1);
  ASSERT_TRUE(swapColorChannels(context, d.get(), 1));
  const std::array<std::uint8_t, 3> swapped = rgbAt(getCurrentImageContext(d.get()), 1, 1);
  // Kind 1 exchanges red and blue and leaves green alone.
  EXPECT_EQ(swapped, (std::array<std::uint8_t, 3>{first[2], first[1], first[0]}));
  ASSERT_TRUE(moveGraysIntoRedChannel(context, d.get()));
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 1),
            (std::array<std::uint8_t, 3>{std::uint8_t((30 * first[2] + 59 * first[1] + 11 * first[0]) / 100), 0, 0}));
  ASSERT_TRUE(optimizeBlueChannel(context, d.get()));
  // Three undos that bring back the first hash show one step for each kernel.
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(d.bridge->undo.undo());
  EXPECT_EQ(documentHash(d.get()), before);

  // Grey images and unknown swap kinds are refused before any step.
  Doc grey = newDocument(filledContext(4, 4, 8, true, 3));
  const std::uint64_t greyBefore = documentHash(grey.get());
  EXPECT_FALSE(swapColorChannels(context, grey.get(), 0));
  EXPECT_FALSE(optimizeBlueChannel(context, grey.get()));
  EXPECT_FALSE(moveGraysIntoRedChannel(context, grey.get()));
  EXPECT_FALSE(swapColorChannels(context, d.get(), 3));
  EXPECT_EQ(documentHash(grey.get()), greyBefore);
  EXPECT_FALSE(grey.bridge->undo.canUndo());
  // All three steps of d were undone above, so a step recorded by the refused swap of kind 3 would
  // show up here.
  EXPECT_FALSE(d.bridge->undo.canUndo());
}

}  // namespace
}  // namespace od
