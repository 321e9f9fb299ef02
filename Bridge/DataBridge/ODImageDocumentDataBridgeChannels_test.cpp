/*
 * Runs the channel, alpha and stereo commands through the bridge and checks the pixels, sizes and
 * undo steps they leave. A table covers the commands that share one pattern: run, refresh, name
 * the step, undo and redo. The others have tests of their own, for commands that record no step,
 * record one without a change, or alter the size. For premultiplying and the red-cyan anaglyph the
 * expected pixels are worked out in Python and read back from a text file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

using DataBridgeChannels = DataBridgeCommands;

// Every row refreshes and, when it changes pixels, undoes to the picture before.
TEST_F(DataBridgeChannels, RowsRefreshAndUndo) {
  // The step is the name expected on top of the undo stack after run. For a row with several
  // commands that is the last one's name: "Invert", say, with the added alpha beneath it.
  struct Case {
    const char* name;
    std::function<void(ODImageDocumentDataBridge&)> run;
    const char* step;
  };
  const Case cases[] = {
      {"swap red and blue", [](auto& b) { b.channelsSwapWithKind(1); }, "Swap Channels"},
      {"optimise blue", [](auto& b) { b.channelsOptimizeBlue(); }, "Optimize Blue Channel"},
      {"greys into red", [](auto& b) { b.channelsMoveImageGraysIntoRedChannel(); }, "Move into Red"},
      {"split", [](auto& b) { b.channelsSplitIntoSameWindow(0); }, "Split Channels"},
      // Flattening an opaque alpha changes no pixel: the alpha is made clear first.
      {"flatten alpha",
       [](auto& b) {
         b.addRemoveOpacifier();
         b.invertOpacifier();
         b.flattenOpacifier();
       },
       "Flatten Alpha Channel"},
      {"invert alpha", [](auto& b) { b.addRemoveOpacifier(); b.invertOpacifier(); }, "Invert"},
      {"red-blue", [](auto& b) { b.applyEffectsAnaglyphRedBlue(); }, "Anaglyph"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each row starts from a fresh picture, so no row depends on what an earlier one did.
    auto bridge = picture();
    const std::uint64_t before = hashOf(*bridge);
    Recorder recorder(*bridge, {"imageContext"});
    k.run(*bridge);
    EXPECT_GE(recorder.count("did imageContext"), 1u);
    EXPECT_EQ(manager->undoActionName(), k.step);
    const std::uint64_t after = hashOf(*bridge);
    // Without this check a command that did nothing could pass the undo comparison, as both hashes
    // would be equal.
    EXPECT_NE(after, before);
    expectUndoRedo(*bridge, before, after);
  }
}

// Alpha added and removed again: two steps, "Add Alpha" then "Remove Alpha".
TEST_F(DataBridgeChannels, OpacifierTwice) {
  auto bridge = picture();
  EXPECT_TRUE(bridge->addRemoveOpacifier());
  EXPECT_TRUE(bridge->hasAlpha());
  EXPECT_EQ(manager->undoActionName(), "Add Alpha");
  EXPECT_TRUE(bridge->addRemoveOpacifier());
  EXPECT_FALSE(bridge->hasAlpha());
  EXPECT_EQ(manager->undoActionName(), "Remove Alpha");
  EXPECT_EQ(manager->undoCount(), 2u);
}

// Kind 3 swaps nothing but stands as its step, after the floating selection is put down.
TEST_F(DataBridgeChannels, AnUnknownSwapIsAStepWithoutChange) {
  auto bridge = picture();
  bridge->makeSelectionWithRect(CGRectMake(2, 2, 4, 4), 0, false);
  // The bytes are taken after the selection is made, so the comparison at the end covers only
  // putting it down and the swap.
  const std::vector<std::uint8_t> before = rgbBytes(*bridge);
  ASSERT_TRUE(bridge->hasSelectedContext());
  ASSERT_TRUE(bridge->isFloatingSelection());
  // Making the selection may have left steps of its own, so the test counts from here and not from
  // zero.
  const std::size_t steps = manager->undoCount();
  bridge->channelsSwapWithKind(3);
  EXPECT_FALSE(bridge->isFloatingSelection());
  EXPECT_EQ(manager->undoActionName(), "Swap Channels");
  EXPECT_EQ(manager->undoCount(), steps + 1);
  EXPECT_EQ(rgbBytes(*bridge), before);
}

// A film of two frames exchanges them without a step and shows frame 0.
TEST_F(DataBridgeChannels, SwappingTheViewsOfATwoFrameFilm) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The first frame is mainly red and the second mainly blue, so one pixel tells which of them is
  // shown.
  pillow("a = Image.new('RGB', (8, 6), (200, 10, 10)); b = Image.new('RGB', (8, 6), (10, 10, 200))\n"
         "a.save(d + '/pair.gif', save_all=True, append_images=[b], duration=100, loop=0)\n");
  auto bridge = open("pair.gif");
  ASSERT_TRUE(bridge);
  ASSERT_EQ(bridge->filmFrameCount(), 2);
  // The second frame is made current first; otherwise the check for frame 0 would pass even if the
  // command left the current frame alone.
  bridge->doFilmSelectFrame(1);
  bridge->applyEffectsSwapLeftAndRightImage();
  EXPECT_FALSE(manager->canUndo());
  EXPECT_EQ(bridge->currentFilmFrame(), 0);
  const RGB shown = rgbAt(getCurrentImageContext(bridge->docData().get()), 3, 3);
  // Only the order of blue and red is compared, so a small change of colour in the GIF's palette
  // would not matter.
  EXPECT_GT(shown[2], shown[0]) << "frame 0 holds the former second frame";
}

// The 3D output sizes: interleaved 1080p, and frame packing with its 45 black rows.
TEST_F(DataBridgeChannels, StereoOutputSizes) {
  // The source is smaller than the output and of another shape, so the expected size cannot simply
  // be carried over from it.
  auto interleaved = picture(640, 480);
  interleaved->applyEffectsConvertToInterleaved(true);
  EXPECT_EQ(interleaved->imageWidth(), 1920);
  EXPECT_EQ(interleaved->imageHeight(), 1080);

  auto packed = modelOf(solidContext(1920, 1080, 250, 250, 250));
  packed->applyEffectsConvertTo1080pFramePacking();
  ASSERT_EQ(packed->imageWidth(), 1920);
  // Two views of 1080 rows and the gap of 45 between them make 2205.
  ASSERT_EQ(packed->imageHeight(), 2205);
  CGContextRef image = getCurrentImageContext(packed->docData().get());
  // The rows lie on both sides of each edge: 1079 ends the upper view, 1080 and 1124 are the first
  // and last of the gap, and 1125 begins the lower view.
  for (std::size_t y : {1079u, 1080u, 1100u, 1124u, 1125u}) {
    const bool gap = y >= 1080 && y < 1125;
    const RGB expected = gap ? RGB{0, 0, 0} : RGB{250, 250, 250};
    EXPECT_EQ(rgbAt(image, 500, y), expected) << "row " << y;
  }
}

// Premultiplying gives Pillow's "RGBa"; without undo it records nothing.
TEST_F(DataBridgeChannels, PremultiplyAgainstPillow) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The picture is 9 by 7 and its alpha varies from pixel to pixel. At x = 2, y = 1 red is 56 and
  // alpha 62 + 17 = 79, so the premultiplied red is 56 * 79 / 255, about 17. Only the three colour
  // planes go into the expected file.
  pillow("y, x = np.mgrid[0:7, 0:9]\n"
         "px = np.stack([x * 28, y * 36, 255 - x * 20, (x * 31 + y * 17) % 256], axis=2).astype(np.uint8)\n"
         "img = Image.fromarray(px, 'RGBA'); img.save(d + '/alpha.png')\n"
         "pre = np.array(img.convert('RGBa'))[:, :, :3]\n"
         "open(d + '/expected.txt', 'w').write(' '.join(str(v) for v in pre.flatten()))\n");
  auto quiet = open("alpha.png");
  ASSERT_TRUE(quiet);
  ASSERT_TRUE(quiet->hasAlpha());
  quiet->nonPremultipliedToPremultiplied(false);
  EXPECT_FALSE(manager->canUndo());
  expectPixels(*quiet, "expected.txt", 1);

  // The file is opened again because the first bridge's pixels are already premultiplied, and a
  // second pass would multiply them twice.
  auto recorded = open("alpha.png");
  ASSERT_TRUE(recorded);
  const std::uint64_t before = hashOf(*recorded);
  recorded->nonPremultipliedToPremultiplied(true);
  EXPECT_EQ(manager->undoActionName(), "Premultiplied to Non-Premultiplied");
  expectUndoRedo(*recorded, before, hashOf(*recorded));
}

// Red-cyan of a side-by-side picture: red from the left view, green and blue from the
// right, at half the width, as numpy takes them.
TEST_F(DataBridgeChannels, RedCyanAnaglyphAgainstNumpy) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The fixed seed gives the same noise on every run. The 20 columns split into views of 10, so
  // the first result pixel takes its red from column 0 and its green and blue from column 10.
  pillow("rng = np.random.default_rng(11)\n"
         "px = rng.integers(0, 256, (6, 20, 3), dtype=np.uint8)\n"
         "Image.fromarray(px, 'RGB').save(d + '/pair.png')\n"
         "left, right = px[:, :10], px[:, 10:]\n"
         "out = np.stack([left[:, :, 0], right[:, :, 1], right[:, :, 2]], axis=2)\n"
         "open(d + '/expected.txt', 'w').write(' '.join(str(v) for v in out.flatten()))\n");
  auto bridge = open("pair.png");
  ASSERT_TRUE(bridge);
  // The picture is marked as stereo, with mode 0 for side by side, before the hash is taken and
  // the conversion runs.
  bridge->setIs3D(true);
  bridge->set3DMode(0);
  const std::uint64_t before = hashOf(*bridge);
  bridge->applyEffectsAnaglyphRedCyan();
  EXPECT_EQ(bridge->imageWidth(), 10);
  EXPECT_EQ(manager->undoActionName(), "Anaglyph");
  expectPixels(*bridge, "expected.txt");
  expectUndoRedo(*bridge, before, hashOf(*bridge));
}

}  // namespace
}  // namespace od
