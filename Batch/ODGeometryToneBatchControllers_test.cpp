// The canvas, drawing, crop, geometry and tone functions: their defaults as the list
// describes them (with the swatches as coloured runs), the colour keys' stored bytes,
// the anchor matrix, the formatters' ranges, the couplings and what is announced.
#include <gtest/gtest.h>

#include <map>

#include "Batch/BatchFunctionTestSupport.h"
#include "Batch/ODBatchColorKeys.h"
#include "Batch/ODCanvasBatchControllers.h"
#include "Batch/ODCropBatchControllers.h"
#include "Batch/ODDrawingBatchControllers.h"
#include "Batch/ODGeometryBatchControllers.h"
#include "Batch/ODToneBatchControllers.h"

namespace od {
namespace {

// Shared helpers for controllers of all five function groups. The tests create a fresh controller
// for each scenario, so settings do not leak from one test to the next; the registrations are the
// shared part.
class GeometryToneFunctions : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The groups must be registered by then, because
  // the tests look controllers up by class name.
  static void SetUpTestSuite() {
    registerCanvasBatchFunctions();
    registerDrawingBatchFunctions();
    registerCropBatchFunctions();
    registerGeometryBatchFunctions();
    registerToneBatchFunctions();
  }
  // Returns the concrete type, so that a test can call members such as formatter() or
  // positionMatrix() which the common base type does not offer it.
  template <class T>
  static std::unique_ptr<T> make() {
    return test::controllerOfClass<T>();
  }
  static PropertyValue typed(const ODNumberFormatter& formatter, const char* text) {
    return test::typedValue(formatter, text);
  }
  // Accepts a real or an integer result, so one table can hold both kinds of formatter. The
  // fallback -12345 is none of the expected numbers, so a value of another kind fails the
  // comparison.
  static double typedNumber(const ODNumberFormatter& formatter, const char* text) {
    const PropertyValue v = typed(formatter, text);
    if (const double* d = v.asReal()) return *d;
    if (const std::int64_t* i = v.asInteger()) return double(*i);
    return -12345;
  }
  /// The swatches' colours of a description, in order, as 8-bit RGB.
  static std::vector<std::string> swatches(const ODBatchDescription& d) {
    std::vector<std::string> out;
    // The byte offset of the current run. Runs store just their lengths, so the offset has to be
    // summed up from the start of the string.
    std::size_t at = 0;
    for (const AttributedRun& run : d.runs) {
      if (run.attributes && run.attributes->foregroundColor) {
        // Adding 0.5 before the cut to int rounds to the nearest step: 0.5 * 255 is 127.5 and
        // becomes 128, while 1.0 gives 255.5 and stays 255.
        const ODRGBAColor c = *run.attributes->foregroundColor;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s#%02X%02X%02X", d.string.substr(at, run.length).c_str(),
                      int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5));
        out.push_back(buffer);
      }
      // Advances for uncoloured runs too; otherwise the text taken for a later swatch would start
      // too early.
      at += run.length;
    }
    return out;
  }
};

// One character but three bytes in UTF-8, which is why run lengths and offsets are handled as
// bytes of the string.
constexpr const char* kSwatch = "\uFFED";

// Checks a new controller of each listed class against its action number, its full description and
// the coloured runs in it. A change to a default or to the wording shows up here.
TEST_F(GeometryToneFunctions, DefaultDictionariesAreDescribedWithTheirSwatches) {
  struct Case {
    const char* className;
    std::int64_t action;
    const char* description;
    std::vector<std::string> swatches;  // each coloured run: its text and colour
  };
  // Built in the form swatches() returns: the text of the run, then "#" and six hex digits. A run
  // that covered more than the swatch character would not match.
  const std::string white = std::string(kSwatch) + "#FFFFFF", black = std::string(kSwatch) + "#000000";
  const std::vector<Case> cases = {
      {"ODBringToSizeBatchController", 19, "640x480 {\uFFED:#FFFFFF} {\u2190,\u2191}", {white}},
      {"ODCanvasSizeBatchController", 46, "2048x2048 {\uFFED:#000000} position:(\u2194,\u2195)", {black}},
      {"ODScaleToSizeWithCropBatchController", 71, "1024x768 {:#FFFFFF} ", {}},
      {"ODScaleToHDWithCropBatchController", 95, "1920x1080 HD {:#FFFFFF} ", {}},
      {"ODScaleToUHDWithCropBatchController", 96, "3840x2160 UHD {:#FFFFFF} ", {}},
      {"ODMakeSquareBatchController", 58, "Crop to shortest side", {}},
      {"ODFillRectangleBatchController", 42, "{\u21900p : 0p\u2192} {\u21910p : 0p\u2193} {\uFFED : #FFFFFF}", {white}},
      {"ODInsertImageBatchController", 15, "{<no image> : \u25F0} {\u21920 : \u21930} {transparency \uFFED}", {black}},
      {"ODInsertTextBatchController", 40, " \u25F0 {\u21920 : \u21930} ", {}},
      {"ODCropBatchController", 20, "640x400 points", {}},
      {"ODCropRegionBatchController", 31, "{\u21900 : 128\u2192} {\u21910 : 128\u2193}", {}},
      {"ODCropToRatioBatchController", 97, "4:3", {}},
      {"ODTrimBatchController", 9, "{\uFFED:#000000} {\u2190 \u2192 \u2191 \u2193 } tolerance:0", {black}},
      {"ODSmartTrimBatchController", 47, "{tolerance : 0} {\uFFED : #FFFFFF}", {white}},
      {"ODCropContentBatchController", 89, "border color {\uFFED}", {black}},
      {"ODBordertrimBatchController", 0, "{\u21900 : 0\u2192} {\u21910 : 0\u2193} {\uFFED : #000000}", {black}},
      {"ODRotateBatchController", 6, "90\u00B0 CW", {}},
      {"ODMirrorBatchController", 7, "along the x-axis", {}},
      {"ODUnskewBatchController", 64, "{auto-fit} ", {}},
      {"ODFeatheringBatchController", 59, "20 pixel, add alpha channel", {}},
      {"ODShadowBatchController", 53, "{\u2194 : 10} {\uFFED : #FFFFFF}", {white}},
      {"ODGammaBatchController", 12, "correction: 1.00", {}},
      {"ODBrightnessContrastHueBatchController", 8, "", {}},
      {"ODLevelsBatchController", 23, "{input : 0, 1, 255}  {output : 0, 255}", {}},
      {"ODCurveBatchController", 63, "<none>", {}},
      {"ODHighlightsAndShadowsBatchController", 73, "Shadows:0.00, highlights:1.00", {}},
      {"ODEqualizerBatchController", 74, "Equalizer {0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0}", {}},
      {"ODWhitePointBatchController", 66, "R:240 G:240 B:240", {}},
      {"ODThresholdBatchController", 24, "128", {}},
  };
  // Guards against a row being dropped by mistake; the number has to be raised with each function
  // added.
  EXPECT_EQ(cases.size(), 29u);
  for (const Case& c : cases) {
    auto controller = ODBatchController::batchControllerNamed(c.className);
    // An assertion rather than an expectation, because the following lines dereference the
    // pointer.
    ASSERT_TRUE(controller) << c.className;
    EXPECT_EQ(controller->valueForKeyPath("properties.action"), PropertyValue(c.action)) << c.className;
    const std::optional<ODBatchDescription> d = controller->batchDescription();
    ASSERT_TRUE(d) << c.className;
    EXPECT_EQ(d->text(), c.description) << c.className;
    // Compares order and number as well as colour, so an extra coloured run fails too.
    EXPECT_EQ(swatches(*d), c.swatches) << c.className;
  }
}

TEST_F(GeometryToneFunctions, DescriptionsFollowTheSettings) {
  // Builds a new controller per call, applies the changes in the order given and returns the text.
  // Keys are written without the "properties." prefix, which is added here, and settings not named
  // keep their defaults.
  auto with = [](const char* className, std::initializer_list<std::pair<const char*, PropertyValue>> changes) {
    auto c = ODBatchController::batchControllerNamed(className);
    for (const auto& [key, value] : changes) c->setValueForKeyPath(value, std::string("properties.") + key);
    return c->batchDescription()->text();
  };
  // Copy type 1 replaces the transparency swatch with an opacity number, and so no colour is
  // shown.
  EXPECT_EQ(with("ODInsertImageBatchController", {{"copyType", 1}}),
            "{<no image> : \u25F0} {\u21920 : \u21930} {opacity 60}");
  EXPECT_EQ(with("ODInsertTextBatchController", {{"insertInfo", 3}}), "<filename> \u25F0 {\u21920 : \u21930} ");
  EXPECT_EQ(with("ODInsertTextBatchController", {{"alignment", 3}, {"text", std::string("Hi")}}),
            "Hi \u25F2 {\u21900 : \u21910} ");
  // Choices beyond the known ones leave the text and the symbols empty, while the two numbers and
  // the braces remain.
  EXPECT_EQ(with("ODInsertTextBatchController", {{"alignment", 9}, {"insertInfo", 7}}), "  {0 : 0} ");
  // With all four sides off, a dash takes the place of the arrows.
  EXPECT_EQ(with("ODTrimBatchController", {{"left", 0}, {"right", 0}, {"top", 0}, {"bottom", 0}}),
            "{\uFFED:#000000} {-} tolerance:0");
  // 12.25 is exact in binary and lies halfway between two decimals; the tie goes to the even
  // digit, which gives 12.2 and not 12.3.
  EXPECT_EQ(with("ODRotateBatchController",
                 {{"angle", 3}, {"otherAngle", 12.25}, {"errorCorrection", 1}, {"addOpacifier", 1}}),
            "12.2\u00B0 \u2713error correction \u2713alpha channel");
  // Without error correction the alpha channel setting has no effect on the text.
  EXPECT_EQ(with("ODRotateBatchController", {{"angle", 3}, {"otherAngle", 12.25}, {"addOpacifier", 1}}), "12.2\u00B0");
  EXPECT_EQ(with("ODMirrorBatchController", {{"axis", 2}}), "along the y-axis");
  // The description tests for non-zero, so kind 2 takes the fill colour branch just as 1 does.
  EXPECT_EQ(with("ODFeatheringBatchController", {{"kindOfFeathering", 2}}), "20 pixel, fill color:\uFFED{#FFFFFF}");
  // The four corners follow the size in the order of their numbers, each as an x and y pair.
  EXPECT_EQ(with("ODUnskewBatchController", {{"unskewKind", 1}, {"unskewComplete", 1}}),
            "{original size : 800x600} {complete : (10,10)(190,10)(190,190)(0,0)}");
  // Channels left at their default are omitted: red alone appears under brightness and green alone
  // under contrast.
  EXPECT_EQ(with("ODBrightnessContrastHueBatchController",
                 {{"brightnessRed", 10}, {"contrastGreen", -5}, {"saturation", 20}}),
            "brightness {R:10} contrast {G:-5} saturation {20}");
  EXPECT_EQ(with("ODMakeSquareBatchController", {{"cropKind", 1}}), "Crop to largest side");
  // The setting holds a file URL, but the list shows just its last part.
  EXPECT_EQ(with("ODCurveBatchController", {{"filename", std::string("file:///tmp/x/Warm.curve")}}), "Warm.curve");
  // The arrows point away from the anchor: cell 0 at the top left gives right and down, cell 8 at
  // the bottom right gives left and up.
  EXPECT_EQ(with("ODCanvasSizeBatchController", {{"position", 0}}), "2048x2048 {\uFFED:#000000} position:(\u2192,\u2193)");
  EXPECT_EQ(with("ODCanvasSizeBatchController", {{"position", 8}}), "2048x2048 {\uFFED:#000000} position:(\u2190,\u2191)");
}

TEST_F(GeometryToneFunctions, ColourKeysStoreSixLittleEndianBytesAndReadBack) {
  auto c = make<ODBringToSizeBatchController>();
  setBatchColorForKeyPath(*c, *ODColor::colorWithCalibratedRed(1.0, 0.5, 0.0, 1.0), "properties.color");
  const PropertyValue stored = *c->properties().objectForKey("color");
  ASSERT_TRUE(stored.asData());
  // Two bytes per channel, low byte first. 1.0 becomes 65535, stored as FF FF; 0.5 * 65535 is
  // 32767.5, cut to 32767 or 0x7FFF, stored as FF 7F.
  EXPECT_EQ(*stored.asData(), (PropertyValue::Data{0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00}));
  double rgb[3];
  ASSERT_TRUE(batchColorForKeyPath(*c, "properties.color")->calibratedRGBComponents(rgb));
  EXPECT_DOUBLE_EQ(rgb[0], 1.0);
  // The cut in storing is visible here: 0.5 comes back as 32767 / 65535, slightly less than one
  // half.
  EXPECT_DOUBLE_EQ(rgb[1], 32767.0 / 65535.0);
  EXPECT_DOUBLE_EQ(rgb[2], 0.0);
  // The same conversion serves the other colour keys, and short data reads as black.
  auto square = make<ODMakeSquareBatchController>();
  setBatchColorForKeyPath(*square, *ODColor::colorWithCalibratedRed(0, 0, 1, 1), "properties.cropColor");
  EXPECT_EQ(batchColorHex(batchColorEntry(square->properties(), "cropColor")), "#0000FF");
  // A missing entry is treated like one that is too short: both give black instead of failing.
  EXPECT_EQ(batchColorHex(batchRGBColor(nullptr)), "#000000");
  const PropertyValue shortData(PropertyValue::Data{1, 2, 3});
  EXPECT_EQ(batchColorHex(batchRGBColor(&shortData)), "#000000");
}

TEST_F(GeometryToneFunctions, AnchorMatrixShowsArrowsAroundTheAnchor) {
  ODPositionMatrixImages images;
  // Cells are numbered row by row from the top left, 0 to 8. An anchor in cell 0 has three
  // neighbours, 1, 3 and 4, and just those get an arrow; the anchor itself stays empty.
  ASSERT_TRUE(positionMatrixImagesForAnchor(0, &images));
  EXPECT_EQ(images, (ODPositionMatrixImages{"", "CanvasArrow_Right", "", "CanvasArrow_Bottom",
                                            "CanvasArrow_Bottom_Right", "", "", "", ""}));
  ASSERT_TRUE(positionMatrixImagesForAnchor(4, &images));
  // The centre touches all other cells, so its own cell is the one without an arrow.
  for (int cell = 0; cell < 9; ++cell) EXPECT_EQ(images[cell].empty(), cell == 4) << cell;
  EXPECT_EQ(images[0], "CanvasArrow_Top_Left");
  EXPECT_EQ(images[8], "CanvasArrow_Bottom_Right");
  // A filled copy is passed to the failing calls, so that a partial write would show up in the
  // comparison below.
  ODPositionMatrixImages kept = images;
  EXPECT_FALSE(positionMatrixImagesForAnchor(9, &kept));
  EXPECT_FALSE(positionMatrixImagesForAnchor(-1, &kept));
  EXPECT_EQ(kept, images);

  // Bring to size: the defaults (0, 0) anchor at the bottom right with arrows up, left, up-left.
  auto bring = make<ODBringToSizeBatchController>();
  int redraws = 0;
  // Each change is reported twice, before and after; counting just the second half gives one per
  // change.
  bring->addObserver("positionMatrix", [&](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) ++redraws;
  });
  bring->awakeFromNib();
  EXPECT_EQ(bring->position(), 8);
  EXPECT_EQ(bring->positionMatrix(), (ODPositionMatrixImages{"", "", "", "", "CanvasArrow_Top_Left",
                                                             "CanvasArrow_Top", "", "CanvasArrow_Left", ""}));
  bring->setPosition(2);  // the top right cell
  // The stored pair counts from the opposite corner: the column is 2 - x and the row is 2 - y.
  // Here x 0 and y 2 give column 2 and row 0, which is cell 2. The defaults (0, 0) give cell 8 in
  // the same way.
  EXPECT_EQ(bring->valueForKeyPath("properties.xPosition"), PropertyValue(0));
  EXPECT_EQ(bring->valueForKeyPath("properties.yPosition"), PropertyValue(2));
  EXPECT_EQ(bring->batchDescription()->text(), "640x480 {\uFFED:#FFFFFF} {\u2190,\u2193}");
  // The total over awakeFromNib and setPosition, as the observer was added before both.
  EXPECT_EQ(redraws, 2);

  // Canvas size: redrawn on every set of the position; outside 0 to 8 nothing changes.
  auto canvas = make<ODCanvasSizeBatchController>();
  canvas->awakeFromNib();
  // The default anchor is the centre, cell 4.
  for (int cell = 0; cell < 9; ++cell) EXPECT_EQ(canvas->positionMatrix()[cell].empty(), cell == 4);
  // Cell 6 is the bottom left, so the cell above it, 3, points up and the one beside it, 7, points
  // right.
  canvas->setValueForKeyPath(PropertyValue(6), "properties.position");
  EXPECT_EQ(canvas->positionMatrix()[3], "CanvasArrow_Top");
  EXPECT_EQ(canvas->positionMatrix()[7], "CanvasArrow_Right");
  const ODPositionMatrixImages before = canvas->positionMatrix();
  // 12 is no cell, so the images of the last valid position have to stay.
  canvas->setValueForKeyPath(PropertyValue(12), "properties.position");
  EXPECT_EQ(canvas->positionMatrix(), before);
}

// Types a number outside the range into each formatter and expects the nearest limit, not a
// refusal. The ranges are set in awakeFromNib, so each controller is woken before its formatter is
// used.
TEST_F(GeometryToneFunctions, FormattersHoldTheirRanges) {
  auto bring = make<ODBringToSizeBatchController>();
  bring->awakeFromNib();
  auto canvas = make<ODCanvasSizeBatchController>();
  canvas->awakeFromNib();
  auto frame = make<ODScaleToSizeWithCropBatchController>();
  frame->awakeFromNib();
  auto rotate = make<ODRotateBatchController>();
  rotate->awakeFromNib();
  auto margins = make<ODBordertrimBatchController>();
  margins->awakeFromNib();
  auto feather = make<ODFeatheringBatchController>();
  feather->awakeFromNib();
  auto unskew = make<ODUnskewBatchController>();
  unskew->awakeFromNib();
  auto smart = make<ODSmartTrimBatchController>();
  smart->awakeFromNib();
  auto trim = make<ODTrimBatchController>();
  trim->awakeFromNib();
  auto text = make<ODInsertTextBatchController>();
  text->awakeFromNib();
  auto gamma = make<ODGammaBatchController>();
  gamma->awakeFromNib();
  // Keeps a pointer to a formatter that belongs to its controller, so the controllers above must
  // stay alive until the loop ends.
  struct Case {
    const ODNumberFormatter* formatter;
    const char* typed;
    double expected;
  };
  for (const Case& c : {
           Case{&bring->formatter(), "3", 5},       Case{&bring->formatter(), "40000", 32000},
           Case{&canvas->formatter(), "3", 5},      Case{&frame->formatter(), "40000", 32000},
           Case{&rotate->formatter(), "400", 359.9}, Case{&rotate->formatter(), "-400", -359.9},
           Case{&margins->formatter(), "-6000", -5000}, Case{&feather->formatter(), "2", 5},
           Case{&unskew->formatter(), "0", 1},      Case{&unskew->pointFormatter(), "40000", 32000},
           Case{&smart->formatter(), "255", 254},   Case{&trim->formatter(), "300", 255},
           Case{&text->blurFormatter(), "0", 1},    Case{&text->strokeFormatter(), "-200", -100},
           Case{&text->absoluteSizeFormatter(), "300", 255}, Case{&gamma->formatter(), "5", 3},
       })
    EXPECT_DOUBLE_EQ(typedNumber(*c.formatter, c.typed), c.expected) << c.typed;
}

TEST_F(GeometryToneFunctions, FillRectangleUnitSwitchClampsAndKeeps) {
  auto fill = make<ODFillRectangleBatchController>();
  fill->awakeFromNib();
  std::vector<std::string> heard;
  fill->addObserver("units", [&](const std::string& key, KeyValueChange change) {
    if (change == KeyValueChange::didChange) heard.push_back(key);
  });
  // 640 is valid in points but above the 100 that percent allows, which sets up the clamp tested
  // next.
  fill->setValueForKeyPath(PropertyValue(640), "properties.right");
  EXPECT_EQ(fill->units(), "Points");
  fill->setValueForKeyPath(PropertyValue(1), "properties.size");
  EXPECT_EQ(fill->units(), "%");
  // The switch to percent lowers the limit to 100 and pulls the stored 640 down with it.
  EXPECT_EQ(fill->valueForKeyPath("properties.right"), PropertyValue(100));
  EXPECT_EQ(fill->formatter().maxValue(), 100);
  fill->setValueForKeyPath(PropertyValue(0), "properties.size");
  EXPECT_EQ(fill->formatter().maxValue(), 32000);
  // Switching back widens the limit again but does not bring back 640: the clamped value is what
  // was kept.
  EXPECT_EQ(fill->valueForKeyPath("properties.right"), PropertyValue(100));
  // One announcement per switch of "size"; setting "right" adds none.
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(GeometryToneFunctions, DependentStatesAreAnnouncedOnlyAsTheyChange) {
  auto rotate = make<ODRotateBatchController>();
  int heard = 0;
  rotate->addObserver("rotateByOtherAngle", [&](const std::string&, KeyValueChange change) {
    if (change == KeyValueChange::didChange) ++heard;
  });
  // From 0 to 1, both fixed turns, the derived state is false before and after, so nothing is
  // heard.
  rotate->setValueForKeyPath(PropertyValue(1), "properties.angle");
  EXPECT_EQ(heard, 0);
  rotate->setValueForKeyPath(PropertyValue(3), "properties.angle");
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(rotate->rotateByOtherAngle());
  // Leaving choice 3 has to be announced as well, or a control enabled by the state would stay
  // enabled.
  rotate->setValueForKeyPath(PropertyValue(0), "properties.angle");
  EXPECT_EQ(heard, 2);
  EXPECT_FALSE(rotate->rotateByOtherAngle());

  auto feather = make<ODFeatheringBatchController>();
  int fill = 0;
  feather->addObserver("useFillColor", [&](const std::string&, KeyValueChange c) { fill += c == KeyValueChange::didChange; });
  // Feathering announces at each set of its key, without a comparison. Kind 2 is therefore heard
  // once although useFillColor is false before and after.
  feather->setValueForKeyPath(PropertyValue(2), "properties.kindOfFeathering");
  EXPECT_EQ(fill, 1);
  EXPECT_FALSE(feather->useFillColor());

  auto image = make<ODInsertImageBatchController>();
  EXPECT_TRUE(image->useCopyWithTransparency());
  int copy = 0;
  // The comparison yields 0 or 1, so the sum counts completed changes.
  image->addObserver("useCopyWithTransparency",
                     [&](const std::string&, KeyValueChange c) { copy += c == KeyValueChange::didChange; });
  image->setValueForKeyPath(PropertyValue(1), "properties.copyType");
  EXPECT_EQ(copy, 1);
  EXPECT_FALSE(image->useCopyWithTransparency());

  auto text = make<ODInsertTextBatchController>();
  std::vector<std::string> order;
  // All four observers write into one list, which records the order across keys and not just the
  // number per key.
  for (const char* key : {"insertTextChoosen", "insertDateChoosen", "metadataChoosen", "absoluteSizeChoosen"})
    text->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange) order.push_back(k);
    });
  text->setValueForKeyPath(PropertyValue(5), "properties.insertInfo");
  // One set of "insertInfo" announces three states in a fixed order. "absoluteSizeChoosen" does
  // not depend on it and must be missing from the list.
  EXPECT_EQ(order, (std::vector<std::string>{"insertTextChoosen", "insertDateChoosen", "metadataChoosen"}));
  EXPECT_TRUE(text->insertDateChoosen());
}

// The information choices are spread over three groups of cells that share one setting. Choosing
// in one group has to clear the other two, and -1 means that a group has no selection.
TEST_F(GeometryToneFunctions, TextInformationGroupsSelectOneCell) {
  auto text = make<ODInsertTextBatchController>();
  text->setValueForKeyPath(PropertyValue(3), "properties.insertInfo");
  text->awakeFromNib();
  EXPECT_EQ(text->selectedInformation(0), -1);
  // The selected cell is reported by its tag, which equals the stored "insertInfo" value, and not
  // by its place in the group.
  EXPECT_EQ(text->selectedInformation(2), 3);
  // Two tags of the same group, so that a change inside a group is covered as well as a change
  // between groups.
  for (std::int64_t tag : {1, 5}) {
    text->chooseInfoToInsert(1, tag);
    EXPECT_EQ(text->selectedInformation(0), -1);
    EXPECT_EQ(text->selectedInformation(1), tag);
    EXPECT_EQ(text->selectedInformation(2), -1);
    EXPECT_TRUE(text->insertDateChoosen());
  }
  // Moving to group 2 turns the date state off and the metadata state on.
  text->chooseInfoToInsert(2, 4);
  EXPECT_FALSE(text->insertDateChoosen());
  EXPECT_TRUE(text->metadataChoosen());
  // The metadata dialog: cancelled leaves the tags, OK stores them.
  text->defineMetadata(true, {0x9003, 0x0110});
  // The cancelled call passes a different list, so finding the earlier tags afterwards proves that
  // this one was ignored.
  text->defineMetadata(false, {1});
  EXPECT_EQ(text->metadataTags(), (std::vector<std::int64_t>{0x9003, 0x0110}));
}

TEST_F(GeometryToneFunctions, ImageFileChoiceStoresOnlyReachableFiles) {
  auto image = make<ODInsertImageBatchController>();
  // Reading through the key path gives a text for display, not the stored setting.
  EXPECT_EQ(image->valueForKeyPath("properties.filename"), PropertyValue(std::string("(no image)")));
  // The folder does not exist, so the call must return false and leave the setting as it was.
  EXPECT_FALSE(image->openImage("/nonexistent-folder-of-a-test/logo.png"));
  EXPECT_EQ(image->valueForKeyPath("properties.filename"), PropertyValue(std::string("(no image)")));
  // TempDir() ends with a path separator, so the name can be appended directly. The file stays
  // empty: it has to exist, but it need not hold an image.
  const std::string here = ::testing::TempDir() + "logo.png";
  { FILE* f = std::fopen(here.c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
  EXPECT_TRUE(image->openImage(here));
  // The key path shows the bare file name, while the dictionary read on the next line holds the
  // full file URL.
  EXPECT_EQ(image->valueForKeyPath("properties.filename"), PropertyValue(std::string("logo.png")));
  EXPECT_EQ(*image->properties().objectForKey("filename"), PropertyValue("file://" + here));
  EXPECT_EQ(image->batchDescription()->text(), "{logo.png : \u25F0} {\u21920 : \u21930} {transparency \uFFED}");
  std::remove(here.c_str());
}

// Each low and high pair limits the other through the formatters: low may go up to high - 2, and
// high down to low + 2.
TEST_F(GeometryToneFunctions, LevelsKeepLowPointsTwoBelowHighPoints) {
  auto levels = make<ODLevelsBatchController>();
  levels->awakeFromNib();
  // From the defaults 0 and 255 follow 255 - 2 = 253 and 0 + 2 = 2.
  EXPECT_EQ(levels->inputLowFormatter().maxValue(), 253);
  EXPECT_EQ(levels->inputHighFormatter().minValue(), 2);
  levels->setValueForKeyPath(PropertyValue(200), "properties.inputHigh");
  // Lowering the high point to 200 moves the upper limit of the low point to 198 at once, without
  // another awakeFromNib.
  EXPECT_EQ(levels->inputLowFormatter().maxValue(), 198);
  levels->setValueForKeyPath(PropertyValue(100), "properties.inputLow");
  EXPECT_EQ(levels->inputHighFormatter().minValue(), 102);
  levels->setValueForKeyPath(PropertyValue(50), "properties.outputHigh");
  // The output pair follows the same rule on its own: 50 gives 48, whatever the input points are.
  EXPECT_EQ(levels->outputLowFormatter().maxValue(), 48);
  levels->setValueForKeyPath(PropertyValue(10), "properties.outputLow");
  EXPECT_EQ(levels->outputHighFormatter().minValue(), 12);
  EXPECT_EQ(levels->mediumFormatter().maxValue(), 1.99);
}

TEST_F(GeometryToneFunctions, CurvesNoneItemKeepsNoFile) {
  auto curve = make<ODCurveBatchController>();
  EXPECT_EQ(ODCurveBatchController::allowedFileTypes(), std::vector<std::string>{"curve"});
  // Stands in for a choice in the path menu; the file need not exist for its path to be kept.
  curve->pathPopUpDidChangePath("/somewhere/Warm.curve");
  EXPECT_EQ(curve->path(), "/somewhere/Warm.curve");
  EXPECT_EQ(curve->batchDescription()->text(), "Warm.curve");
  curve->pathPopUpDidChangePath("");
  EXPECT_EQ(curve->properties().objectForKey("filename"), nullptr);
  EXPECT_EQ(curve->batchDescription()->text(), "<none>");
}

}  // namespace
}  // namespace od
