/*
 * Runs the effect and adjust-colours entries on small made-up pictures and judges them by what a
 * document shows afterwards: its hash, its undo stack, its size or single pixels. Settings go into
 * the user defaults or the params record before an entry runs, because the entries read them while
 * they run. Most tests walk a table of cases and build a new document for each, so pixels and undo
 * steps never carry over from one case to the next, while settings do carry over within a test.
 * Effects must leave one undo step; refused calls and adjust-colours operations must leave none.
 */
#include "Backend/Shared/Entries/EffectDocEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Platform/Foundation/KeyedArchive.h"

namespace od {
namespace {

using namespace testsupport;

class EffectDocEntries : public CoreFixture {
 protected:
  /// A 40 x 30 picture: a white frame of 3 pixels around a gradient, with an alpha.
  Doc framedPicture() {
    // Inside the frame x runs from 3 to 36 and y from 3 to 26, so red goes from 18 to 216, green
    // from 24 to 208 and blue from 235 down to 70. No product overflows its byte and no inner
    // pixel is white, which keeps the frame distinct from the picture.
    Doc d = newDocument(rgbContext(40, 30,
                                   [](std::size_t x, std::size_t y) {
                                     if (x < 3 || y < 3 || x >= 37 || y >= 27)
                                       return std::array<std::uint8_t, 3>{255, 255, 255};
                                     return std::array<std::uint8_t, 3>{std::uint8_t(6 * x), std::uint8_t(8 * y),
                                                                        std::uint8_t(250 - 5 * x)};
                                   }),
                        filledContext(40, 30, 8, true, 3));
    // The unused byte as drawing leaves it, so that a redrawn but unchanged picture
    // keeps its hash.
    CGContextRef image = getCurrentImageContext(d.get());
    // rgbContext writes 0 into this byte and hashContext reads all four bytes of a pixel, so a
    // redraw that turned 0 into 255 would count as a change although no colour moved.
    for (std::size_t y = 0; y < 30; ++y)
      for (std::size_t x = 0; x < 40; ++x) const_cast<std::uint8_t*>(pixelAt(image, x, y))[0] = 255;
    // One dark speck in the frame for the despeckling.
    std::memset(const_cast<std::uint8_t*>(pixelAt(image, 1, 1)) + 1, 0, 3);
    d.rec()->FarbModus = 4;
    // RGBColor components have 16 bits, so 65535 three times is the same white as the frame.
    d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    return d;
  }
  // Stores an opaque colour as keyed-archive data, the form in which the four-colour entry reads
  // its colours. Components run from 0 to 1: a 1 stored here comes out as 255 in the picture.
  void archiveColour(const std::string& key, double r, double g, double b) {
    defaults->setObject(PropertyValue(KeyedArchiver::archivedDataWithRootObject(
                            *ArchivedColor::colorWithCalibratedRed(r, g, b, 1))),
                        key);
  }
};

struct EffectCase {
  const char* name;
  std::function<void(ODBContextManager*, Doc&)> run;
  // False for an entry that must record its step and still leave the hash as it was.
  bool changesPixels = true;
};

// The settings are written once and hold for the whole table. Since documentHash also covers the
// record's size, the undo of the lens and fish-eye cases has to bring back the canvas as well as
// the pixels.
TEST_F(EffectDocEntries, EveryEffectUndoesToBeforeAndRedoesToAfter) {
  defaults->setDouble(40, "ODLensAmount");
  defaults->setBool(true, "ODLensShowAutoCrop");
  defaults->setDouble(60, "ODFishEyeAmount");
  defaults->setDouble(10, "ODFishEyeZoom");
  defaults->setBool(true, "ODFishEyeShowAutoCrop");
  defaults->setInteger(3000, "ODTemperatureAmount");
  defaults->setInteger(60, "ODTemperatureStrength");
  // Two colours need a single threshold between them, so only the first index is set.
  defaults->setInteger(2, "ODFilterFourColorCount");
  defaults->setInteger(100, "ODFilterFourColor1Index");
  archiveColour("ODFilterFourColor1", 1, 0, 0);
  archiveColour("ODFilterFourColor2", 0, 0, 1);
  const std::vector<EffectCase> cases = {
      {"applyLensCorrectionToDoc", [](auto* c, Doc& d) { applyLensCorrectionToDoc(c, d.get()); }},
      {"applyFishEyeToDoc", [](auto* c, Doc& d) { applyFishEyeToDoc(c, d.get()); }},
      // No reference picture is set: one step, nothing to brighten by.
      {"applyVignettingToDoc", [](auto* c, Doc& d) { applyVignettingToDoc(c, d.get()); }, false},
      {"applyFreezeToDoc", [](auto* c, Doc& d) { applyFreezeToDoc(c, d.get()); }},
      {"applyAtmosphereToDoc", [](auto* c, Doc& d) { applyAtmosphereToDoc(c, d.get()); }},
      {"applyThermicToDoc", [](auto* c, Doc& d) { applyThermicToDoc(c, d.get()); }},
      {"invertComponentOfDoc hue", [](auto* c, Doc& d) { invertComponentOfDoc(c, d.get(), 0); }},
      {"invertComponentOfDoc luminance", [](auto* c, Doc& d) { invertComponentOfDoc(c, d.get(), 1); }},
      {"shiftChannelsOfDoc left", [](auto* c, Doc& d) { shiftChannelsOfDoc(c, d.get(), 0); }},
      {"shiftChannelsOfDoc right", [](auto* c, Doc& d) { shiftChannelsOfDoc(c, d.get(), 7); }},
      {"applyTemperatureToDoc", [](auto* c, Doc& d) { applyTemperatureToDoc(c, d.get()); }},
      {"applyFourColorToDoc", [](auto* c, Doc& d) { applyFourColorToDoc(c, d.get()); }},
      {"despeckleDoc", [](auto* c, Doc& d) { EXPECT_EQ(despeckleDoc(c, d.get(), 3, 0.9), 1); }},
      {"addNoiseToDoc", [](auto* c, Doc& d) { addNoiseToDoc(c, d.get(), 20); }},
      {"fillWithAverageColor", [](auto* c, Doc& d) { fillWithAverageColor(c, d.get()); }},
      {"applyGradientIntensityToDoc", [](auto* c, Doc& d) { applyGradientIntensityToDoc(c, d.get()); }},
      {"detectEdgesInLayer", [](auto* c, Doc& d) { detectEdgesInLayer(c, d.get()); }},
      {"applyUnsharpMaskToDoc",
       [](auto* c, Doc& d) { applyUnsharpMaskToDoc(c, d.get(), nullptr, nullptr, 2.0, 150, 0); }},
      {"enhanceLocalContrastOfDoc",
       [](auto* c, Doc& d) { enhanceLocalContrastOfDoc(c, d.get(), nullptr, nullptr, 5.0, 80); }},
      {"drawOverlayGrid", [](auto* c, Doc& d) { drawOverlayGrid(c, d.get(), 10, 1, EffectColor{1, 0, 0}); }},
  };
  for (const EffectCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    Doc d = framedPicture();
    // The helper runs the entry, undoes it and redoes it, and so leaves the document in the state
    // after the effect.
    expectEntryUndoesAndRedoes(d, [&] { entry.run(context, d); }, entry.changesPixels);
    // Takes back the step that the helper redid. If the entry had recorded a second step, canUndo
    // would still be true on the next line.
    ASSERT_TRUE(d.bridge->undo.undo());
    EXPECT_FALSE(d.bridge->undo.canUndo());  // one step
    removeOpenDocument(d.get());
  }
}

// The answer alone does not tell whether anything happened: a refused despeckle gives 0, a refused
// grid 1. The hash and the undo stack are therefore both checked, as a step can be recorded
// without any pixel changing.
TEST_F(EffectDocEntries, RefusedArgumentsChangeAndRecordNothing) {
  struct Case {
    const char* name;
    std::function<int(ODBContextManager*, ODDocumentData*)> run;
    int result;
  };
  const Case cases[] = {
      {"despeckle of size 0", [](auto* c, auto* d) { return despeckleDoc(c, d, 0, 0.5); }, 0},
      {"despeckle of negative size", [](auto* c, auto* d) { return despeckleDoc(c, d, -2, 0.5); }, 0},
      // A spacing of 0 or less used to step the lines nowhere and never end.
      {"grid spacing 0", [](auto* c, auto* d) { return drawOverlayGrid(c, d, 0, 1, EffectColor{}); }, 1},
      {"grid spacing -4", [](auto* c, auto* d) { return drawOverlayGrid(c, d, -4, 1, EffectColor{}); }, 1},
      {"red eye without a selection", [](auto* c, auto* d) { return removeRedEyeOfDoc(c, d); }, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Doc d = framedPicture();
    const std::uint64_t before = documentHash(d.get());
    EXPECT_EQ(k.run(context, d.get()), k.result);
    EXPECT_EQ(documentHash(d.get()), before);
    EXPECT_FALSE(d.bridge->undo.canUndo());
    removeOpenDocument(d.get());
  }
}

TEST_F(EffectDocEntries, GridLinesFallEverySpacingFromZero) {
  Doc d = newDocument(solidContext(25, 25, 255, 255, 255));
  drawOverlayGrid(context, d.get(), 10, 2, EffectColor{0, 0, 0});
  CGContextRef image = getCurrentImageContext(d.get());
  // Rows and columns (Quartz coordinates) painted away from the crossing lines.
  std::vector<int> rows, columns;
  for (int i = 0; i < 25; ++i) {
    // Index 5 lies between the lines at 0 and 10, whose pixels end at 0 and begin at 9, so a
    // crossing line cannot colour the probe. Byte 1 is red: 255 on the white ground, 0 on a black
    // line.
    if (pixelAt(image, 5, std::size_t(i))[1] == 0) rows.push_back(i);
    if (pixelAt(image, std::size_t(i), 5)[1] == 0) columns.push_back(i);
  }
  // A line of width 2 at n covers the pixels n - 1 and n.
  EXPECT_EQ(rows, (std::vector<int>{0, 9, 10, 19, 20}));
  // Both directions share one spacing. The line at 0 shows only pixel 0, its other half falling
  // outside the picture. The list also fixes the edge counted from: from the opposite one the
  // lines would lie on 4, 5, 14, 15 and 24.
  EXPECT_EQ(columns, rows);
}

TEST_F(EffectDocEntries, AutomaticCropOnlyToARectangleClearOfTheEdges) {
  // Each run sets its own switch or method just before the call, since the defaults keep what the
  // previous case wrote: the last case must replace method 9 with 1. The amounts and the fish-eye
  // crop switch are common to the table and are set ahead of the loop.
  struct Case {
    const char* name;
    std::function<void(ODBContextManager*, ODDocumentData*)> run;
    bool cropped;
  };
  const Case cases[] = {
      {"lens, crop on",
       [this](auto* c, auto* d) {
         defaults->setBool(true, "ODLensShowAutoCrop");
         applyLensCorrectionToDoc(c, d);
       },
       true},
      {"lens, crop off",
       [this](auto* c, auto* d) {
         defaults->setBool(false, "ODLensShowAutoCrop");
         applyLensCorrectionToDoc(c, d);
       },
       false},
      // A projection the kernel does not know leaves every pixel: the rectangle is the
      // whole picture, touching all four edges.
      {"fish eye of an unknown method",
       [this](auto* c, auto* d) {
         defaults->setInteger(9, "ODFishEyeMethod");
         applyFishEyeToDoc(c, d);
       },
       false},
      {"fish eye",
       [this](auto* c, auto* d) {
         defaults->setInteger(1, "ODFishEyeMethod");
         applyFishEyeToDoc(c, d);
       },
       true},
  };
  defaults->setDouble(40, "ODLensAmount");
  defaults->setDouble(60, "ODFishEyeAmount");
  defaults->setDouble(10, "ODFishEyeZoom");
  defaults->setBool(true, "ODFishEyeShowAutoCrop");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Doc d = framedPicture();
    k.run(context, d.get());
    // Both sides have to shrink, so a cut in one direction alone does not count as cropped.
    const bool smaller = d.rec()->Breite < 40 && d.rec()->Hoehe < 30;
    EXPECT_EQ(smaller, k.cropped) << d.rec()->Breite << " x " << d.rec()->Hoehe;
    // The record's width and the image's real width must agree whether or not the canvas was cut.
    EXPECT_EQ(CGBitmapContextGetWidth(getCurrentImageContext(d.get())), std::size_t(d.rec()->Breite));
    removeOpenDocument(d.get());
  }
}

TEST_F(EffectDocEntries, FourColourReadsItsArchivedColours) {
  defaults->setInteger(2, "ODFilterFourColorCount");
  defaults->setInteger(128, "ODFilterFourColor1Index");
  archiveColour("ODFilterFourColor1", 0, 1, 0);
  archiveColour("ODFilterFourColor2", 0, 0, 1);
  // Grey 20 lies below the threshold of 128 and takes the first colour, green; grey 230 lies above
  // it and takes the second, blue. Both keep well away from 128, so the test does not settle which
  // side the threshold itself belongs to.
  Doc d = newDocument(rgbContext(2, 1, [](std::size_t x, std::size_t) {
    return x == 0 ? std::array<std::uint8_t, 3>{20, 20, 20} : std::array<std::uint8_t, 3>{230, 230, 230};
  }));
  applyFourColorToDoc(context, d.get());
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 0, 0), (std::array<std::uint8_t, 3>{0, 255, 0}));
  EXPECT_EQ(rgbAt(getCurrentImageContext(d.get()), 1, 0), (std::array<std::uint8_t, 3>{0, 0, 255}));
}

TEST_F(EffectDocEntries, AdjustColoursRecordNothingAndLeaveTheDocumentUnmarked) {
  struct Case {
    const char* name;
    std::function<int(ODBContextManager*, ODDocumentData*)> run;
    int result;
    bool changesPixels;
  };
  // The neutral arguments, 100 percent with hue 0 and slider 100, must give back every byte. The
  // others are plain changes: gamma 180 means 1.8, levels 150 means 1.5, and rotation 250 is (250
  // - 100) / 10 = 15 degrees.
  const Case cases[] = {
      {"colours unchanged",
       [](auto* c, auto* d) { return adjustColorsInLayer(c, d, 100, 100, 100, 100, 100, 100, 100, 0, 0, 0); }, 1,
       false},
      {"colours brighter",
       [](auto* c, auto* d) { return adjustColorsInLayer(c, d, 130, 120, 110, 100, 100, 100, 100, 0, 0, 0); }, 1,
       true},
      {"gamma", [](auto* c, auto* d) { return adjustLayerGamma(c, d, 180); }, 1, true},
      {"sharpness", [](auto* c, auto* d) { return adjustLayerSharpness(c, d, 150); }, 1, true},
      {"shadows and highlights", [](auto* c, auto* d) { return adjustLayerShadowsHighlights(c, d, 0.6, 0.3); }, 1,
       true},
      {"levels", [](auto* c, auto* d) { return adjustLayerLevels(c, d, 150); }, 1, true},
      {"rotation by slider 100 is no turn", [](auto* c, auto* d) { return adjustLayerRotation(c, d, 100); }, 1,
       false},
      {"rotation", [](auto* c, auto* d) { return adjustLayerRotation(c, d, 250); }, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Doc d = framedPicture();
    const std::uint64_t before = documentHash(d.get());
    // The count is taken after the document is built, so only notes caused by the entry itself
    // would show as a difference.
    const int changes = d.bridge->changeNotes;
    EXPECT_EQ(k.run(context, d.get()), k.result);
    EXPECT_EQ(documentHash(d.get()) != before, k.changesPixels);
    EXPECT_FALSE(d.bridge->undo.canUndo());
    EXPECT_EQ(d.bridge->changeNotes, changes);
    removeOpenDocument(d.get());
  }
  // Sharpening takes colour pictures only.
  Doc grey = newDocument(grayFilled(6, 6, 0.5));
  EXPECT_EQ(adjustLayerSharpness(context, grey.get(), 150), 0);
  // Each hundred of strength is one more pass: the slider's value is held to the normal
  // method's 1000, so a wild value cannot keep the dialog busy.
  Doc held = framedPicture(), top = framedPicture();
  // Unheld, 5000 would mean 50 passes against the 10 of strength 1000. Both documents start from
  // identical pixels, so equal hashes show that the larger value was cut to 1000.
  adjustLayerSharpness(context, held.get(), 5000);
  adjustLayerSharpness(context, top.get(), 1000);
  EXPECT_EQ(documentHash(held.get()), documentHash(top.get()));
}

TEST_F(EffectDocEntries, LayeredRotationKeepsTheLayerCentredWithTransparentCorners) {
  Doc d = framedPicture();
  auto second = std::make_shared<ODBitmapLayer>();
  second->setImageContext(ContextPtr(solidContext(8, 8, 0, 0, 0)).get());
  // A second layer is enough to stop the document being a plain one, which sends the rotation down
  // the path that enlarges the layer instead of cutting the corners.
  getLayerList(d.get())->push_back(second);
  ASSERT_FALSE(isPlainSingleLayer(d.get()));
  ODBitmapLayer* layer = getCurrentLayer(d.get());
  const CGPoint start = layer->position();
  adjustLayerRotation(context, d.get(), 100 + 300);  // 30 degrees
  CGContextRef turned = getCurrentImageContext(d.get());
  // At 30 degrees a 40 x 30 picture needs about 40 x 0.87 + 30 x 0.5 = 50 by 40 x 0.5 + 30 x 0.87
  // = 46 pixels, so both differences must be positive.
  const double grownX = double(CGBitmapContextGetWidth(turned)) - 40, grownY = double(CGBitmapContextGetHeight(turned)) - 30;
  ASSERT_GT(grownX, 0);
  ASSERT_GT(grownY, 0);
  // A layer that grows by some 10 pixels has to move back by half of that, about 5, for its centre
  // to stay where it was.
  EXPECT_DOUBLE_EQ(layer->position().x, start.x - grownX / 2);
  EXPECT_DOUBLE_EQ(layer->position().y, start.y - grownY / 2);
  CGContextRef alpha = getCurrentAlphaContext(d.get());
  ASSERT_TRUE(alpha);
  EXPECT_EQ(CGBitmapContextGetWidth(alpha), CGBitmapContextGetWidth(turned));
  EXPECT_EQ(pixelAt(alpha, 0, 0)[0], 255);  // a new corner: transparent
  EXPECT_EQ(d.rec()->Breite, 40);           // the canvas stays
}

TEST_F(EffectDocEntries, AutoCropRunsOnlyWithTheOptionOnAPlainDocument) {
  // The layered case has the option on, so its refusal can come only from the second layer; the
  // first case is plain and is refused for the option alone.
  struct Case {
    const char* name;
    bool option, layered, ran;
  };
  for (const Case k : {Case{"option off", false, false, false}, Case{"layered", true, true, false},
                       Case{"plain, option on", true, false, true}}) {
    SCOPED_TRACE(k.name);
    setParamOptionsCropWhiteAreas(params, k.option ? 1 : 0);
    // Held at 0 in every case, so that the crop option and the layers are all that differs.
    setParamOptionsKeepProportions(params, 0);
    Doc d = framedPicture();
    if (k.layered) getLayerList(d.get())->push_back(std::make_shared<ODBitmapLayer>());
    // Slider 150 stands for a turn of 5 degrees. The answer has to match what happened to the
    // canvas, which the width below confirms, and even a crop that ran records no undo step.
    EXPECT_EQ(adjustLayerAutoCrop(context, d.get(), 150), k.ran);
    EXPECT_EQ(d.rec()->Breite < 40, k.ran);
    EXPECT_FALSE(d.bridge->undo.canUndo());
    removeOpenDocument(d.get());
  }
}

}  // namespace
}  // namespace od
