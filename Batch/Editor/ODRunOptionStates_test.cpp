// The run actions' option rules without a toolkit: the rename dialog's OK rule and
// Uncheck All, the preview's clashes, and the check of loaded regions.

#include "Batch/Editor/ODRunOptionStates.h"

#include <gtest/gtest.h>

#include <functional>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "Backend/Shared/Batch/RenameEngine.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

// The tests on this fixture write to the two stores of its context, the parameter record and the
// user defaults; the rename tests read both back through readRenameSettings, so they cover the
// stores and the reader together.
class RenameOptionRules : public test::BatchTest {};

TEST_F(RenameOptionRules, OKNeedsAnOptionThatChangesTheName) {
  T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  // The reset comes first, so that OK being off rests on known values and not on what the fixture
  // happened to start with.
  uncheckAllRenameOptions(context.get());
  EXPECT_FALSE(renameOKEnabled(readRenameSettings(context.get())));
  // The label options alone rename nothing.
  setParamRenameLabel(p, 1);
  // A text under this key is not enough either: it is stored, and OK still has to stay off.
  d->setObject(PropertyValue("jpg"), "ODRenameExtension1");
  EXPECT_FALSE(renameOKEnabled(readRenameSettings(context.get())));
  // Three options live in the parameter record and three in the user defaults, so the rule has to
  // look at both stores. The name beside each switch is printed when its check fails.
  const std::vector<std::pair<const char*, std::function<void()>>> switches = {
      {"counter", [&] { setParamRenameAddIndex(p, 1); }},
      {"sentence case", [&] { setParamRenameSentenceCase(p, 1); }},
      {"remove at the end", [&] { setParamRenameRemoveEnd(p, 1); }},
      {"regular expression", [&] { d->setInteger(1, "ODRenameRegularExpression"); }},
      {"insert at", [&] { d->setBool(true, "ODRenameInsertAt"); }},
      {"replace range", [&] { d->setInteger(1, "ODRenameReplaceRange"); }},
  };
  for (const auto& [what, on] : switches) {
    // Without the reset in each round, the option of the round before would still be on and would
    // hide a switch that the rule misses.
    uncheckAllRenameOptions(context.get());
    on();
    EXPECT_TRUE(renameOKEnabled(readRenameSettings(context.get()))) << what;
  }
}

// The values written first differ from the reset values, so that a setting the reset skips shows
// up: step 7 must come back as 1, the position 30 as 1, the label kind 5 as 0. Two settings work
// the other way round and must survive: the index mode 1 and the sub-folder switch.
TEST_F(RenameOptionRules, UncheckAllStoresTheResetValuesAndKeepsTheOrderMode) {
  T_ParameterRec* p = context->paramPtr();
  ODUserDefaultsStore* d = context->stdUserDefaults();
  setParamRenameAddIndex(p, 1);
  setParamRenameAddIndexMode(p, 1);
  setParamRenameIndexStep(p, 7);
  setParamRenameRemoveBegin2(p, 9);
  setParamRenameFilesFolders(p, 0);
  // Writes kind 5 at index 3, the place read back below as labelKinds[3].
  setParamRenameLabelKind(p, 3, 5);
  d->setObject(PropertyValue("x"), "ODRenameDefaultEXIF");
  d->setInteger(30, "ODRenameInsertPosition");
  d->setBool(false, "ODRenameSubFolders");
  uncheckAllRenameOptions(context.get());
  const RenameSettings s = readRenameSettings(context.get());
  EXPECT_EQ(s.addIndex, 0);
  EXPECT_EQ(s.addIndexMode, 1);
  EXPECT_EQ(s.indexStep, 1);
  EXPECT_EQ(s.removeBegin2, 1);
  EXPECT_EQ(s.filesFolders, 1);
  EXPECT_EQ(s.labelKinds[3], 0);
  EXPECT_EQ(s.exifTemplate, "&name.&extension");
  // The date format and the two range ends below are not written by this test beforehand; they pin
  // down the reset values themselves.
  EXPECT_EQ(s.dateFormat, "YYYY-MM-DD hh.mm.ss");
  EXPECT_EQ(s.insertPosition, 1);
  EXPECT_EQ(s.limitRangeTo, 4);
  EXPECT_EQ(s.replaceTo, 2);
  // Stored as false above, so a reset that switched sub-folders on would fail here.
  EXPECT_FALSE(d->boolForKey("ODRenameSubFolders"));
}

TEST(RenameOptionRulesPlain, ClashesPlaceholdersAndEmptiedFields) {
  // Both rows of a repeated name are marked, not just the later one: "a.jpg" at rows 0 and 2 gives
  // true twice. The single " " of a vanished file clashes with nothing.
  EXPECT_EQ(clashingPreviewRows({"a.jpg", "b.jpg", "a.jpg", " "}), (std::vector<bool>{true, false, true, false}));
  // The expected placeholder comes without its parentheses, and a title that ends right after "("
  // yields an empty text.
  EXPECT_EQ(metadataPlaceholderOfTitle("Camera model (&model)"), "&model");
  EXPECT_EQ(metadataPlaceholderOfTitle("No placeholder"), "");
  EXPECT_EQ(metadataPlaceholderOfTitle("("), "");
  EXPECT_EQ(renameEmptiedFieldValue("ODRenameInsertPosition"), 1);
  EXPECT_EQ(renameEmptiedFieldValue("ODRenameLimitRangeTo"), 1);
  // An emptied field is not a reset one: this key gives 0 and the one above 1, while Uncheck All
  // leaves 2 and 4. The result is an optional, so comparing it with 0 also fails when no rule
  // covers the key.
  EXPECT_EQ(renameEmptiedFieldValue("ODRenameReplaceTo"), 0);
  EXPECT_FALSE(renameEmptiedFieldValue("ODRenameBefore"));
}

// Rebuilding the named settings' pop-up keeps its fixed entries and puts the names of
// the new listing on top, the last listed topmost with the highest tag; names gone from
// the listing leave the menu.
TEST(RenameOptionRulesPlain, SettingsMenuRebuildKeepsTheFixedEntries) {
  // The tags 0, -1, -2 and -3 mark these entries as fixed; the rebuild recognises named settings
  // by a tag above 0.
  const std::vector<ODSettingsMenuEntry> fixed = {{"None", 0}, {"Save As", -1}, {"Save", -2}, {"Delete", -3}};
  const std::vector<ODSettingsMenuEntry> two = rebuiltSettingsMenu(fixed, {"holiday", "work"});
  // "holiday" is inserted first with tag 1, then "work" goes above it with tag 2, so the menu
  // order is the reverse of the listing.
  std::vector<ODSettingsMenuEntry> expected = {{"work", 2}, {"holiday", 1}};
  expected.insert(expected.end(), fixed.begin(), fixed.end());
  EXPECT_EQ(two, expected);
  // Starting from the menu that already holds two names shows that numbering begins at 1 again:
  // "work" drops from tag 2 to 1.
  EXPECT_EQ(rebuiltSettingsMenu(two, {"work"}).front(), (ODSettingsMenuEntry{"work", 1}));
  EXPECT_EQ(rebuiltSettingsMenu(two, {}), fixed);
}

// Creator codes and their text: four characters in reading order, Mac OS Roman bytes,
// a short text zero-filled at the end, a longer one cut, a character Mac OS Roman lacks
// as "?".
TEST(CatalogCreatorText, CodesAndTextsBothWays) {
  // The first character sits in the highest byte: 0x52 0x2A 0x63 0x68 is "R", "*", "c", "h". In
  // the third row the two zero bytes vanish from the text and are filled in again on the way back.
  // The last row has a character of two UTF-8 bytes that takes the single byte 0x8E, and its
  // trailing spaces count as real characters.
  const struct {
    std::uint32_t code;
    const char* text;
  } both[] = {{0x522A6368, "R*ch"}, {0x41424344, "ABCD"}, {0x41420000, "AB"}, {0x8E202020, "\u00e9   "}};
  for (const auto& c : both) {
    EXPECT_EQ(creatorCodeText(c.code), c.text) << c.text;
    EXPECT_EQ(creatorCodeOfText(c.text), c.code) << c.text;
  }
  EXPECT_EQ(creatorCodeOfText("ODLTX"), 0x4F444C54u);
  // The first character takes three bytes in UTF-8 but counts as one "?" (0x3F); 0x41 and 0x42
  // follow, and the fourth byte stays zero.
  EXPECT_EQ(creatorCodeOfText("\u4e2dAB"), 0x3F414200u);
  EXPECT_EQ(creatorCodeOfText(""), 0u);
}

TEST(RegionEntries, HostileRegionsAreRefusedWithAReason) {
  // The edges are taken as PropertyValue and not as integers, so that a case can put a text where
  // a number belongs. A null name leaves the name entry out altogether.
  const auto region = [](PropertyValue l, PropertyValue t, PropertyValue r, PropertyValue b, PropertyValue name) {
    auto e = ODOrderedDictionary::dictionary();
    e->setObject(l, "left");
    e->setObject(t, "top");
    e->setObject(r, "right");
    e->setObject(b, "bottom");
    if (!name.isNull()) e->setObject(name, "addToName");
    return e;
  };
  EXPECT_EQ(regionEntryProblem(*region(0, 0, 512, 512, "_part"), "addToName"), "");
  // 32000 is kODRegionLimit itself, so the limit is inclusive; a region without a name entry is
  // accepted too.
  EXPECT_EQ(regionEntryProblem(*region(0, 0, 32000, 32000, PropertyValue()), "addToName"), "");
  // Each case breaks one rule and keeps the rest usable, so that no other check can refuse it
  // instead. "No height" has top and bottom both at 10: equal edges are refused as well as
  // reversed ones.
  const std::pair<const char*, std::shared_ptr<ODOrderedDictionary>> refused[] = {
      {"right before left", region(50, 0, 10, 10, "_a")},
      {"no height", region(0, 10, 10, 10, "_a")},
      {"40,000 pixels", region(0, 0, 40000, 10, "_a")},
      {"negative edge", region(-1, 0, 10, 10, "_a")},
      {"name leaving the folder", region(0, 0, 10, 10, "../x")},
      {"text for a number", region("a", 0, 10, 10, "_a")},
      {"number for a name", region(0, 0, 10, 10, 3)},
  };
  for (const auto& [what, entry] : refused) EXPECT_NE(regionEntryProblem(*entry, "addToName"), "") << what;
}

TEST(CatalogRules, ClampsGridsAndNames) {
  struct Clamp {
    ODPictureCatalogSizes in;
    ODPictureCatalogSizes out;
  };
  // The page has to be clamped before the thumbnail, whose upper limit depends on it: a width of
  // 20 becomes 32, and the thumbnail's 64 then becomes 32 - 2 = 30. In the second case 480 - 8
  // gives the height 472. In the third, values below the range rise to the minimum, 32 for the
  // page and 16 for the thumbnail.
  for (const Clamp& c : {Clamp{{20, 480, 64, 52, 0}, {32, 480, 30, 52, 0}},
                         Clamp{{640, 480, 700, 600, 30}, {640, 480, 638, 472, 20}},
                         Clamp{{1000000000, -5, 1, 1, -1}, {16000, 32, 16, 16, 0}}}) {
    const ODPictureCatalogSizes got = clampedPictureCatalogSizes(c.in);
    EXPECT_EQ(got.pictureWidth, c.out.pictureWidth);
    EXPECT_EQ(got.pictureHeight, c.out.pictureHeight);
    EXPECT_EQ(got.thumbWidth, c.out.thumbWidth);
    EXPECT_EQ(got.thumbHeight, c.out.thumbHeight);
    EXPECT_EQ(got.margin, c.out.margin);
  }
  // 640 x 480 pages of 64 x 52 thumbnails with one 12-point caption line: rows of 68.
  EXPECT_EQ(catalogColumnsAndRows({640, 480, 64, 52, 0}, 1, 12), (ODCatalogGrid{9, 7}));
  // A second caption line makes a row 52 + 2 + 24 + 2 = 80 pixels, and 480 / 80 is exactly 6, so a
  // row that just fits still counts. The columns stay at 640 / 66, rounded down to 9.
  EXPECT_EQ(catalogColumnsAndRows({640, 480, 64, 52, 0}, 2, 12), (ODCatalogGrid{9, 6}));
  // A thumbnail larger than the page would divide to 0; the result is raised to 1 both ways.
  EXPECT_EQ(catalogColumnsAndRows({100, 100, 500, 500, 0}, 0, 12), (ODCatalogGrid{1, 1}));
  // The cut is at the first dot, so "catalog" goes too; an empty extension leaves no trailing dot.
  EXPECT_EQ(catalogNameForExtension("my.catalog.jpg", "PNG"), "my.png");
  EXPECT_EQ(catalogNameForExtension("my.catalog.jpg", ""), "my");
}

TEST_F(RenameOptionRules, LoadedCatalogSettingsAreHeldInTheirRanges) {
  T_ParameterRec* p = context->paramPtr();
  setParamKatalogWidth(p, 1000000000);
  setParamKatalogThumbWidth(p, 1000000000);
  setParamKatalogFontSize(p, 1000);
  clampCatalogSettings(context.get(), true);
  EXPECT_EQ(getParamKatalogWidth(p), 16000);
  // The thumbnail's limit follows from the page width already clamped: 16000 - 2.
  EXPECT_EQ(getParamKatalogThumbWidth(p), 15998);
  EXPECT_EQ(getParamKatalogFontSize(p), 288);
  setParamKatalogXAnz(p, 0);
  setParamKatalogYAnz(p, 500);
  setParamLinkedImageHeight(p, 100);
  setParamHtmlKatalogWidthPercent(p, 20);
  setParamHtmlBorderWidth(p, 1000000000);
  // The second call works on the record the first one left. The thumbnail width of 15998 and the
  // text size of 288 were within the picture catalogue's ranges, yet they shrink to 2048 and 36
  // here, because the HTML catalogue has limits of its own.
  clampCatalogSettings(context.get(), false);
  EXPECT_EQ(getParamKatalogXAnz(p), 1);
  EXPECT_EQ(getParamKatalogYAnz(p), 300);
  EXPECT_EQ(getParamKatalogThumbWidth(p), 2048);
  EXPECT_EQ(getParamLinkedImageHeight(p), 128);
  EXPECT_EQ(getParamHtmlKatalogWidthPercent(p), 50);
  EXPECT_EQ(getParamKatalogFontSize(p), 36);
  EXPECT_EQ(getParamHtmlBorderWidth(p), 32000);
}

}  // namespace
}  // namespace od
