/*
 * Runs the tone commands of the data bridge on small pictures and checks the pixels, the name of
 * the undo step and the change notices they leave. Where the right pixels are not obvious, a short
 * Python script computes them apart from the C++ code and writes them to expected.txt, which the
 * test then compares with the picture. Undo manager, defaults and stored curves are shared
 * objects, so a test sets the values it depends on, and the curve test puts the curves back at its
 * end. Most tests take a hash of the picture before the command, to prove either that nothing
 * changed or that undo and redo lead back and forth.
 */
#include <gtest/gtest.h>

#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Effects/CurvesStore.h"
#include "Effects/ODCurvesBridge.h"
#include "Effects/Velcron/FilterContexts.h"
#include "Effects/Velcron/Mordane.h"

namespace od {
namespace {

using namespace testsupport;
using RGB = std::array<std::uint8_t, 3>;

// Adds just a raw sample reader to the common fixture and keeps no state of its own.
class DataBridgeTone : public DataBridgeCommands {
 protected:
  /// The first colour sample of pixel (x, y from the top): grey, or red of a 32-bit picture.
  static int sampleAt(CGContextRef c, std::size_t x, std::size_t y) {
    // Steps by the context's bytes per row and not by width times pixel size, since rows may be
    // padded.
    const auto* row = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
    // In a 32-bit pixel byte 0 is skipped and byte 1 is red, so x = 2 reads byte 9. The arithmetic
    // holds for 8-bit and 32-bit pictures only.
    return CGBitmapContextGetBitsPerPixel(c) == 8 ? row[x] : row[4 * x + 1];
  }
};

TEST_F(DataBridgeTone, RowsRecordTheirStepAndRefresh) {
  // One row of the table. A null step means that the command must leave no undo step and no
  // notice; answer is what run returns; changes tells whether the pixels must differ afterwards.
  struct Case {
    const char* name;
    std::function<bool(ODImageDocumentDataBridge&)> run;
    const char* step;
    bool answer;
    bool changes;
  };
  // Commands that return nothing are wrapped to answer true, and Velcron answers through
  // velcronApplied. Keep the row without a step first: its canUndo check reads the shared undo
  // manager, which the later rows fill.
  const Case cases[] = {
      {"gamma 1", [](auto& b) { return b.applyGamma(1.0); }, nullptr, false, false},
      {"gamma", [](auto& b) { return b.applyGamma(1.6); }, "Gamma", true, true},
      {"blindness 3", [](auto& b) { return b.applyColorBlindnessWithActionID(3); }, "Color Blindness", true, false},
      {"balance",
       [](auto& b) { b.applyColorBalanceShadowCR(0.3, 0, 0, 0, -0.2, 0, 0, 0, 0.4, true); return true; },
       "Color Balance", true, true},
      {"highlights", [](auto& b) { b.applyHighlights(0.5, 0.4); return true; }, "Highlights and Shadows", true, true},
      {"brightness", [](auto& b) { return b.applyBrightnessContrastHueByBrightnessRed(130, 130, 130, 100, 100, 100, 100, 0, 0, 0); },
       "Brightness/Contrast/Hue", true, true},
      {"invert hue", [](auto& b) { return b.invertComponent(0); }, "Invert Hue", true, true},
      {"shift right", [](auto& b) { return b.shiftChannel(1); }, "Shift Channels Right", true, true},
      {"velcron", [](auto& b) { b.applyVelcron(); return b.velcronApplied(); }, "Velcron", true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new picture for each row, so the effects do not add up and each hash starts from the same
    // kind of picture.
    auto bridge = picture();
    const std::uint64_t before = hashOf(*bridge);
    Recorder recorder(*bridge, {"imageContext"});
    EXPECT_EQ(k.run(*bridge), k.answer);
    if (!k.step) {
      EXPECT_TRUE(recorder.events.empty());
      EXPECT_FALSE(manager->canUndo());
      continue;
    }
    // Exactly one notice: a command that refreshes through forward and then once more by hand
    // would fail here.
    EXPECT_EQ(recorder.count("did imageContext"), 1u);
    EXPECT_EQ(manager->undoActionName(), k.step);
    const std::uint64_t after = hashOf(*bridge);
    // Recording a step and changing pixels are checked apart: the colour blindness row records its
    // step but must leave the hash as it was.
    EXPECT_EQ(after != before, k.changes);
    if (k.changes) expectUndoRedo(*bridge, before, after);
  }
}

// Black and white needs no colour: a plain picture becomes 8-bit grey; with a selection
// the depth stays. Both announce the colour space.
// Brightness with curve takes the stored brightness curve, not the curves effect's
// master curve: with the master curve the identity, a raised brightness curve still
// brightens, and a brightness curve that is the identity changes nothing.
TEST_F(DataBridgeTone, BrightnessWithCurveReadsTheBrightnessCurve) {
  ODCurvesBridge::resetRGBCurves();
  // The count is set first, then the points by index.
  ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(3);
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(0, {0, 0});
  // Lifts the middle from 128 to 200, so a picture with middle tones has to come out different.
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(1, {128, 200});
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(2, {255, 255});
  auto raised = picture();
  const std::vector<std::uint8_t> before = rgbBytes(*raised);
  raised->applyBrightnessWithCurve(50);
  // Lets work queued on the main queue finish before the bytes are compared.
  drainMainQueue();
  EXPECT_NE(rgbBytes(*raised), before);

  // Two points are left. Point 0 still holds (0, 0) from above, so with (255, 255) as point 1 the
  // curve becomes the identity.
  ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(2);
  ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(1, {255, 255});
  ODCurvesBridge::setPointsOfCurve(0, {{0, 0}, {128, 250}, {255, 255}});  // a master curve that would brighten
  auto flat = picture();
  const std::vector<std::uint8_t> unchanged = rgbBytes(*flat);
  // If the master curve were read by mistake, 128 would go to 250 and the comparison below would
  // fail.
  flat->applyBrightnessWithCurve(50);
  drainMainQueue();
  EXPECT_EQ(rgbBytes(*flat), unchanged);
  // The curves are static state that outlives this test, so both kinds are put back for the tests
  // that follow.
  ODCurvesBridge::resetRGBCurves();
  resetBrightnessCurveToDefault();
}

TEST_F(DataBridgeTone, ThresholdLeavesGreyWithoutASelection) {
  for (const bool selection : {false, true}) {
    SCOPED_TRACE(selection);
    auto bridge = picture();
    if (selection) bridge->makeSelectionWithRect(CGRectMake(2, 2, 5, 5), 0, false);
    // Created after the selection, so notices sent while selecting are not counted.
    Recorder recorder(*bridge, {"imageColorSpace"});
    EXPECT_TRUE(bridge->applyThreshold(128));
    EXPECT_EQ(recorder.count("did imageColorSpace"), 1u);
    // Without a selection the picture drops to 8 bits, with one it stays at 32. In both cases the
    // undo step is called Threshold: the grey conversion does not put its own name on top.
    EXPECT_EQ(bridge->bitsPerPixel(), selection ? 32 : 8);
    EXPECT_EQ(manager->undoActionName(), "Threshold");
  }
}

// Levels on every frame of a Pillow GIF give numpy's table on each; the frame that was
// current is current again. The last levels are answered only once levels were applied.
TEST_F(DataBridgeTone, LevelsOnAllFramesOfAGIF) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The table maps 40 to 10 and 200 to 240. In between, 120 gives m = 80 * 255 / 160 = 127.5, then
  // 127.5 * 230 / 255 = 115, and 10 + 115 = 125. The inner truncation keeps one decimal, the outer
  // one drops it.
  pillow("y, x = np.mgrid[0:6, 0:10]\n"
         "frames = [Image.fromarray(((x * 23 + y * 7 + 60 * k) % 256).astype(np.uint8), 'L') for k in range(3)]\n"
         "frames[0].save(d + '/film.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)\n"
         "v = np.arange(256).astype(np.float64)\n"
         "m = np.clip((np.clip(v, 40, 200) - 40) * 255 / 160, 0, 255)\n"
         "table = 10 + np.trunc(np.trunc(m * 230 / 255 * 10) / 10)\n"
         "out = [table[np.array(f)] for f in frames]\n"
         "open(d + '/expected.txt', 'w').write(' '.join(str(int(t)) for o in out for t in o.flatten()))\n");
  auto bridge = open("film.gif");
  ASSERT_TRUE(bridge);
  ASSERT_TRUE(bridge->isFilmWorksLikeGIF());
  ASSERT_EQ(bridge->filmFrameCount(), 3);
  // A start value that no level can have. The null pointers check that getLastLevels takes a
  // caller who wants only some of the values.
  std::int64_t low = -1;
  EXPECT_FALSE(bridge->getLastLevels(&low, nullptr, nullptr, nullptr, nullptr));
  // Going to frame 1 and back leaves frame 0 as it was.
  bridge->doFilmSelectFrame(1);
  bridge->doFilmSelectFrame(0);
  // Pixel (1, 0) of frame 0 is 1 * 23 + 0 * 7 + 60 * 0 = 23 by the script's formula.
  EXPECT_EQ(sampleAt(getCurrentImageContext(bridge->docData().get()), 1, 0), 23);
  setParamAppliesLevelsForAllFrames(params, 1);
  // Starts from the middle frame: the loop over the frames ends on frame 2, so finding frame 1
  // selected again proves that the selection was restored.
  bridge->doFilmSelectFrame(1);
  bridge->applyLevelsWithLow(40, 1.0, 200, 10, 240);
  EXPECT_EQ(bridge->currentFilmFrame(), 1);
  // These start values differ from the expected ones, so an output that is not written fails.
  double medium = 0;
  std::int64_t high = 0, outLow = 0, outHigh = 0;
  EXPECT_TRUE(bridge->getLastLevels(&low, &medium, &high, &outLow, &outHigh));
  EXPECT_EQ(low, 40);
  EXPECT_EQ(high, 200);
  EXPECT_EQ(outLow, 10);
  EXPECT_EQ(outHigh, 240);
  EXPECT_EQ(medium, 1.0);
  const std::vector<double> expected = numbers("expected.txt");
  // Three frames of 10 by 6 pixels, stored frame after frame and row by row. Frame 1, x = 2, y = 3
  // is therefore number 60 + 30 + 2 = 92.
  ASSERT_EQ(expected.size(), 3u * 60);
  for (std::int64_t frame = 0; frame < 3; ++frame) {
    bridge->doFilmSelectFrame(frame);
    CGContextRef image = getCurrentImageContext(bridge->docData().get());
    ASSERT_TRUE(image);
    for (std::size_t y = 0; y < 6; ++y)
      for (std::size_t x = 0; x < 10; ++x)
        EXPECT_EQ(sampleAt(image, x, y), int(expected[std::size_t(frame) * 60 + y * 10 + x]))
            << "frame " << frame << " at " << x << ", " << y;
  }
}

// Mordane works at exactly 32 bits per pixel; other depths are left alone, unrefreshed.
TEST_F(DataBridgeTone, MordaneOnlyAtThirtyTwoBits) {
  MordaneRec rec{};
  // The largest samples are 30 * 7 = 210 and 25 * 7 = 175, so the casts to a byte lose nothing.
  ContextPtr sample = rgbContext(8, 8, [](std::size_t x, std::size_t y) { return RGB{std::uint8_t(30 * x), 90, std::uint8_t(25 * y)}; });
  ASSERT_TRUE(initMordaneFromContext(&rec, sample.get()));
  // A 64-bit picture, which has to come out with no notice, no new hash and no undo step. This
  // part runs first because the 32-bit part below leaves a step in the same undo manager.
  auto deep = modelOf(filledContext(8, 8, 64, false, 3));
  const std::uint64_t before = hashOf(*deep);
  Recorder recorder(*deep, {"imageContext"});
  deep->applyMordane(&rec);
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(hashOf(*deep), before);
  EXPECT_FALSE(manager->canUndo());

  auto plain = picture(8, 8);
  const std::uint64_t plainBefore = hashOf(*plain);
  plain->applyMordane(&rec);
  EXPECT_EQ(manager->undoActionName(), "Mordane");
  CGContextRef image = getCurrentImageContext(plain->docData().get());
  const RGB pixel = rgbAt(image, 5, 3);
  // The effect's result is grey, so the three channels of a pixel must be equal. That is checked
  // instead of an exact value.
  EXPECT_EQ(pixel[0], pixel[1]);
  EXPECT_EQ(pixel[1], pixel[2]);
  expectUndoRedo(*plain, plainBefore, hashOf(*plain));
}

// A file of four lines holds no colour; a GIMP palette maps every pixel to numpy's nearest
// colour (city-block distance, each channel taken to its 6 high bits, as the inverse map
// of the colour quantiser does).
TEST_F(DataBridgeTone, ReduceToAPaletteFile) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // Dropping the two low bits takes (203, 33, 47) to (200, 32, 44), which lies 0 + 2 + 4 = 6 from
  // the palette's (200, 30, 40). On a tie argmin takes the colour that comes first in the palette.
  pillow("rng = np.random.default_rng(7)\n"
         "px = rng.integers(0, 256, (9, 11, 3), dtype=np.uint8)\n"
         "Image.fromarray(px, 'RGB').save(d + '/picture.png')\n"
         "pal = np.array([[0, 0, 0], [255, 255, 255], [200, 30, 40], [20, 180, 60], [40, 60, 210], [240, 220, 20]])\n"
         "with open(d + '/colours.gpl', 'w') as f:\n"
         "  f.write('GIMP Palette\\nName: test\\nColumns: 3\\n#\\n')\n"
         "  for c in pal: f.write('%3d %3d %3d\\tcolour\\n' % tuple(c))\n"
         "open(d + '/four.gpl', 'w').write('GIMP Palette\\nName: test\\n#\\n255   0   0\\tred')\n"
         "q = (px.astype(np.int64) >> 2) * 4\n"
         "dist = np.abs(q[:, :, None, :] - pal[None, None, :, :]).sum(axis=3)\n"
         "near = pal[dist.argmin(axis=2)]\n"
         "open(d + '/expected.txt', 'w').write(' '.join(str(v) for v in near.flatten()))\n");
  // Dithering would mix palette colours between neighbours, and the pixels would no longer be the
  // nearest colours that the script computes.
  defaults->setBool(false, "ODReduceToPaletteWithDither");
  auto four = open("picture.png");
  ASSERT_TRUE(four);
  const std::uint64_t before = hashOf(*four);
  // A palette without a colour must leave the picture and the undo manager untouched.
  four->performReduceToPaletteWithPath(folder.path + "/four.gpl");
  EXPECT_EQ(hashOf(*four), before);
  EXPECT_FALSE(manager->canUndo());

  auto bridge = open("picture.png");
  ASSERT_TRUE(bridge);
  bridge->performReduceToPaletteWithPath(folder.path + "/colours.gpl");
  EXPECT_EQ(manager->undoActionName(), "Reduce to Palette");
  expectPixels(*bridge, "expected.txt");
}

// Blue strokes: a clearly blue pixel becomes white, a faintly blue one stays.
TEST_F(DataBridgeTone, RemoveBlueWhitensOnlyDominantBlue) {
  // Pure blue, a near grey with only 5 more blue, and a strong blue that has some red and green in
  // it. The first and the last must turn white.
  auto bridge = modelOf(rgbContext(3, 1, [](std::size_t x, std::size_t) {
    return x == 0 ? RGB{0, 0, 255} : x == 1 ? RGB{100, 100, 105} : RGB{60, 40, 200};
  }));
  const std::uint64_t before = hashOf(*bridge);
  bridge->applyEffectsRemoveBlueChannel();
  CGContextRef image = getCurrentImageContext(bridge->docData().get());
  EXPECT_EQ(rgbAt(image, 0, 0), (RGB{255, 255, 255}));
  EXPECT_EQ(rgbAt(image, 1, 0), (RGB{100, 100, 105}));
  EXPECT_EQ(rgbAt(image, 2, 0), (RGB{255, 255, 255}));
  EXPECT_EQ(manager->undoActionName(), "Remove Blue");
  expectUndoRedo(*bridge, before, hashOf(*bridge));
}

// The histograms of a Pillow picture are numpy's bincounts of its channels.
TEST_F(DataBridgeTone, HistogramsCountTheChannels) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  // The weights add up to 100 and the 50 rounds to the nearest whole number: a pixel with green 1
  // alone gives (59 + 50) // 100 = 1. The minlength keeps each list at 256 numbers even when the
  // high values do not occur.
  pillow("rng = np.random.default_rng(3)\n"
         "px = rng.integers(0, 256, (20, 30, 3), dtype=np.uint8)\n"
         "Image.fromarray(px, 'RGB').save(d + '/picture.png')\n"
         "r, g, b = (px[:, :, i].astype(np.int64) for i in range(3))\n"
         "lum = (30 * r + 59 * g + 11 * b + 50) // 100\n"
         "counts = [np.bincount(c.flatten(), minlength=256) for c in (lum, r, g, b)]\n"
         "open(d + '/expected.txt', 'w').write(' '.join(str(v) for c in counts for v in c))\n");
  auto bridge = open("picture.png");
  ASSERT_TRUE(bridge);
  std::int32_t histograms[4][256] = {};
  bridge->calculateFullHistogram(histograms[0], histograms[1], histograms[2], histograms[3]);
  const std::vector<double> expected = numbers("expected.txt");
  // Four lists of 256 in the order luminance, red, green, blue, the same order as the rows of the
  // array.
  ASSERT_EQ(expected.size(), 4u * 256);
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t v = 0; v < 256; ++v) EXPECT_EQ(histograms[c][v], int(expected[c * 256 + v])) << c << " " << v;
  std::int32_t visible[4][256] = {};
  bridge->calculateFullHistogramLV(visible[0], visible[1], visible[2], visible[3]);
  // For this freshly opened picture the flattened count must agree with the direct one in the
  // three colour channels. The loop starts at 1, so nothing is claimed about the flattened
  // luminance.
  for (std::size_t c = 1; c < 4; ++c)
    for (std::size_t v = 0; v < 256; ++v) EXPECT_EQ(visible[c][v], histograms[c][v]) << c << " " << v;
}

}  // namespace
}  // namespace od
