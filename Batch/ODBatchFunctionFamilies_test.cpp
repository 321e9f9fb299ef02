// The colour, output, alpha, stereo, colour-table and filter functions: each class's
// action, settings switch and default list line; the list lines of stored settings with
// their attributes (grey labels, colour swatches); the couplings between keys; the
// stored colours and colour tables; colour-table files; the format menu.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "Batch/ODAlphaBatchControllers.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODColorModeBatchControllers.h"
#include "Batch/ODColorTableBatchControllers.h"
#include "Batch/ODFilterBatchControllers.h"
#include "Batch/ODOutputBatchControllers.h"
#include "Batch/ODStereoBatchControllers.h"
#include "Extensions/FoundationCore/ODTextAttributes.h"

namespace od {
namespace {

// Builds stored settings from key and value pairs. The pair holds the key first, while setObject
// takes the value first, so the two swap places here. Plain ints, doubles and strings in the
// braces convert to PropertyValue.
ODOrderedDictionary dictionary(std::initializer_list<std::pair<const char*, PropertyValue>> entries) {
  ODOrderedDictionary d;
  for (const auto& [key, value] : entries) d.setObject(value, key);
  return d;
}

// Wraps a byte list as a Data value, the form stored colours take: six bytes, two for each of red,
// green and blue, low byte first.
PropertyValue bytes(std::initializer_list<std::uint8_t> list) { return PropertyValue(PropertyValue::Data(list)); }

class BatchFunctionFamilies : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests find controllers by class name, so the
  // registration has to come before the lookups in make and describe.
  static void SetUpTestSuite() {
    registerImageAndOutputBatchFunctions();
  }
  // Creates a controller through the name lookup rather than by its constructor, so the
  // registration is exercised too. The cast is unchecked: the class registered under T::kClassName
  // must really be a T. Ownership moves from the base pointer to the returned one, and a name that
  // is not found gives a null pointer.
  template <class T>
  static std::unique_ptr<T> make() {
    std::unique_ptr<ODBatchController> c = ODBatchController::batchControllerNamed(T::kClassName);
    return std::unique_ptr<T>(static_cast<T*>(c.release()));
  }
  // Asks the function class, not the controller instance, for the line, so the text depends on p
  // and not on the instance's own settings. An unknown class name records a failure and yields an
  // empty description, which lets a table loop go on to its next case. A class that returns no
  // description also reads as empty text.
  static ODBatchDescription describe(const char* className, const ODOrderedDictionary& p) {
    auto c = ODBatchController::batchControllerNamed(className);
    EXPECT_TRUE(c) << className;
    return c ? c->functionClass().batchDescriptionForProperties(p).value_or(ODBatchDescription()) : ODBatchDescription();
  }
  /// The key paths a change announces.
  static std::vector<std::string> announced(ODBatchController& c, const std::vector<std::string>& paths,
                                            const std::function<void()>& change) {
    // Collects paths in the order their notifications arrive, so callers compare order as well as
    // content. A path announced twice would appear twice.
    std::vector<std::string> heard;
    std::vector<ODKeyValueObservable::Token> tokens;
    for (const std::string& path : paths)
      tokens.push_back(c.addObserver(path, [&heard, path](const std::string&, KeyValueChange change) {
        // Counting just the didChange phase adds a path once per change, whatever other phases are
        // reported. The path is captured by value, while heard is captured by reference.
        if (change == KeyValueChange::didChange) heard.push_back(path);
      }));
    change();
    // The callbacks refer to the local heard, so they must be gone before this function returns;
    // the controller outlives it and may announce again.
    for (ODKeyValueObservable::Token token : tokens) c.removeObserver(token);
    return heard;
  }
  // Writes a file in the working directory, replacing one of the same name, and returns the name
  // for use as a path. Binary mode keeps the bytes exact. The stream is a temporary, so the file
  // is flushed and closed at the end of that statement, before a test opens it.
  static std::string fixture(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
    return name;
  }
};

TEST_F(BatchFunctionFamilies, EachClassHasItsActionSettingsAndDefaultListLine) {
  // The attributes expected at the start of the line: label means the shared grey label style,
  // plain means no attributes there.
  enum Look { plain, label };
  struct Case {
    const char* className;
    std::int64_t action;
    bool settings;
    const char* description;
    Look look;
  };
  const Case cases[] = {
      {"ODColorsBatchController", 4, true, "{8 Bit} {System Color Table} ", plain},
      {"ODGrayscaleBatchController", 3, true, "4 grays", plain},
      {"ODAutolevelBatchController", 35, true, "black&white", plain},
      {"ODInvertBatchController", 5, false, "Inverts the colors of a picture from positive to negative or vice-versa.", label},
      {"ODVideoBatchController", 13, true, "even field", plain},
      {"ODAverageBatchController", 88, false, "Calculates the Average of the Image.", label},
      {"ODSepiaBatchController", 67, false, "Convert the image to sepia.", label},
      {"ODHistogramEqualizationBatchController", 72, false, "Apply the histogram equalization filter.", label},
      {"ODAutomaticCorrectionBatchController", 99, true, "", plain},
      {"ODColorPermutationBatchController", 93, true, "Chromatic Involution", plain},
      {"ODMordaneBatchController", 102, true, "0.0,0.0,0.0,0.0,0.0,0.0", plain},
      {"ODAutomaticVelcronBatchController", 69, false, "Apply the Velcron (automatic) filter.", label},
      {"ODUseOriginalFormatBatchController", 79, false, "Use original format", label},
      {"ODSetCreatorForSavingBatchController", 41, true, "ODLT", plain},
      {"ODJPEGSpecialFilesizeBatchController", 103, true, "no special size", plain},
      {"ODAssignSliceFileBatchController", 48, true, "<none>", plain},
      {"ODCombineBatchController", 33, true, "background: background.jpg", plain},
      {"ODReplaceTextInFilenameBatchController", 104, true, "replace source with destination", plain},
      {"ODDeleteOriginalBatchController", 32, false, "Deletes the source \uFB01le after the edited \uFB01le has been saved.", label},
      {"ODAddOpacifierBatchController", 62, true, "255 if RGB = 255", plain},
      {"ODSetOpacifierBatchController", 61, true, "128", plain},
      {"ODCreateAlphaFromPathBatchController", 68, false, "Creates an alpha channel from an embedded path.", label},
      {"ODCreateOpacifierFromTransparencyBatchController", 87, false, "Creates an alpha channel from the transparent color.", label},
      {"ODShowOpacifierBatchController", 22, false, "Adds an alpha channel in which, for example, surfaces can be inserted.", label},
      {"ODInvertOpacifierBatchController", 57, false, "Makes transparent areas non-transparent and vice versa.", label},
      {"ODRemoveOpacifierBatchController", 39, false, "Deletes the Alpha Channel.", label},
      {"ODNonPremultipliedToPremultipliedBatchController", 91, false, "Non-Premultiplied to Premultiplied.", label},
      {"ODPremultipliedToNonPremultipliedBatchController", 92, false, "Premultiplied to Non-Premultiplied.", label},
      {"ODGIFTransparentBatchController", 16, true, "", plain},
      {"ODTransparentRGBBatchController", 70, true, "", plain},
      {"ODMarkAs3DBatchController", 84, false, "Mark as 3D image.", label},
      {"OD3DSwapLeftRightImageBatchController", 101, false, "Swap left/right image of a 3D image.", label},
      {"ODAnaglyphBatchController", 98, true, "Red/Cyan", plain},
      {"OD1080pFramePackingBatchController", 75, false, "Apply 1080p frame packing conversion.", label},
      {"OD1080pInterlacedBatchController", 76, false, "Apply 1080p interlaced conversion.", label},
      {"OD1080pHSBSBatchController", 77, false, "Apply 1080p hsbs conversion.", label},
      {"OD1080pSwapLeftRightBatchController", 78, false, "Swap left/right during 3D conversion.", label},
      {"ODSplitRedBatchController", 80, false, "Only red channel", label},
      {"ODSplitGreenBatchController", 81, false, "Only green channel", label},
      {"ODSplitBlueBatchController", 82, false, "Only blue channel", label},
      {"ODDitherBatchController", 55, true, "2x2 (Darken Linear)", plain},
      {"ODChangeColorModeBatchController", 43, true, "RGB (32 bit)", plain},
      {"ODMergeProfileIntoImageBatchController", 60, false, "Profile and EXIF data are removed after merge.", label},
      {"ODMinimizeColorTableBatchController", 11, false,
       "Is used to keep \uFB01le size to a minimum when you are preparing graphic color tables for the Web.", label},
      {"ODSortColorTableBatchController", 21, true, "order: inverse", plain},
      {"ODOrderedDitherBatchController", 56, true, "2x2", plain},
      {"ODSharpenEdgesBatchController", 25, true, "15 (normal)", plain},
      {"ODUnsharpMaskBatchController", 37, true, "{radius : 6.00 pixels} {amount : 50} {threshold : 0 levels}", plain},
      {"ODFilterBatchController", 14, true, "{0,0,0}{0,1,0}{0,0,0}", plain},
      {"ODEdgesBatchController", 94, false, "Edges", label},
      {"ODAddNoiseBatchController", 106, true, "{amount : 2}", plain},
      {"ODDespeckleBatchController", 105, true, "{radius : 1.00} {threshold : 0.50}", plain},
      {"ODRemoveBadPixelBatchController", 51, true, "<none>", plain},
  };
  for (const Case& c : cases) {
    auto controller = ODBatchController::batchControllerNamed(c.className);
    ASSERT_TRUE(controller) << c.className;
    // The action number is read through the key path, as a bound control would read it. It
    // identifies the function within the stored settings, so changing a number here would change
    // what saved batches mean.
    EXPECT_EQ(controller->valueForKeyPath("properties.action"), PropertyValue(c.action)) << c.className;
    EXPECT_EQ(controller->hasProperties(), c.settings) << c.className;
    const std::optional<ODBatchDescription> d = controller->batchDescription();
    ASSERT_TRUE(d) << c.className;
    EXPECT_EQ(d->text(), c.description) << c.className;
    // Also asked of lines whose text is empty, such as that of ODGIFTransparentBatchController:
    // index 0 then lies past the end and has to give null.
    const auto attributes = d->attributesAtIndex(0);
    EXPECT_EQ(attributes, c.look == label ? attributesDictionaryForBatchLabel() : nullptr) << c.className;
    // A function without settings keeps only its action (and the base's switch).
    if (!c.settings) {
      EXPECT_EQ(controller->properties().count(), 2u) << c.className;
    }
  }
}

// Covers values beyond the known choices as well as ordinary ones. What happens then differs by
// class: a grayscale of 3 or a permutationKind of 7 gives empty text, an autolevelKind of 7 reads
// as "black only", and a kindOfAnaglyph of -4 reads the same as 1.
TEST_F(BatchFunctionFamilies, StoredSettingsAreDescribedAsTheListShowsThem) {
  // Components are 16 bits wide, so 65535 is full red and is shown as FF in the hexadecimal text.
  const RGBColor red{65535, 0, 0};
  struct Case {
    const char* className;
    ODOrderedDictionary properties;
    const char* description;
  };
  // Number handling differs between functions: alpha 127.6 rounds to 128 and noise 2.9 to 3, but
  // the unsharp mask cuts 120.7 to 120 and 3.9 to 3. The transparent colour's bytes pair up low
  // byte first as 0x8000, 0xFFFF and 0x0001, and the high byte of each gives 80FF00. File settings
  // are stored as URLs and shown by their last path component.
  const Case cases[] = {
      {"ODColorsBatchController",
       dictionary({{"depth", 3}, {"colorTable", 0}, {"optimizeColorTable", 1}, {"dither", 1}, {"resColor", 1}}),
       "{8 Bit} {Optimize Color Table:16}  \u2713dither \u2713res. color"},
      {"ODColorsBatchController", dictionary({{"depth", 5}, {"colorTable", 0}, {"optimizeColorTable", 7}}),
       "{32 Bit} {Optimize Color Table:0} "},
      {"ODColorsBatchController", dictionary({{"depth", 0}, {"colorTable", 9}}), "{1 Bit} "},
      {"ODGrayscaleBatchController", dictionary({{"grayscale", 3}}), ""},
      {"ODGrayscaleBatchController", dictionary({{"grayscale", 3}, {"useDither", 1}}), "  \u2713dither"},
      {"ODGrayscaleBatchController", dictionary({{"grayscale", 2}}), "256 grays"},
      {"ODAutolevelBatchController", dictionary({{"autolevelKind", 1}}), "white only"},
      {"ODAutolevelBatchController", dictionary({{"autolevelKind", 7}}), "black only"},
      {"ODVideoBatchController", dictionary({{"videoKind", 5}}), "swap fields"},
      {"ODColorPermutationBatchController", dictionary({{"permutationKind", 1}}), "Color Rotation by 15 Degrees Clockwise "},
      {"ODColorPermutationBatchController", dictionary({{"permutationKind", 6}, {"angle", 45}}),
       "Color Rotation with angle:  45"},
      {"ODColorPermutationBatchController", dictionary({{"permutationKind", 7}}), ""},
      {"ODJPEGSpecialFilesizeBatchController", dictionary({{"kind", 1}, {"maxSize", 300}}), "resize to reach 300 KB"},
      {"ODJPEGSpecialFilesizeBatchController", dictionary({{"kind", 2}, {"maxSize", 40}}), "reduce quality reach 40 KB"},
      {"ODAssignSliceFileBatchController", dictionary({{"filename", "file:///data/cuts/page.slices"}}), "page.slices"},
      {"ODAssignSliceFileBatchController", dictionary({{"filename", ""}}), "<none>"},
      {"ODCommentBatchController", dictionary({{"text", ""}}), "<no text>"},
      {"ODCommentBatchController", dictionary({{"text", "Seen at dawn"}}), "Seen at dawn"},
      {"ODAddTextToFilenameBatchController", dictionary({{"text", "_web"}, {"position", 0}}), "<filename>_web"},
      {"ODAddTextToFilenameBatchController", dictionary({{"text", "_web"}, {"position", 1}}), "_web<filename>"},
      {"ODAddOpacifierBatchController", dictionary({{"conversion", 3}}), "0 if RGB = 255"},
      {"ODSetOpacifierBatchController", dictionary({{"alpha", 127.6}}), "128"},
      {"ODFlattenOpacifierBatchController", dictionary({{"color", batchColorData(red)}}), "{\uFFED : #FF0000}"},
      {"ODGIFTransparentBatchController", dictionary({{"useTransparentIndex", 1}, {"index", 7}}), "transparent index : 7"},
      {"ODTransparentRGBBatchController",
       dictionary({{"useTransparentColor", 1}, {"transparentColor", bytes({0, 0x80, 0xFF, 0xFF, 0x01, 0x00})}}),
       "transparent color : #80FF00}"},
      {"ODAnaglyphBatchController", dictionary({{"kindOfAnaglyph", 1}}), "Yellow/Blue"},
      {"ODAnaglyphBatchController", dictionary({{"kindOfAnaglyph", -4}}), "Yellow/Blue"},
      {"ODFindAndReplaceColorBatchController",
       dictionary({{"colorToFind", batchColorData(kBatchBlack)}, {"colorToReplace", batchColorData(kBatchWhite)}, {"tolerance", 0}}),
       "{\uFFED:#000000} -> {\uFFED:#FFFFFF} tolerance:0"},
      {"ODDitherBatchController", dictionary({{"matrixSize", 2}, {"ditherKind", 1}}), "4x4 (Triangle)"},
      {"ODDitherBatchController", dictionary({{"matrixSize", 6}, {"ditherKind", 2}}), "8x8 (Random Matrix)"},
      {"ODChangeColorModeBatchController", dictionary({{"colorMode", 1}}), "grayscale (16 bit)"},
      {"ODChangeColorModeBatchController", dictionary({{"colorMode", 9}}), "CMYK"},
      {"ODChangeColorProfileBatchController", dictionary({{"filename", "file:///profiles/Display P3.icc"}}), "Display P3.icc"},
      {"ODChangeColorProfileBatchController", dictionary({}), ""},
      {"ODSortColorTableBatchController", dictionary({{"sortingKind", 0}}), "order: normal"},
      {"ODOrderedDitherBatchController", dictionary({{"orderedDither", 1}}), "4x4"},
      {"ODOrderedDitherBatchController", dictionary({{"orderedDither", 5}}), "6x6"},
      {"ODSharpenEdgesBatchController", dictionary({{"sharpenValue", 40}, {"sharpenKind", 1}}), "40 (diagonal)"},
      {"ODUnsharpMaskBatchController", dictionary({{"radius", 1.5}, {"amount", 120.7}, {"threshold", 3.9}}),
       "{radius : 1.50 pixels} {amount : 120} {threshold : 3 levels}"},
      {"ODFilterBatchController",
       dictionary({{"value00", -1}, {"value01", 2}, {"value02", 3}, {"value10", 4}, {"value11", 5}, {"value12", 6},
                   {"value20", 7}, {"value21", 8}, {"value22", -255}}),
       "{-1,2,3}{4,5,6}{7,8,-255}"},
      {"ODAddNoiseBatchController", dictionary({{"amount", 2.9}}), "{amount : 3}"},
      {"ODRemoveBadPixelBatchController", dictionary({{"filename", "file:///maps/sensor.png"}}), "sensor.png"},
  };
  // The dictionaries hold just the listed keys, with no action and often with settings left out,
  // so the description code has to cope with absent entries. A colour-mode line, for example, is
  // made from colorMode alone.
  for (const Case& c : cases) EXPECT_EQ(describe(c.className, c.properties).text(), c.description) << c.className;
}

TEST_F(BatchFunctionFamilies, SwatchesAreDrawnInTheirColoursAndTheFileNamePartIsGrey) {
  // Gives the foreground colour at a byte index. Missing attributes or a missing colour become -1
  // in all components, which no real colour between 0 and 1 equals, so the comparison fails
  // without dereferencing null.
  auto colourAt = [](const ODBatchDescription& d, std::size_t index) {
    auto a = d.attributesAtIndex(index);
    return a && a->foregroundColor ? *a->foregroundColor : ODRGBAColor{-1, -1, -1, -1};
  };
  auto flatten = make<ODFlattenOpacifierBatchController>();
  // Index 1 is the swatch, just after the opening brace. The default colour is white.
  EXPECT_EQ(colourAt(*flatten->batchDescription(), 1), ODRGBAColor::white());

  const ODBatchDescription swap = describe(
      "ODFindAndReplaceColorBatchController",
      dictionary({{"colorToFind", batchColorData(kBatchBlack)}, {"colorToReplace", batchColorData({0, 65535, 0})}, {"tolerance", 4}}));
  EXPECT_EQ(colourAt(swap, 1), ODRGBAColor::black());
  // The second swatch starts four bytes after the start of "-> {". Searching for that piece avoids
  // counting the bytes of the first swatch, which is not a one-byte character.
  EXPECT_EQ(colourAt(swap, swap.text().find("-> {") + 4), (ODRGBAColor{0, 1, 0, 1}));
  // The brace itself stays unstyled, so the colouring begins exactly at the swatch.
  EXPECT_EQ(swap.attributesAtIndex(0), nullptr);

  // Eight swatches in the table's first eight colours.
  std::array<RGBColor, 256> table{};
  // The step of 8191 gives the eight entries different reds, so a swatch drawn from the wrong
  // entry is noticed. The largest, 7 * 8191 = 57337, still fits in 16 bits.
  for (int i = 0; i < 8; ++i) table[std::size_t(i)] = RGBColor{UInt16(i * 8191), 0, 65535};
  const ODBatchDescription grid =
      describe("ODReplaceColorTableBatchController", dictionary({{"colorArray", colorTableData(table)}}));
  // The symbol takes several bytes in UTF-8 and indexes count bytes, so swatch i begins at i *
  // swatch.size().
  const std::string swatch = kSwatchSymbol;
  // Nothing but the dots follows the eighth swatch, although the table has 256 entries.
  EXPECT_EQ(grid.text().substr(8 * swatch.size()), " ... ");
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(colourAt(grid, std::size_t(i) * swatch.size()), (ODRGBAColor{i * 8191 / 65535.0, 0, 1, 1})) << i;
  // With no table chosen yet, the line still shows eight swatches and the dots.
  EXPECT_EQ(make<ODReplaceColorTableBatchController>()->batchDescription()->text(),
            swatch + swatch + swatch + swatch + swatch + swatch + swatch + swatch + " ... ");

  // With no position stored, the file name part comes first: index 0 is grey, and the last
  // character belongs to the added text and has no attributes.
  const ODBatchDescription named = describe("ODAddTextToFilenameBatchController", dictionary({{"text", "_web"}}));
  auto grey = named.attributesAtIndex(0);
  ASSERT_TRUE(grey && grey->font && grey->foregroundColor);
  EXPECT_EQ(grey->font->pointSize, 12);
  EXPECT_EQ(*grey->foregroundColor, ODRGBAColor::gray());
  EXPECT_EQ(named.attributesAtIndex(named.text().size() - 1), nullptr);

  auto comment = describe("ODCommentBatchController", dictionary({{"text", "x"}})).attributesAtIndex(0);
  ASSERT_TRUE(comment && comment->paragraphStyle);
  // A comment can be long, so its line carries a style that cuts off the end to fit one row.
  EXPECT_EQ(comment->paragraphStyle->lineBreakMode, ODLineBreakMode::truncatingTail);
}

// The choose button shows for colorTable 2 and the optimize ratio for 0. A change should announce
// a state only if its value flips, so controls that stay as they are need no update.
TEST_F(BatchFunctionFamilies, TheColourTableChoiceAnnouncesOnlyTheControlsItShowsOrHides) {
  auto colors = make<ODColorsBatchController>();
  const std::vector<std::string> states = {"chooseButtonHidden", "optimizeRatioHidden"};
  struct Case {
    int from, to;
    std::vector<std::string> heard;
  };
  // From 1 to 2 reveals the button while the ratio stays hidden. From 0 to 2 flips both, button
  // first. From 3 to 4 both stay hidden, so nothing is heard. From 4 to 0 reveals the ratio alone.
  for (const Case& c : {Case{1, 2, {"chooseButtonHidden"}}, Case{0, 2, {"chooseButtonHidden", "optimizeRatioHidden"}},
                        Case{3, 4, {}}, Case{4, 0, {"optimizeRatioHidden"}}}) {
    // The starting choice is set before the observers are added, so its own announcements are not
    // counted. It also makes the cases independent, though they share one controller.
    colors->setValueForKeyPath(PropertyValue(c.from), "properties.colorTable");
    EXPECT_EQ(announced(*colors, states, [&] { colors->setValueForKeyPath(PropertyValue(c.to), "properties.colorTable"); }),
              c.heard)
        << c.from << " to " << c.to;
    EXPECT_EQ(colors->chooseButtonHidden(), c.to != 2);
    EXPECT_EQ(colors->optimizeRatioHidden(), c.to != 0);
  }
}

// Kind 0 allows a strength up to 1000 and kind 1 up to 50. Changing the kind has to adjust both
// the formatter's limit and a value already stored.
TEST_F(BatchFunctionFamilies, TheSharpenKindHoldsTheStrengthToItsRange) {
  auto sharpen = make<ODSharpenEdgesBatchController>();
  // The formatter gets its range here, from the kind stored at that moment.
  sharpen->awakeFromNib();
  EXPECT_EQ(sharpen->formatter().maxValue(), 1000);
  sharpen->setValueForKeyPath(PropertyValue(200), "properties.sharpenValue");
  sharpen->setValueForKeyPath(PropertyValue(1), "properties.sharpenKind");
  // 200 is above the new limit of 50 and is pulled down to it.
  EXPECT_EQ(sharpen->valueForKeyPath("properties.sharpenValue"), PropertyValue(50));
  EXPECT_EQ(sharpen->formatter().maxValue(), 50);
  sharpen->setValueForKeyPath(PropertyValue(0), "properties.sharpenKind");
  // Going back widens the range but does not bring back the earlier 200; the clamped value is what
  // remains.
  EXPECT_EQ(sharpen->valueForKeyPath("properties.sharpenValue"), PropertyValue(50));
  EXPECT_EQ(sharpen->formatter().maxValue(), 1000);
  sharpen->setValueForKeyPath(PropertyValue(30), "properties.sharpenValue");
  sharpen->setValueForKeyPath(PropertyValue(1), "properties.sharpenKind");
  // 30 already lies within the narrower range, so the switch leaves it alone.
  EXPECT_EQ(sharpen->valueForKeyPath("properties.sharpenValue"), PropertyValue(30));

  // A stored diagonal kind sets the range when the view opens.
  auto stored = make<ODSharpenEdgesBatchController>();
  // The settings go in before awakeFromNib, the order in which a saved batch is opened. No kind
  // change happens afterwards, so the limit has to come from the stored value.
  stored->setBatchProperties(dictionary({{"action", 25}, {"sharpenValue", 10}, {"sharpenKind", 1}}));
  stored->awakeFromNib();
  EXPECT_EQ(stored->formatter().maxValue(), 50);
}

// The stored creator is exactly four characters: longer text is cut and shorter text is filled
// with spaces on the right. The shown text drops that padding, so the user does not see or edit
// it.
TEST_F(BatchFunctionFamilies, TheCreatorIsStoredAsFourCharactersAndShownTrimmed) {
  auto creator = make<ODSetCreatorForSavingBatchController>();
  struct Case {
    const char* typed;
    std::size_t caret;
    const char* stored;
    const char* shown;
    std::size_t caretAfter;
  };
  for (const Case& c : {Case{"AB", 2, "AB  ", "AB", 2}, Case{"ABCDEF", 6, "ABCD", "ABCD", 4}, Case{"ABCDE", 1, "ABCD", "ABCD", 1},
                        Case{"8BIM", 4, "8BIM", "8BIM", 4}, Case{"", 0, "    ", "", 0}, Case{"\u00e9t\u00e9", 3, "\u00e9t\u00e9 ", "\u00e9t\u00e9", 3}}) {
    EXPECT_EQ(creator->creatorTextDidChange(c.typed, c.caret), c.caretAfter) << c.typed;
    EXPECT_EQ(creator->valueForKeyPath("properties.creator"), PropertyValue(c.stored)) << c.typed;
    EXPECT_EQ(creator->shownCreator(), c.shown) << c.typed;
  }
}

TEST_F(BatchFunctionFamilies, ACommentStoresLineSeparatorsAsLineFeeds) {
  auto comment = make<ODCommentBatchController>();
  // The conversion happens on the way into the settings, so it covers a value set through the key
  // path, and it replaces both separators rather than just the first.
  comment->setValueForKeyPath(PropertyValue("one\u2028two\u2028three"), "properties.text");
  EXPECT_EQ(comment->valueForKeyPath("properties.text"), PropertyValue("one\ntwo\nthree"));
}

TEST_F(BatchFunctionFamilies, ColourWellsStoreSixLittleEndianBytesAndReadThemBack) {
  auto flatten = make<ODFlattenOpacifierBatchController>();
  // The default is white, with all three components at 65535.
  EXPECT_EQ(flatten->valueForKeyPath("properties.color"), bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  flatten->setColorForKeyPath(1, 0, 0, "properties.color");
  EXPECT_EQ(flatten->valueForKeyPath("properties.color"), bytes({0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(flatten->colorForKeyPath("properties.color"), (RGBColor{65535, 0, 0}));
  // Each component times 65535, the fraction cut off; out of range held to it.
  auto find = make<ODFindAndReplaceColorBatchController>();
  // 0.5 * 65535 is 32767.5 and becomes 32767, not 32768; 2.0 is held to 65535 and -1 to 0.
  find->setColorForKeyPath(0.5, 2.0, -1, "properties.colorToReplace");
  EXPECT_EQ(find->colorForKeyPath("properties.colorToReplace"), (RGBColor{32767, 65535, 0}));
  // The other colour of the same controller is untouched and still has its black default.
  EXPECT_EQ(find->valueForKeyPath("properties.colorToFind"), bytes({0, 0, 0, 0, 0, 0}));
  // A short stored colour reads as black.
  auto rgb = make<ODTransparentRGBBatchController>();
  rgb->setValueForKeyPath(bytes({1, 2, 3}), "properties.transparentColor");
  // Three bytes are too few for three 16-bit components, and no partial colour is made from them.
  EXPECT_EQ(rgb->colorForKeyPath("properties.transparentColor"), kBatchBlack);
}

// A file holds three bytes per entry, red, green and blue. An 8-bit value is widened by
// multiplying by 257, so 255 becomes 65535 and 128 becomes 32896.
TEST_F(BatchFunctionFamilies, ColourTableFilesFillTheLeadingEntriesAndLeaveTheRestBlack) {
  std::string full, colours16;
  // The braces build a string from the listed characters, so a zero byte is kept as data and does
  // not end the string. The result is 768 bytes.
  for (int i = 0; i < 256; ++i) full += std::string{char(255), char(128), char(i)};
  for (int i = 0; i < 16; ++i) colours16 += std::string{char(i), char(0), char(255)};
  struct Case {
    std::string name, data;
    // How many leading entries the file supplies; from this index on, black is expected.
    int filled;
  };
  // The padded file has four bytes beyond the 768, which must be ignored. The short one is 48
  // bytes and fills entries 0 to 15.
  for (const Case& c : {Case{"full.act", full, 256}, Case{"padded.act", full + "\x01\x02\x03\x04", 256},
                        Case{"sixteen.pal", colours16, 16}}) {
    auto table = make<ODReplaceColorTableBatchController>();
    ASSERT_TRUE(table->openColorTable(fixture(c.name, c.data))) << c.name;
    const std::array<RGBColor, 256> stored = colorTableEntry(table->properties(), "colorArray");
    for (int i = 0; i < 256; ++i) {
      // Entries past the filled part are black. Otherwise the pattern depends on which file was
      // read: the full tables vary in blue, the sixteen-colour one in red.
      const RGBColor expected = i >= c.filled ? kBatchBlack
                                : c.filled == 256 ? RGBColor{65535, 32896, UInt16(i * 257)}
                                                  : RGBColor{UInt16(i * 257), 0, 65535};
      ASSERT_EQ(stored[std::size_t(i)], expected) << c.name << " entry " << i;
      // The grid reads its colours separately from the settings, so both are compared; loading a
      // file must update the two together.
      ASSERT_EQ(table->objectAtIndex(i), expected) << c.name << " entry " << i;
    }
    // 16 rows for 256 cells means 16 cells to a row.
    EXPECT_EQ(table->numberOfRowsInView(), 16);
    EXPECT_EQ(table->numberOfElementsInView(), 256);
  }
  // The colour-depth function loads the same files into its own table.
  auto colors = make<ODColorsBatchController>();
  // Reads the file that the loop above wrote, so this has to come after it. Entry 15 is the last
  // one filled.
  ASSERT_TRUE(colors->loadColorTable("sixteen.pal"));
  EXPECT_EQ(colorTableEntry(colors->properties(), "colorArray")[15], (RGBColor{15 * 257, 0, 65535}));
}

TEST_F(BatchFunctionFamilies, AColourTableThatCannotBeReadChangesNothing) {
  auto table = make<ODReplaceColorTableBatchController>();
  // A known table is loaded first. Its entries are 200 * 257 = 51400, so a failed load that
  // cleared the table to black would show as a difference.
  table->openColorTable(fixture("first.act", std::string(768, char(200))));
  const PropertyValue before = table->valueForKeyPath("properties.colorArray");
  ::unlink("pipe.act");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so the
  // loader has to refuse it without blocking. The unlink beforehand matters because mkfifo fails
  // when the name already exists, for example from an earlier run.
  ASSERT_EQ(::mkfifo("pipe.act", 0600), 0) << std::strerror(errno);
  // This file has a valid size but different bytes, so if it were loaded after all, the colours
  // would change. Its permissions are then removed.
  const std::string unreadable = fixture("locked.act", std::string(768, char(1)));
  ::chmod(unreadable.c_str(), 0);
  for (const char* path : {"missing.act", "pipe.act", "locked.act", ""}) {
    if (std::string(path) == "locked.act" && ::geteuid() == 0) {
      continue;  // root reads it anyway
    }
    // A failed load must report false and also leave both the stored table and the grid as they
    // were.
    EXPECT_FALSE(table->openColorTable(path)) << path;
    EXPECT_EQ(table->valueForKeyPath("properties.colorArray"), before) << path;
    EXPECT_EQ(table->objectAtIndex(0), (RGBColor{200 * 257, 200 * 257, 200 * 257})) << path;
  }
  // Clicking a cell changes nothing.
  table->setSelectedIndexInView(3);
  EXPECT_EQ(table->valueForKeyPath("properties.colorArray"), before);
  // Stored settings bring their table to the grid.
  auto other = make<ODReplaceColorTableBatchController>();
  // Setting properties has to refresh the grid as well as the dictionary. The last entry is
  // checked, so a partial copy would be seen.
  other->setBatchProperties(*table->batchProperties());
  EXPECT_EQ(other->objectAtIndex(255), (RGBColor{200 * 257, 200 * 257, 200 * 257}));
}

// The field works in levels from 0 to 255, while the settings keep level / 255. thresholdLevel is
// computed from properties.threshold in both directions rather than stored.
TEST_F(BatchFunctionFamilies, TheDespeckleThresholdFieldShowsLevelsAndStoresAFraction) {
  auto despeckle = make<ODDespeckleBatchController>();
  // The default fraction of 0.50 gives 127.5, which is shown rounded up to 128.
  EXPECT_EQ(despeckle->valueForKeyPath("thresholdLevel"), PropertyValue(128));
  struct Case {
    PropertyValue typed;
    double stored;
    std::int64_t shown;
  };
  // 51 / 255 is 0.2, which reads back as 51. Input outside the range is held to its ends: 400 is
  // stored as 1.0 and -3.5 as 0.0.
  for (const Case& c : {Case{PropertyValue(255), 1.0, 255}, Case{PropertyValue(0), 0.0, 0}, Case{PropertyValue(51), 0.2, 51},
                        Case{PropertyValue(400), 1.0, 255}, Case{PropertyValue(-3.5), 0.0, 0}}) {
    despeckle->setValueForKeyPath(c.typed, "thresholdLevel");
    // The fallback of -1 lies outside the valid fractions, so a missing threshold fails the check.
    EXPECT_DOUBLE_EQ(numberEntry(despeckle->properties(), "threshold", -1), c.stored);
    EXPECT_EQ(despeckle->valueForKeyPath("thresholdLevel"), PropertyValue(c.shown));
  }
  // Setting the stored fraction directly must also announce the derived level, once, or a field
  // bound to thresholdLevel would keep showing the old number.
  EXPECT_EQ(announced(*despeckle, {"thresholdLevel"},
                      [&] { despeckle->setValueForKeyPath(PropertyValue(0.25), "properties.threshold"); }),
            std::vector<std::string>{"thresholdLevel"});
}

TEST_F(BatchFunctionFamilies, FormattersHoldTheirFieldsToTheirRanges) {
  // Parses text as a field would and returns the result as a double. Passing it through a
  // dictionary lets numberEntry handle the number type. If no number was produced, the result is
  // -999, which none of the checks expect.
  auto typed = [](const ODNumberFormatter& f, const char* text) {
    PropertyValue value;
    std::string error;
    f.getObjectValue(&value, text, &error);
    return numberEntry(dictionary({{"v", value}}), "v", -999);
  };
  auto alpha = make<ODSetOpacifierBatchController>();
  // The ranges are set up in awakeFromNib, so it comes before the formatter is used, here and for
  // the other controllers below.
  alpha->awakeFromNib();
  EXPECT_EQ(typed(alpha->formatter(), "300"), 255);
  EXPECT_EQ(typed(alpha->formatter(), "-5"), 0);
  auto unsharp = make<ODUnsharpMaskBatchController>();
  unsharp->awakeFromNib();
  // The amount starts at 1, so a typed 0 is raised rather than kept.
  EXPECT_EQ(typed(unsharp->amountFormatter(), "0"), 1);
  // A typed fraction of the amount is stored and shown again as typed.
  EXPECT_DOUBLE_EQ(typed(unsharp->amountFormatter(), "50.5"), 50.5);
  PropertyValue amount;
  std::string error;
  ASSERT_TRUE(unsharp->amountFormatter().getObjectValue(&amount, "72.25", &error));
  unsharp->setValueForKeyPath(amount, "properties.amount");
  // The settings keep the fraction even though the list line shows the amount as a whole number,
  // so reopening the field gives back what was typed.
  EXPECT_DOUBLE_EQ(numberEntry(unsharp->properties(), "amount", 0), 72.25);
  EXPECT_EQ(unsharp->amountFormatter().stringForObjectValue(unsharp->valueForKeyPath("properties.amount")), "72.25");
  EXPECT_EQ(typed(unsharp->radiusFormatter(), "250"), 100);
  auto matrix = make<ODFilterBatchController>();
  matrix->awakeFromNib();
  // Matrix values may be negative, so the lower end is -255 rather than 0.
  EXPECT_EQ(typed(matrix->formatter(), "-300"), -255);
}

// The menu consists of the format items sorted by title, followed by two extra entries: one with
// tag 0 and the show-all item. The tags of the format items are the values stored under
// properties.format.
TEST_F(BatchFunctionFamilies, TheFormatMenuListsActiveFormatsAndTheCurrentOneSortedThenShowAll) {
  auto change = make<ODChangeFormatBatchController>();
  EXPECT_EQ(change->batchDescription()->text(), "TIFF");
  const std::vector<ODChangeFormatMenuItem> items = change->formatMenuItems(false);
  // At least one format plus the two closing entries; the indexing from the end below depends on
  // this.
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items.back().tag, ODChangeFormatBatchController::kShowAllFormatsTag);
  EXPECT_EQ(items.back().title, "Show All");
  EXPECT_EQ(items[items.size() - 2].tag, 0);
  bool hasCurrent = false;
  // Writing i + 2 < size leaves out the two closing entries and avoids subtracting from an
  // unsigned size. Tag 3 is the format a new controller holds.
  for (std::size_t i = 0; i + 2 < items.size(); ++i) {
    hasCurrent = hasCurrent || items[i].tag == 3;
    if (i > 0) {
      // Titles are compared as plain strings, and equal ones are allowed.
      EXPECT_LE(items[i - 1].title, items[i].title);
    }
  }
  EXPECT_TRUE(hasCurrent);
  const std::vector<ODChangeFormatMenuItem> all = change->formatMenuItems(true);
  // The full list has no closing entries, so it is compared with the short list minus its two.
  EXPECT_GE(all.size(), items.size() - 2);
  for (const ODChangeFormatMenuItem& item : all) EXPECT_NE(item.tag, ODChangeFormatBatchController::kShowAllFormatsTag);
  // Choosing an item stores its tag; the show-all item and unknown tags store nothing.
  change->formatDidChange(items.front().tag);
  EXPECT_EQ(change->valueForKeyPath("properties.format"), PropertyValue(items.front().tag));
  change->formatDidChange(ODChangeFormatBatchController::kShowAllFormatsTag);
  // 999 belongs to no format; the check below shows that the earlier choice survives both calls.
  change->formatDidChange(999);
  EXPECT_EQ(change->valueForKeyPath("properties.format"), PropertyValue(items.front().tag));
  // An unknown number that is already in the settings still has to be described, and gives empty
  // text.
  EXPECT_EQ(describe("ODChangeFormatBatchController", dictionary({{"format", 999}})).text(), "");
}

}  // namespace
}  // namespace od
