/*
 * Checks the rules behind the picture-frame, crop and export dialogs by calling them directly and
 * comparing plain values, lists and texts. The fixture starts the core before a test and hands out
 * its parameter record, through which a test sets a starting state and reads back what a call
 * stored. File lists and folder creation run against real files in a scratch folder. Most tests
 * put a table of inputs, bounds and refusals next to the expected results, so a changed limit or
 * wording shows up as one failing row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Browser/FileCommands/ODExportDialogRules.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so the scratch folder and the record
// pointer are set up afresh and no files carry over from one test to the next.
class ExportDialogRules : public ::testing::Test {
 protected:
  void SetUp() override { record = test::startCoreAsInstalled(); }
  // The parent folders come first because an ofstream does not create them. The content is a
  // single byte and no picture, so tests that use it can depend only on names and places.
  void touch(const std::string& name) {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    std::ofstream(dir.file(name)) << "x";
  }
  // Points into the core's preferences and is not owned here; it is null until SetUp has run.
  T_ParameterRec* record = nullptr;
  test::ScratchFolder dir;
};

TEST_F(ExportDialogRules, PictureFrameStartsAt800By600AndStoresClampedSides) {
  // Zero sides stand for a frame size that was never set, which is what makes the 800 by 600 start
  // apply.
  record->pictureFrameWidth = 0;
  record->pictureFrameHeight = 0;
  record->pictureFrameCropping = 0;
  const ODPictureFrameSettings first = preparedPictureFrameSettings();
  EXPECT_EQ(first.width, 800);
  EXPECT_EQ(first.height, 600);
  EXPECT_EQ(first.scaling, 0);
  // Stored at once, before any OK.
  EXPECT_EQ(record->pictureFrameWidth, 800);
  EXPECT_EQ(record->pictureFrameHeight, 600);

  struct Case {
    long typed, stored;
  };
  // Each side is held between 200 and 2000: 150 and -5 rise to 200, 2500 falls to 2000, and both
  // bounds and 1024 pass unchanged.
  for (const Case& c : {Case{150, 200}, Case{2500, 2000}, Case{200, 200}, Case{2000, 2000}, Case{1024, 1024},
                        Case{-5, 200}}) {
    storePictureFrameSettings({c.typed, c.typed, 1});
    EXPECT_EQ(record->pictureFrameWidth, c.stored) << c.typed;
    EXPECT_EQ(record->pictureFrameHeight, c.stored) << c.typed;
  }
  EXPECT_EQ(record->pictureFrameCropping, 1);
  // Mode 0 is the one that crops and mode 1 does not, so the number must not be read as a yes or
  // no.
  EXPECT_TRUE(pictureFrameCrops(0));
  EXPECT_FALSE(pictureFrameCrops(1));
}

TEST_F(ExportDialogRules, RatioPresetsAndTheirTags) {
  struct Case {
    long shorter, longer;
    int tag;
  };
  // Only the exact pair counts, shorter side first. 4 x 6 and 2 x 3 are one ratio but have tags 2
  // and 4, 7 x 5 is no preset although 5 x 7 is, and 3 x 3 gives 0 although 2 x 2 is tag 5.
  for (const Case& c : {Case{5, 7, 1}, Case{4, 6, 2}, Case{3, 5, 3}, Case{2, 3, 4}, Case{2, 2, 5}, Case{9, 16, 0},
                        Case{7, 5, 0}, Case{3, 3, 0}}) {
    EXPECT_EQ(aspectRatioTagFromCrop(c.shorter, c.longer), c.tag) << c.shorter << " x " << c.longer;
    if (c.tag) {
      EXPECT_EQ(cropAFromAspectRatioTag(c.tag), c.shorter);
      EXPECT_EQ(cropBFromAspectRatioTag(c.tag), c.longer);
    }
  }
  // Tags outside 1 to 5 give 0 for both sides, so a caller can tell a custom ratio from a preset.
  for (int notAPreset : {0, 6, -1}) {
    EXPECT_EQ(cropAFromAspectRatioTag(notAPreset), 0);
    EXPECT_EQ(cropBFromAspectRatioTag(notAPreset), 0);
  }
  EXPECT_EQ(customRatioTitle(16, 9), "16 x 9");
  EXPECT_EQ(longerSideFirst(4, 6), std::make_pair(6L, 4L));
  // The drawn rectangle keeps the picture's orientation.
  EXPECT_EQ(cropProportionSize(6, 4, 300, 200), (CGSize{6, 4}));
  // In a 300 x 200 area 6 x 4 stays as it is; in the upright 200 x 300 area the sides change
  // places.
  EXPECT_EQ(cropProportionSize(6, 4, 200, 300), (CGSize{4, 6}));
  // Stored sides are held between 1 and 4096, which also keeps a zero out of any later division.
  storeCropRatio(0, 5000);
  EXPECT_EQ(storedCropRatio(), std::make_pair(1L, 4096L));
}

TEST_F(ExportDialogRules, ListsTakeFilesAndWithSubfoldersTheVisibleTreeOfFolders) {
  touch("a.jpg");
  touch("trip/x.jpg");
  touch("trip/day 2/y.jpg");
  touch("trip/.hidden.jpg");
  touch("trip/.cache/z.jpg");
  const std::vector<ODCropSelectionItem> selection = {{dir.file("a.jpg"), true, false},
                                                      {dir.file("trip"), false, true}};
  const std::string out = dir.file("out");

  // Without subfolders the selected folder adds nothing at all, not even the files directly inside
  // it.
  const ODCropLists filesOnly = cropPhotoServiceLists(selection, out, false);
  EXPECT_EQ(filesOnly.sources, std::vector<std::string>{dir.file("a.jpg")});
  EXPECT_EQ(filesOnly.destinations, std::vector<std::string>{out + "/a.jpg"});

  ODCropLists all = cropPhotoServiceLists(selection, out, true);
  ASSERT_EQ(all.sources.size(), 3u);
  ASSERT_EQ(all.destinations.size(), 3u);
  // Pairing before sorting keeps each source beside its own destination, and the sort frees the
  // test from the order in which folders are walked. Of the five files touched, the dot file and
  // the one in the dot folder must be missing.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i < all.sources.size(); ++i) pairs.emplace_back(all.sources[i], all.destinations[i]);
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(pairs[0], std::make_pair(dir.file("a.jpg"), out + "/a.jpg"));
  EXPECT_EQ(pairs[1], std::make_pair(dir.file("trip/day 2/y.jpg"), out + "/trip/day 2/y.jpg"));
  EXPECT_EQ(pairs[2], std::make_pair(dir.file("trip/x.jpg"), out + "/trip/x.jpg"));

  // The chosen folder counts only in mode 1 and only when it is not empty; otherwise the result is
  // a subfolder of the shown one.
  EXPECT_EQ(cropDestinationFolder(1, "/chosen", "/shown"), "/chosen");
  EXPECT_EQ(cropDestinationFolder(1, "", "/shown"), "/shown/Cropped Images");
  EXPECT_EQ(cropDestinationFolder(0, "/chosen", "/shown"), "/shown/Cropped Images");
}

TEST_F(ExportDialogRules, AFolderPastTheLimitIsTakenWholeAndNothingAfterIt) {
  fs::create_directories(dir.file("big"));
  for (int i = 0; i < 10005; ++i) std::ofstream(dir.file("big/" + std::to_string(i) + ".jpg"));
  touch("after.jpg");
  // The limit is passed inside the first folder, so that folder must still give all 10005 files
  // while the next selected entry is dropped.
  const ODCropLists lists = cropPhotoServiceLists(
      {{dir.file("big"), false, true}, {dir.file("after.jpg"), true, false}}, dir.file("out"), true);
  EXPECT_EQ(lists.sources.size(), 10005u);
  EXPECT_EQ(std::count(lists.sources.begin(), lists.sources.end(), dir.file("after.jpg")), 0);
}

TEST_F(ExportDialogRules, MissingDestinationFoldersAreMadeAndTheNearestExistingOneNamed) {
  // The folders out, a and b are all missing, so the nearest one that already existed is the
  // scratch folder itself.
  const std::optional<std::string> changed = makeFolderIfNeedForFile(dir.file("out/a/b/p.jpg"));
  ASSERT_TRUE(changed);
  EXPECT_EQ(fs::path(*changed), fs::path(dir.path()));
  EXPECT_TRUE(fs::is_directory(dir.file("out/a/b")));
  // The folder exists by now, so nothing is made and no changed folder is reported.
  EXPECT_FALSE(makeFolderIfNeedForFile(dir.file("out/a/b/q.jpg")));
  // A file in the way: nothing can be made.
  touch("blocker");
  EXPECT_FALSE(makeFolderIfNeedForFile(dir.file("blocker/sub/p.jpg")));
}

TEST_F(ExportDialogRules, LandscapeSwitchTurnsOnceThenExchangesAndASequenceStepsWithinItsSources) {
  ODCropLandscapeSwitch landscape;
  const CGRect wide = CGRectMake(0, 50, 300, 200), tall = CGRectMake(83, 0, 133, 200);
  int turns = 0;
  const auto turn = [&](CGRect) {
    ++turns;
    return tall;
  };
  // The first switch asks the callback; the next two only exchange the two remembered rectangles,
  // so the count stays at 1.
  EXPECT_EQ(landscape.switchRect(wide, turn), tall);
  EXPECT_EQ(landscape.switchRect(tall, turn), wide);
  EXPECT_EQ(landscape.switchRect(wide, turn), tall);
  EXPECT_EQ(turns, 1);
  // After a reset the remembered pair is gone and the same rectangle goes through the callback
  // again.
  landscape.reset();
  landscape.switchRect(wide, turn);
  EXPECT_EQ(turns, 2);

  ODCropSequence single(1);
  EXPECT_FALSE(single.enabledPreviousButton());
  EXPECT_FALSE(single.enabledNextButton());
  EXPECT_EQ(single.infoString(), "Image 1 of 1");
  EXPECT_FALSE(single.advance());

  ODCropSequence three(3);
  // The index counts from 0 and the text from 1: one step on gives index 1 and "Image 2 of 3".
  // Steps past either end are refused and leave the index alone.
  EXPECT_FALSE(three.previous());
  EXPECT_TRUE(three.next());
  EXPECT_EQ(three.infoString(), "Image 2 of 3");
  EXPECT_TRUE(three.enabledPreviousButton());
  EXPECT_TRUE(three.next());
  EXPECT_FALSE(three.enabledNextButton());
  EXPECT_FALSE(three.next());
  EXPECT_EQ(three.index(), 2u);
  EXPECT_EQ(copiedUncroppedText("odd.xyz"), "odd.xyz could not be opened; it was copied uncropped.");
}

TEST_F(ExportDialogRules, AFinishedExportTellsItsDestinationUnlessStoppedAndNamesTheChangedFolders) {
  using Folders = std::vector<std::string>;
  // The changed folders are the destination and at most two above it, so /media is not listed for
  // the card.
  const struct {
    ODBackgroundExport kind;
    std::string destination;
    bool stopped;
    std::string title;
    Folders changed;
  } cases[] = {
      {ODBackgroundExport::dcf, "/media/card/DCIM/102PHOTO", false, "Export DCF",
       {"/media/card/DCIM/102PHOTO", "/media/card/DCIM", "/media/card"}},
      // Stopped: no notice, the folders are noted all the same.
      {ODBackgroundExport::dcf, "/media/card/DCIM/102PHOTO", true, "",
       {"/media/card/DCIM/102PHOTO", "/media/card/DCIM", "/media/card"}},
      {ODBackgroundExport::appleTV, "/srv/tv/", false, "Export for Apple TV", {"/srv/tv", "/srv", "/"}},
      // Near the root the folders above run out; none is named twice.
      {ODBackgroundExport::appleTV, "/tv", false, "Export for Apple TV", {"/tv", "/"}},
      // The picture-frame job notes its folder itself.
      {ODBackgroundExport::pictureFrame, "/frame", false, "Prepare for Picture Frame Device", {}},
      {ODBackgroundExport::pictureFrame, "/frame", true, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination + (c.stopped ? " stopped" : ""));
    const ODExportJobEnd end = exportJobEnd(c.kind, c.destination, c.stopped);
    EXPECT_EQ(end.title, c.title);
    // The notice quotes the destination as given, so "/srv/tv/" keeps its last slash here although
    // the folder list drops it.
    EXPECT_EQ(end.text, c.stopped ? "" : "Exported to \"" + c.destination + "\"");
    EXPECT_EQ(end.changedFolders, c.changed);
  }
}

}  // namespace
}  // namespace od
