// Every entry that records an undo step, over one table: the document's hash before,
// after, after undo (the same as before) and after redo (the same as after).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/ChannelEntries.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/Entries/GeometryEntries.h"
#include "Backend/Shared/Entries/ReplaceColours.h"
#include "Backend/Shared/Entries/SizeEntries.h"
#include "Backend/Shared/Entries/StereoEntries.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/Entries/ToolStateEntries.h"
#include "Backend/Shared/Entries/TurnEntries.h"
#include "Backend/Shared/ImageOps/CropAndMargins.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

class EntriesUndoTable : public CoreFixture {};

// One row of the table. The run function receives a document built for that row alone and does the
// edit, with whatever setup the entry needs. The defaults describe the usual entry, which changes
// pixels and records one step.
struct EntryCase {
  const char* name;
  std::function<void(ODBContextManager*, Doc&)> run;
  // False for rows that alter only the record, such as a new resolution with the pixels kept, and
  // for rows whose entry refuses or has nothing to do.
  bool changesPixels = true;
  // How many steps the run has to leave behind. Zero stands for an entry that returns before it
  // records anything, as gamma 1.0 does.
  int undoSteps = 1;
};

// Adding an entry to the check takes only a new row. The loop at the end builds the picture, runs
// the row and leaves the comparison to expectEntryUndoesAndRedoes.
TEST_F(EntriesUndoTable, EveryEntryUndoesToBeforeAndRedoesToAfter) {
  test::ScratchFolder scratch;
  // The file has to exist before the loop starts, because reduceDocToPalette is given its path.
  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // file is complete by then.
  const std::string palette = scratch.file("four.gpl");
  std::ofstream(palette) << "GIMP Palette\nName: four\nColumns: 4\n#\n  0   0   0\tblack\n255 255 255\twhite\n"
                            "255   0   0\tred\n  0   0 255\tblue\n";
  // The rows capture nothing except the one that needs the palette path, which holds it by
  // reference and so depends on the local string above. Unchanged pixels do not imply zero steps:
  // the brightness row with neutral values still has to record one.
  const std::vector<EntryCase> cases = {
      {"changeDocResolution resampling", [](auto* c, Doc& d) { changeDocResolution(c, d.get(), true, 144, 144); }},
      {"changeDocResolution keeping pixels", [](auto* c, Doc& d) { changeDocResolution(c, d.get(), false, 300, 300); },
       false},
      {"changeDocCanvasSize",
       [](auto* c, Doc& d) { changeDocCanvasSize(c, d.get(), 50, 20, 4, RGBColor{0, 65535, 0}, false); }},
      {"changeDocMargins", [](auto* c, Doc& d) { changeDocMargins(c, d.get(), 2, -3, 4, -5); }},
      {"scaleImageToSize",
       [](auto* c, Doc& d) {
         // The choice between resampling and keeping the pixels is read from the parameter record,
         // not passed as an argument. The record belongs to the context that all rows share, so
         // both scaleImageToSize rows set it themselves instead of relying on an earlier row.
         setParamScalePicture(c->paramPtr(), 1);
         scaleImageToSize(c, d.get(), 40, 30, 20, 45, 72, 72);
       }},
      {"scaleImageToSize keeping pixels",
       [](auto* c, Doc& d) {
         setParamScalePicture(c->paramPtr(), 0);
         scaleImageToSize(c, d.get(), 40, 30, 20, 45, 144, 144);
       },
       false},
      {"scaleToPixelCount",
       [](auto* c, Doc& d) {
         // The target count also travels through the parameter record; the call itself carries no
         // size.
         setParamScalePixelCount(c->paramPtr(), 300);
         scaleToPixelCount(c, d.get());
       }},
      {"burnInDisplayZoom",
       [](auto* c, Doc& d) {
         // The loop gives each document a zoom of 1, so this row has to set another one first for
         // the zoom to alter the pixels.
         d.rec()->displayXFak = 0.5;
         d.rec()->displayYFak = 0.5;
         burnInDisplayZoom(c, d.get(), true);
       }},
      {"scaleFlatImageToFrame fit", [](auto* c, Doc& d) { scaleFlatImageToFrame(c, d.get(), 32, 32, true); }},
      {"scaleFlatImageToFrame fill", [](auto* c, Doc& d) { scaleFlatImageToFrame(c, d.get(), 32, 32, false); }},
      {"scaleLayersToFrame", [](auto* c, Doc& d) { scaleLayersToFrame(c, d.get(), 20, 20, true); }},
      {"shiftFlatImageByPixel", [](auto* c, Doc& d) { shiftFlatImageByPixel(c, d.get(), 2); }},
      {"shiftCurrentLayerByPixel", [](auto* c, Doc& d) { shiftCurrentLayerByPixel(c, d.get(), 3); }},
      {"changeDocColorspaceMode grey", [](auto* c, Doc& d) { changeDocColorspaceMode(c, d.get(), 3, 8, 0); }},
      {"setDocColorMode 16 bits", [](auto* c, Doc& d) { setDocColorMode(c, d.get(), 4, 16, 0); }},
      {"replaceDocColors",
       [](auto* c, Doc& d) {
         // The high bytes of the searched colour are 40, 30 and 10. Red ends at 36 in the
         // gradient, so no pixel equals that colour; the closest is (36, 30, 10) at x 36, y 15.
         // The row therefore depends on the tolerance of 40 to find anything.
         replaceDocColors(c, d.get(), -1, RGBColor{0x2800, 0x1e00, 0x0a00}, -1, RGBColor{0, 0, 65535}, 40, false);
       }},
      {"reduceDocToPalette", [&](auto* c, Doc& d) { ASSERT_TRUE(reduceDocToPalette(c, d.get(), palette, false)); }},
      {"setDocTransparentColor",
       [](auto* c, Doc& d) { setDocTransparentColor(c, d.get(), true, RGBColor{1, 2, 3}, 4, false, true); }, false},
      {"rotateDocClockwise", [](auto* c, Doc& d) { rotateDocClockwise(c, d.get()); }},
      {"rotateDocCounterclockwise", [](auto* c, Doc& d) { rotateDocCounterclockwise(c, d.get()); }},
      {"rotateDocHalfTurn", [](auto* c, Doc& d) { rotateDocHalfTurn(c, d.get()); }},
      {"mirrorDocHorizontally", [](auto* c, Doc& d) { mirrorDocHorizontally(c, d.get()); }},
      {"mirrorDocVertically", [](auto* c, Doc& d) { mirrorDocVertically(c, d.get()); }},
      {"addDocBorder",
       [](auto* c, Doc& d) {
         setParamBorderSize(c->paramPtr(), 4);
         setParamBorderKind(c->paramPtr(), 2);
         addDocBorder(c, d.get());
       }},
      {"addDocBorderLayered",
       [](auto* c, Doc& d) {
         setParamBorderSize(c->paramPtr(), 4);
         addDocBorderLayered(c, d.get());
       }},
      // The trim's own step, the selection of the content (which merges the alpha into the
      // picture's fourth bytes) and the cut to it are three steps.
      {"smartTrimDoc", [](auto* c, Doc& d) { EXPECT_NE(smartTrimDoc(c, d.get()).size.width, 0); }, true, 3},
      {"smartTrimDocLayered", [](auto* c, Doc& d) { EXPECT_NE(smartTrimDocLayered(c, d.get()).size.width, 0); }},
      {"trimDocToSelection",
       [](auto* c, Doc& d) {
         // The selection is made inside the run, since a new document has none. The row keeps the
         // default of one step, which has to cover selecting and trimming together.
         addRectToSelection(c, d.get(), CGRectMake(5, 5, 10, 10));
         trimDocToSelection(c, d.get());
       }},
      {"trimDocToSelectionLayered",
       [](auto* c, Doc& d) {
         addRectToSelection(c, d.get(), CGRectMake(5, 5, 10, 10));
         trimDocToSelectionLayered(c, d.get());
       }},
      {"rotateDocByAngle", [](auto* c, Doc& d) { rotateDocByAngle(c, d.get(), 10); }},
      {"scaleDocByFactors", [](auto* c, Doc& d) { scaleDocByFactors(c, d.get(), 0.5, 2); }},
      {"scaleDocToSize", [](auto* c, Doc& d) { scaleDocToSize(c, d.get(), 13, 17); }},
      {"cropDocToAspectRatio", [](auto* c, Doc& d) { cropDocToAspectRatio(c, d.get(), 1, 1, false); }},
      {"splitChannelsSideBySide", [](auto* c, Doc& d) { splitChannelsSideBySide(c, d.get(), 0, 0); }},
      {"splitChannelsSideBySide one channel", [](auto* c, Doc& d) { splitChannelsSideBySide(c, d.get(), 2, 0); }},
      {"joinChannelsIntoImage", [](auto* c, Doc& d) { joinChannelsIntoImage(c, d.get(), nullptr); }},
      {"convertStereoToAnaglyph",
       [](auto* c, Doc& d) {
         // Documents from the loop are not marked as stereo pictures, so the row sets the mark
         // before it converts.
         d.rec()->_is3D = 1;
         convertStereoToAnaglyph(c, d.get(), false, false);
       }},
      {"swapStereoViews", [](auto* c, Doc& d) { swapStereoViews(c, d.get()); }},
      {"swapColorChannels", [](auto* c, Doc& d) { swapColorChannels(c, d.get(), 2); }},
      {"optimizeBlueChannel", [](auto* c, Doc& d) { optimizeBlueChannel(c, d.get()); }},
      {"moveGraysIntoRedChannel", [](auto* c, Doc& d) { moveGraysIntoRedChannel(c, d.get()); }},
      {"applyMedianToDoc", [](auto* c, Doc& d) { applyMedianToDoc(c, d.get(), 2, nullptr, nullptr); }},
      {"applyRGBCurvesToLayer",
       [](auto* c, Doc& d) {
         // The flat curve joins (0, 0) to (255, 255) and maps each value to itself, so the change
         // in the pixels has to come from the first curve, whose ends are lifted to 40 and lowered
         // to 200.
         const std::vector<CGPoint> curve = {{0, 40}, {255, 200}}, flat = {{0, 0}, {255, 255}};
         applyRGBCurvesToLayer(c, d.get(), curve, flat, flat);
       }},
      {"applyColorBalanceToLayer",
       [](auto* c, Doc& d) {
         const double shifts[9] = {0.3, 0, -0.2, 0, 0.1, 0, 0, 0, 0.2};
         applyColorBalanceToLayer(c, d.get(), true, shifts);
       }},
      {"applyHighlightsShadowsToLayer", [](auto* c, Doc& d) { applyHighlightsShadowsToLayer(c, d.get(), 0.5, 0.5); }},
      {"applyChangeColorUsageToDoc", [](auto* c, Doc& d) { applyChangeColorUsageToDoc(c, d.get(), 4); }},
      {"applyEqualizerToDoc",
       [](auto* c, Doc& d) {
         // Raised, neutral and lowered bands in one call, so the picture cannot come out unchanged
         // merely because all bands are zero.
         const double bands[9] = {1, 1, 1, 0, 0, 0, -1, -1, -1};
         applyEqualizerToDoc(c, d.get(), bands);
       }},
      {"applyBrightnessContrastToDoc",
       [](auto* c, Doc& d) { applyBrightnessContrastToDoc(c, d.get(), 120, 100, 90, 110, 100, 100, 80, 0, 0, 0); }},
      {"applyBrightnessContrastToDoc unchanged",
       [](auto* c, Doc& d) { applyBrightnessContrastToDoc(c, d.get(), 100, 100, 100, 100, 100, 100, 100, 0, 0, 0); },
       false},
      // The stored single curve's default rises to 50 at the corners: they brighten.
      {"applyCenterBrightnessToDoc", [](auto* c, Doc& d) { applyCenterBrightnessToDoc(c, d.get()); }},
      {"applyThresholdToDoc", [](auto* c, Doc& d) { applyThresholdToDoc(c, d.get(), 100); }},
      {"applyGammaToDoc", [](auto* c, Doc& d) { EXPECT_TRUE(applyGammaToDoc(c, d.get(), 1.8)); }},
      {"applyGammaToDoc of 1", [](auto* c, Doc& d) { EXPECT_FALSE(applyGammaToDoc(c, d.get(), 1.0)); }, false, 0},
      {"toneLayerSepia", [](auto* c, Doc& d) { toneLayerSepia(c, d.get()); }},
      {"invertDocPixels", [](auto* c, Doc& d) { invertDocPixels(c, d.get(), false); }},
      {"applyLevelsToDoc", [](auto* c, Doc& d) { applyLevelsToDoc(c, d.get(), 20, 200, 0, 255, 1.2); }},
      {"autoLevelDoc", [](auto* c, Doc& d) { autoLevelDoc(c, d.get(), false, 0); }},
      {"autoColorDoc", [](auto* c, Doc& d) { autoColorDoc(c, d.get(), false); }},
      {"autoWhiteBalanceDoc", [](auto* c, Doc& d) { autoWhiteBalanceDoc(c, d.get(), false, 3); }},
      // 30 rows do not split into 4 regions: refused before any step.
      {"equalizeHistogramAdaptive", [](auto* c, Doc& d) { equalizeHistogramAdaptive(c, d.get(), false); }, false, 0},
  };
  // A new document per row keeps the rows independent: neither the pixels nor the undo steps of
  // one entry reach the next.
  for (const EntryCase& entry : cases) {
    // Adds the row's name to each failure message below, including those raised inside the helper;
    // without it, a failure would not tell which entry caused it.
    SCOPED_TRACE(entry.name);
    // A framed picture: a white margin of 3 pixels around a gradient, with an alpha.
    Doc d = newDocument(rgbContext(40, 30,
                                   [](std::size_t x, std::size_t y) {
                                     // The content covers x 3 to 36 and y 3 to 26, which is 34 x
                                     // 24 pixels. The white frame gives the trimming entries
                                     // something to cut away.
                                     if (x < 3 || y < 3 || x >= 37 || y >= 27)
                                       return std::array<std::uint8_t, 3>{255, 255, 255};
                                     // Red grows with x and green with y, up to 36 and 52, so no
                                     // two pixels of the content are alike. Turns, mirrors, shifts
                                     // and channel swaps thus cannot map the picture onto itself.
                                     return std::array<std::uint8_t, 3>{std::uint8_t(x), std::uint8_t(y * 2), 10};
                                   }),
                        filledContext(40, 30, 8, true, 3));
    // The same mode number that the 16-bit row passes to setDocColorMode, so that row keeps the
    // mode and asks for another depth.
    d.rec()->FarbModus = 4;
    // The rows that keep the pixels ask for 300 or 144, which differs from this value, so they do
    // have a change in the record to undo.
    d.rec()->Xdpi = d.rec()->Ydpi = 72;
    // White on the 16-bit scale, the same colour as the picture's margin.
    d.rec()->HFarbe = RGBColor{65535, 65535, 65535};
    d.rec()->displayXFak = d.rec()->displayYFak = 1;
    // The setup above stays outside the lambda, so it belongs to the state that undo has to return
    // to. A failing ASSERT_TRUE inside a row leaves only that row's lambda; the loop goes on to
    // the clean-up and the remaining rows.
    expectEntryUndoesAndRedoes(d, [&] { entry.run(context, d); }, entry.changesPixels, entry.undoSteps);
    // Has to come while d still holds the document, which ends with this pass of the loop.
    removeOpenDocument(d.get());
  }
}

}  // namespace
}  // namespace od
