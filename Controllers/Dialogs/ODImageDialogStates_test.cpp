/*
 * Exercises the window-free dialog states for picture size, pixel count, canvas, resolution,
 * margins, new image, display size and splitting. Each test seeds the defaults or the record where
 * it needs remembered values, builds a state, usually calls prepareToShow(), then drives the
 * setters as typed input would and reads the getters back. performOk() stands for the OK button;
 * leaving it out stands for Cancel. The expected numbers pin down unit conversion, rounding, the
 * limits and which values are stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Controllers/Dialogs/ODNewDocumentState.h"
#include "Controllers/Dialogs/ODPictureCanvasSizeState.h"
#include "Controllers/Dialogs/ODPictureSizeScaleState.h"
#include "Controllers/Dialogs/ODSizeDialogStates.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using Focus = ODPictureSizeScaleState::Focus;
constexpr std::uint64_t kNoFilm = ODPictureSizeScaleState::kNoFilm;

class ImageDialogStates : public ::testing::Test {
 protected:
  // The core is started before each test, and the two stores below are reached only after that.
  // Values go to different places: defaults() holds keys such as "ODScaleLastWidthPixel", bridge()
  // holds keys such as "scalingAlgorithm".
  void SetUp() override { record_ = test::startCoreAsInstalled(); }
  ODUserDefaultsStore* defaults() { return ODDialogState::standardDefaults(); }
  ODUserDefaultsBridge* bridge() { return ODDialogState::recordDefaults(); }
  T_ParameterRec* record_ = nullptr;
};

// ---- picture size ------------------------------------------------------------------------

TEST_F(ImageDialogStates, ScalePercentKeepsFractionAndRoundsTheShownPixels) {
  // Half of 1001 is 500.5: the exact value is kept for further arithmetic, and only the shown
  // pixel count is rounded, to 501. The height follows to 250 because the proportions are kept
  // unless switched off.
  ODPictureSizeScaleState s(1001, 500, 72, 72, 32, kNoFilm, false);
  s.prepareToShow();
  std::vector<std::string> heard;
  // Only didChange notices are counted, so the one edit of the width must announce the linked
  // height exactly once.
  s.addObserver("dimensionHeightPixel", [&](const std::string& k, KeyValueChange c) {
    if (c == KeyValueChange::didChange) heard.push_back(k);
  });
  s.setDimensionWidthPercent(50);
  EXPECT_DOUBLE_EQ(s.dimensionWidthInPixel(), 500.5);
  EXPECT_DOUBLE_EQ(s.dimensionHeightInPixel(), 250);
  EXPECT_EQ(s.dimensionWidthPixel(), 501);
  EXPECT_EQ(heard.size(), 1u);
  // The last edited field is stored at the edit itself, as no performOk() has run here.
  EXPECT_EQ(defaults()->integerForKey("ODScaleLastEditedItem"), 1);
}

TEST_F(ImageDialogStates, ScaleResolutionPerCentimetreResamplesFromThePrintSize) {
  // 254 pixels at 100 ppi print 2.54 inches wide. 50 pixels per centimetre are 127 ppi, and 2.54 *
  // 127 = 322.58, shown as 323. In centimetres the same width is 2.54 * 2.54 = 6.4516, shown as
  // 6.452.
  ODPictureSizeScaleState s(254, 100, 100, 100, 32, kNoFilm, false);
  s.prepareToShow();
  s.setSizeXResUnit(0);  // pixels per centimetre
  s.setSizeXRes(50);
  EXPECT_EQ(s.dimensionWidthPixel(), 323);
  s.setSizeWidthUnit(0);  // centimetres: the print size stays 2.54 inches
  EXPECT_EQ(s.sizeWidth(), std::string("6.452"));

  // With resampling off the pixels stay and the print size follows.
  ODPictureSizeScaleState r(254, 100, 100, 100, 32, kNoFilm, false);
  r.prepareToShow();
  // Without resampling the 254 pixels are fixed, so a new horizontal resolution changes the print
  // size instead, and the vertical resolution follows it to 200.
  r.setScalePicture(false);
  r.setSizeXResUnit(1);
  r.setSizeXRes(200);
  EXPECT_EQ(r.dimensionWidthPixel(), 254);
  EXPECT_DOUBLE_EQ(r.sizeXResInInch(), 200);
  EXPECT_DOUBLE_EQ(r.sizeYResInInch(), 200);
  EXPECT_EQ(r.focus(), Focus::printWidth);
}

TEST_F(ImageDialogStates, ScaleClampsAtOkAndStoresTheLastValues) {
  bridge()->setValueForKey(PropertyValue(std::int64_t(7)), "scalingAlgorithm");
  ODPictureSizeScaleState s(1000, 4000, 72, 72, 32, kNoFilm, false);
  s.prepareToShow();
  EXPECT_EQ(s.scalingAlgorithm(), 7);
  // The height follows at four times the width, 256,000, and may exceed the limit while editing.
  // OK then holds each side to 64,000 on its own, so the 1:4 proportion is given up there.
  s.setDimensionWidthPixel(64000);
  EXPECT_DOUBLE_EQ(s.dimensionHeightInPixel(), 256000);
  s.setScalingAlgorithm(10);
  s.performOk();
  EXPECT_DOUBLE_EQ(s.dimensionWidthInPixel(), 64000);
  EXPECT_DOUBLE_EQ(s.dimensionHeightInPixel(), 64000);
  EXPECT_EQ(defaults()->integerForKey("ODScaleLastWidthPixel"), 64000);
  EXPECT_EQ(bridge()->integerForKey("scalingAlgorithm"), 10);
}

TEST_F(ImageDialogStates, ScaleAlgorithmAndFilmOnlyWhereTheImageHasThem) {
  bridge()->setValueForKey(PropertyValue(std::int64_t(5)), "scalingAlgorithm");
  defaults()->setBool(false, "ODScaleMovie");
  // At 8 bits the choice of algorithm is disabled and reads 1, whatever is stored. OK must leave
  // the stored 5 alone, so that a later deep image still finds it. The film choice is treated
  // alike: with kNoFilm, setting it to true must not reach the defaults.
  ODPictureSizeScaleState s(100, 100, 72, 72, 8, kNoFilm, false);
  s.prepareToShow();
  EXPECT_EQ(s.scalingAlgorithm(), 1);
  EXPECT_FALSE(s.enableScalingAlgorithm());
  EXPECT_FALSE(s.enableScaleMovie());
  s.setScaleMovie(true);
  s.performOk();
  EXPECT_EQ(bridge()->integerForKey("scalingAlgorithm"), 5);
  EXPECT_FALSE(defaults()->boolForKey("ODScaleMovie"));

  // With a film value other than kNoFilm at 32 bits, the same setter and OK do store the choice.
  ODPictureSizeScaleState film(100, 100, 72, 72, 32, 0x4D6F6F56, false);
  film.prepareToShow();
  EXPECT_TRUE(film.enableScaleMovie());
  film.setScaleMovie(true);
  film.performOk();
  EXPECT_TRUE(defaults()->boolForKey("ODScaleMovie"));
}

TEST_F(ImageDialogStates, ScaleMemoryLineFormats) {
  ODPictureSizeScaleState s(1000, 2000, 72, 72, 32, kNoFilm, false);
  s.prepareToShow();
  // Proportions are switched off so that each side can be set alone. 500 x 1000 x 4 bytes are
  // 2,000,000 bytes, shown as 2.0 MB, so a megabyte counts as a million. Both sides are at 50
  // percent here, which gives a single figure; at 500 x 500 the height is at 25 percent and both
  // figures appear.
  s.setScaleProportional(false);
  s.setDimensionWidthPixel(500);
  s.setDimensionHeightPixel(1000);
  EXPECT_EQ(s.dimensionMemory(), "2.0 MB at 500x1000 pixel, 50.0%");
  s.setDimensionHeightPixel(500);
  EXPECT_EQ(s.dimensionMemory(), "1.0 MB at 500x500 pixel, 50.0%x25.0%");
  // The product is 64-bit: 64,000 x 16,778 at 32 bits is about 4.3 GB, not a wrapped
  // 32-bit count.
  s.setDimensionWidthPixel(64000);
  s.setDimensionHeightPixel(16778);
  // The exact size is 4,295,168,000 bytes. Cut to 32 bits it would be 200,704, which would read as
  // KB; that is why the text is checked for the absence of KB as well as for GB.
  EXPECT_EQ(s.dimensionMemory().find("KB"), std::string::npos) << s.dimensionMemory();
  EXPECT_NE(s.dimensionMemory().find("GB"), std::string::npos) << s.dimensionMemory();
}

TEST_F(ImageDialogStates, ScaleCancelAfterHeightPercentFocusesItNextTime) {
  {
    // The inner block ends this state without OK, yet the edited height percent field has to be
    // remembered for the next one.
    ODPictureSizeScaleState s(400, 200, 72, 72, 32, kNoFilm, false);
    s.prepareToShow();
    s.setDimensionHeightPercent(50);
    // Cancel: no performOk.
  }
  // The two remembered sizes do not fit the 2:1 picture on purpose. As the height was edited last,
  // its 100 wins and the width becomes 200, not the stored 300.
  defaults()->setInteger(300, "ODScaleLastWidthPixel");
  defaults()->setInteger(100, "ODScaleLastHeightPixel");
  ODPictureSizeScaleState next(400, 200, 72, 72, 32, kNoFilm, true);
  next.prepareToShow();
  EXPECT_EQ(next.focus(), Focus::heightPercent);
  EXPECT_EQ(next.title(), "Scale with last values");
  // The width follows the remembered height; with no confirmed reference resolution yet
  // the image's own resolution is used.
  EXPECT_DOUBLE_EQ(next.dimensionWidthInPixel(), 200);
  EXPECT_DOUBLE_EQ(next.sizeXResInInch(), 72);
  // 72 pixels per inch divided by 2.54 are 28.346 pixels per centimetre.
  next.setSizeXResUnit(0);
  EXPECT_EQ(next.sizeXRes(), std::string("28.346"));
}

TEST_F(ImageDialogStates, ScaleNeverHandsBackLessThanOnePixelOrAnUnboundedResolution) {
  ODPictureSizeScaleState s(100, 100, 72, 72, 32, kNoFilm, false);
  s.prepareToShow();
  // Zero is accepted while typing, as the field may be half filled in; OK raises both sides to 1
  // pixel.
  s.setSizeWidth(0);
  EXPECT_DOUBLE_EQ(s.dimensionWidthInPixel(), 0);
  s.performOk();
  EXPECT_DOUBLE_EQ(s.dimensionWidthInPixel(), 1);
  EXPECT_DOUBLE_EQ(s.dimensionHeightInPixel(), 1);

  ODPictureSizeScaleState r(100, 100, 72, 72, 32, kNoFilm, false);
  r.prepareToShow();
  // With fixed pixels, a print width of 0 would call for an infinite resolution, so both axes keep
  // their 72.
  r.setScalePicture(false);
  r.setSizeWidth(0);
  EXPECT_DOUBLE_EQ(r.sizeXResInInch(), 72);
  EXPECT_DOUBLE_EQ(r.sizeYResInInch(), 72);
}

TEST_F(ImageDialogStates, ScaleToPixelCountClampsAtOk) {
  // One value below the range, one inside it and one above: 10 is raised to 1,024, 500,000 stays,
  // and 99,999,999 is lowered to 30,480,000. The limit is checked in the stored value, after OK.
  for (auto [typed, stored] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {10, 1024}, {500000, 500000}, {99999999, 30480000}}) {
    ODPictureSizeScaleToPixelCountState s(16);
    s.prepareToShow();
    EXPECT_EQ(s.algorithm(), 1);
    s.setPixels(typed);
    s.performOk();
    EXPECT_EQ(bridge()->integerForKey("scalePixelCount"), stored);
  }
}

// ---- canvas -------------------------------------------------------------------------------

TEST_F(ImageDialogStates, CanvasUnitsShowAndReadInTheirUnit) {
  // Unit 3 is centimetres: 600 pixels at 300 ppi are 2 inches or 5.08 cm. The size still equals
  // the picture's own, so OK stays disabled until something changes.
  defaults()->setInteger(3, "ODCanvasUnitWidth");
  ODPictureCanvasSizeState s(600, 400, 300, 300, 32);
  s.prepareToShow();
  EXPECT_EQ(s.outputWidth(), "5.08");
  EXPECT_EQ(s.currentWidth(), "5.08 cm");
  EXPECT_FALSE(s.enabledOKButton());
  // 10 / 2.54 * 300 = 1181.1, held as 1181 pixels. Unit 1 then shows that same count without
  // converting the typed 10 again.
  s.setOutputWidth(10);
  EXPECT_EQ(s.outputWidthInPixel(), 1181);
  EXPECT_TRUE(s.enabledOKButton());
  s.setOutputWidthMeasure(1);
  EXPECT_EQ(s.outputWidth(), "1181");
  s.setOutputHeight(0);
  EXPECT_FALSE(s.enabledOKButton());
  // A number far beyond 64 bits must end at the limit of 32,000 rather than overflow in the
  // conversion to an integer.
  s.setOutputHeight(1.0e300);
  EXPECT_EQ(s.outputHeightInPixel(), 32000);
}

TEST_F(ImageDialogStates, CanvasArrowsFollowTheAnchor) {
  using A = ODPictureCanvasSizeState::Arrow;
  ODPictureCanvasSizeState s(10, 10, 72, 72, 32);
  s.prepareToShow();
  // Cells are numbered 0 to 8 by rows, so 4 is the centre. Its own cell has no arrow and each
  // neighbour points away from it.
  s.setPosition(4);
  const std::vector<A> centre = {A::topLeft, A::top,        A::topRight, A::left,       A::none,
                                 A::right,   A::bottomLeft, A::bottom,   A::bottomRight};
  for (int c = 0; c < 9; ++c)
    EXPECT_EQ(s.cellImage(c), centre[c]) << c;
  // The anchor is now the bottom right cell. Only its neighbours 4, 5 and 7 carry arrows; cells
  // that do not touch the anchor stay empty.
  s.setPosition(8);
  const std::vector<A> corner = {A::none, A::none, A::none, A::none, A::topLeft, A::top, A::none, A::left, A::none};
  for (int c = 0; c < 9; ++c)
    EXPECT_EQ(s.cellImage(c), corner[c]) << c;
  // An anchor outside 0 to 8 leaves the arrows of position 8 in place, so cell 4 still shows
  // topLeft.
  s.setPosition(12);  // stored, pictures kept
  EXPECT_EQ(s.cellImage(4), A::topLeft);
}

TEST_F(ImageDialogStates, CanvasMemoryRememberedSizesAndColour) {
  // Nine pixels of one bit are 9 bits, shown as 1 B: the rows are not padded to whole bytes and
  // the remainder is not rounded up.
  ODPictureCanvasSizeState tiny(3, 3, 72, 72, 1);
  tiny.prepareToShow();
  EXPECT_EQ(tiny.currentSize(), "1 B");

  defaults()->setInteger(1, "ODCanvasRememberPrevValues");
  // A remembered 0 is no usable size, so the width falls back to the picture's 600 while the
  // height takes the remembered 900. That one difference is enough to enable OK.
  defaults()->setInteger(0, "ODCanvasLastWidth");
  defaults()->setInteger(900, "ODCanvasLastHeight");
  ODPictureCanvasSizeState s(600, 400, 72, 72, 32);
  s.prepareToShow();
  EXPECT_EQ(s.outputWidthInPixel(), 600);
  EXPECT_EQ(s.outputHeightInPixel(), 900);
  EXPECT_TRUE(s.enabledOKButton());
  s.setPosition(8);
  // With the anchor at the bottom right all new space goes left and above: 600 - 600 = 0 across
  // and 900 - 400 = 500 down.
  std::int64_t dx = 0, dy = 0;
  s.anchorOffset(&dx, &dy);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 500);
  s.setAddedAreaColor(*ArchivedColor::colorWithCalibratedWhite(0.5, 1));
  s.performOk();

  // A second state on the same defaults shows that OK stored both the colour and the anchor.
  ODPictureCanvasSizeState again(600, 400, 72, 72, 32);
  again.prepareToShow();
  EXPECT_DOUBLE_EQ(again.addedAreaColor()->red, 0.5);
  EXPECT_EQ(again.position(), 8);
  // 64,000 x 16,778 pixels at 32 bits (the width typed in inches at 72 ppi): counted in
  // 64 bits. A typed number is held within the field's 0 to 32,000.
  again.setOutputWidthMeasure(4);
  again.setOutputWidth(64000.0 / 72.0);
  again.setOutputHeight(16778);
  EXPECT_EQ(again.outputWidthInPixel(), 64000);
  EXPECT_EQ(again.outputHeightInPixel(), 16778);
  EXPECT_NE(again.outputSize().find("GB"), std::string::npos) << again.outputSize();
}

// ---- resolution ---------------------------------------------------------------------------

TEST_F(ImageDialogStates, ResolutionOpensSeparateForUnequalAxesAndHoldsItsRange) {
  // Unequal axes open with separate entry switched on, and OK without an edit must return 72 and
  // 96 unchanged.
  ODPictureResolutionState s(72, 96);
  s.prepareToShow();
  EXPECT_EQ(s.enterResSeparate(), 1);
  EXPECT_TRUE(s.enableVertHorControls());
  s.performOk();
  EXPECT_DOUBLE_EQ(s.xDpi(), 72);
  EXPECT_DOUBLE_EQ(s.yDpi(), 96);

  // Going back to a single value takes the horizontal 72. That value is held to at least 20 as it
  // is set, and OK then writes it to both axes.
  s.setEnterResSeparate(0);
  EXPECT_DOUBLE_EQ(s.unifiedDpi(), 72);
  s.setUnifiedDpi(10);
  EXPECT_DOUBLE_EQ(s.unifiedDpi(), 20);
  s.setUnifiedDpi(300);
  s.performOk();
  EXPECT_DOUBLE_EQ(s.xDpi(), 300);
  EXPECT_DOUBLE_EQ(s.yDpi(), 300);
  EXPECT_EQ(defaults()->integerForKey("ODResolutionChangeEnterResSeparate"), 0);
  s.setEnterResSeparate(1);
  EXPECT_DOUBLE_EQ(s.yDpi(), 300);
}

// ---- margins ------------------------------------------------------------------------------

TEST_F(ImageDialogStates, MarginsConvertPerAxisAndMarkEmptyResults) {
  // Unit 4 is inches. At 100 ppi the margins become 50 and -25 pixels; a negative margin trims.
  // The result is 1000 + 50 - 25 = 1025 pixels, or 10.25 inches.
  defaults()->setInteger(4, "ODMarginSizeRandUnit");
  ODBordertrimizeState s(1000, 500, 100, 100, ArchivedColor::whiteColor());
  s.prepareToShow();
  s.setLeftMarginSize(0.5);
  s.setRightMarginSize(-0.25);
  EXPECT_EQ(s.leftMarginSizeInPixel(), 50);
  EXPECT_EQ(s.rightMarginSizeInPixel(), -25);
  EXPECT_EQ(s.horizontalMargin(), "10.25");
  EXPECT_FALSE(s.horizontalMarginIsEmpty());
  // -20 inches remove 2,000 pixels from a width of 1,000, so nothing would be left. The margin is
  // still kept as typed, and the field is only marked.
  s.setLeftMarginSize(-20);
  EXPECT_TRUE(s.horizontalMarginIsEmpty());
  s.setMeasureUnit(1);
  EXPECT_EQ(s.leftMarginSize(), "-2000");
  s.setTransparentIfPossible(false);
  s.performOk();
  EXPECT_EQ(defaults()->integerForKey("ODMarginSizeRandUnit"), 1);
  EXPECT_FALSE(defaults()->boolForKey("ODChangeSizeUseTransparent"));
}

// ---- new image ----------------------------------------------------------------------------

TEST_F(ImageDialogStates, NewDocumentPresetsAndResolution) {
  ODNewDocumentState s;
  s.prepareToShow();
  // Preset 2 is 21 x 29.7 cm: at 72 ppi 595.28 and 841.89 pixels, held as 595 and 842. Converted
  // back from whole pixels, the width reads 20.99 instead of 21.
  s.setPresetKind(2);
  EXPECT_EQ(s.widthInPixels(), 595);
  EXPECT_EQ(s.heightInPixels(), 842);
  EXPECT_EQ(s.documentWidth(), "20.99");
  EXPECT_EQ(s.documentHeight(), "29.70");
  EXPECT_FALSE(s.sizeEnabled());
  // The new pixels come from the shown 20.99 cm: 20.99 / 2.54 * 144 = 1189.98, so 1190. Starting
  // from 21 cm would round to 1191.
  s.setDocumentResolution(144);
  EXPECT_EQ(s.widthInPixels(), 1190);

  ODNewDocumentState big;
  big.prepareToShow();
  big.setDocumentResolution(4000);
  // Preset 7 is 11 x 8.5 inches, which at 4,000 ppi asks for 44,000 x 34,000 pixels; both sides
  // stop at 32,000.
  big.setPresetKind(7);
  EXPECT_EQ(big.widthInPixels(), 32000);
  EXPECT_EQ(big.heightInPixels(), 32000);
  big.setDocumentResolution(10);
  EXPECT_EQ(big.documentResolution(), 72);
}

TEST_F(ImageDialogStates, NewDocumentPaletteDepthAndMemory) {
  ODNewDocumentState s;
  s.prepareToShow();
  // The units are set before the sizes because a size is read in the unit in force when it is set.
  s.setDocumentWidthMeasure(1);
  s.setDocumentWidth(1000);
  s.setDocumentHeightMeasure(1);
  s.setDocumentHeight(1000);
  s.setDocumentDepth(7);
  EXPECT_EQ(s.memoryUsage(), "8.0 MB (1000 x 1000 pixels)");
  s.setDocumentDepth(4);
  s.setDocumentPalette(3);
  EXPECT_EQ(s.documentPalette(), 3);
  // Depth index 3 is 4 bits, where palette 3 does not exist; reading the palette turns it into 1.
  // OK stores that 1 together with the bit count 4, not the index 3.
  s.setDocumentDepth(3);
  EXPECT_EQ(s.documentPalette(), 1);
  s.performOk();
  EXPECT_EQ(defaults()->integerForKey("ODDefaultPalette"), 1);
  EXPECT_EQ(defaults()->integerForKey("ODDefaultBitsProPixel"), 4);
  // 64,000 x 16,778 cannot be asked for, but the largest size at 64 bits must not wrap.
  s.setDocumentWidth(32000);
  s.setDocumentHeight(32000);
  s.setDocumentDepth(7);
  EXPECT_NE(s.memoryUsage().find("GB"), std::string::npos) << s.memoryUsage();
}

// ---- display sizes ------------------------------------------------------------------------

TEST_F(ImageDialogStates, DisplaySizesAndFactors) {
  ODChangeSizeProportionalState p(150);
  EXPECT_DOUBLE_EQ(p.displayFactor(), 150);
  p.setDisplayFactor(10000);
  EXPECT_DOUBLE_EQ(p.displayFactor(), 5000);

  // The displayed size is the image size times the factor: 640 * 1.5 = 960. OK turns sizes back
  // into factors: 640 / 640 = 1 and 960 / 480 = 2.
  ODChangeSizeNonProportionalState n(640, 480, 1.5, 1.0);
  EXPECT_EQ(n.displayWidth(), 960);
  EXPECT_EQ(n.displayHeight(), 480);
  EXPECT_EQ(n.displayWidthMin(), 32);
  EXPECT_EQ(n.displayWidthMax(), 32000);
  n.setDisplayWidth(640);
  n.setDisplayHeight(960);
  n.performOk();
  EXPECT_DOUBLE_EQ(n.displayFactorX(), 1.0);
  EXPECT_DOUBLE_EQ(n.displayFactorY(), 2.0);

  // 333 * 1.5 = 499.5 is cut to 499, not rounded up.
  EXPECT_EQ(ODChangeSizeNonProportionalState(333, 10, 1.5, 1).displayWidth(), 499);
  // Under 10 pixels the smallest display size is still one pixel, never factor 0.
  ODChangeSizeNonProportionalState tiny(8, 8, 1, 1);
  tiny.setDisplayWidth(0);
  tiny.performOk();
  EXPECT_EQ(tiny.displayWidth(), 1);
  EXPECT_DOUBLE_EQ(tiny.displayFactorX(), 0.125);
}

// ---- split --------------------------------------------------------------------------------

TEST_F(ImageDialogStates, SplitAnnouncesAlwaysHoldsRangesAndSwitchesSplittingOn) {
  ODSplitState s;
  s.prepareToShow();
  EXPECT_EQ(s.segmentsNaming(), "n-cc-rr.x");
  int notices = 0;
  s.addObserver("segmentsWidth", [&](const std::string&, KeyValueChange c) {
    if (c == KeyValueChange::didChange) ++notices;
  });
  // Setting the value already held must still send one notice, so the setter may not return early
  // on equal values.
  s.setSegmentsWidth(s.segmentsWidth());
  EXPECT_EQ(notices, 1);
  s.setSegmentsWidth(2);
  EXPECT_EQ(s.segmentsWidth(), 5);
  s.setSegmentsNumberByWidth(500);
  EXPECT_EQ(s.segmentsNumberByWidth(), 128);
  // Splitting is off before OK, so the final 1 can only come from performOk().
  bridge()->setSplit(0);
  s.performOk();
  EXPECT_EQ(bridge()->split(), 1);
  EXPECT_EQ(bridge()->integerForKey("segmentsNumberByWidth"), 128);
}

}  // namespace
}  // namespace od
