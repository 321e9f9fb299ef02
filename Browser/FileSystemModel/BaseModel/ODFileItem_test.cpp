/*
 * Checks file items and their file snapshot against real files in scratch folders: pictures made
 * by ImageMagick and tagged by ExifTool, symbolic links, renamed files and files in the GIO trash.
 * The usual course is to make an item, read a value, change the file without telling the item, and
 * then see whether the old value is kept or a reload or a new item brings the new one. Preferences
 * such as the disk cache are shared by the whole process, so the tests set the value they rely on
 * before making items. Tests that run outside tools ask for them first through
 * OD_REQUIRE_INSTALLED.
 */
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRealFileItemInfo.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;

// The thumbnail database the disk cache opens is the one of this program's own cache
// folder, never the user's.
struct PrivateCacheFolderForItems : ::testing::Environment {
  // Global environments are set up before the first test runs, so the variable is in place before
  // a test can open the database; the final 1 replaces a value inherited from the shell.
  void SetUp() override { setenv("XDG_CACHE_HOME", folder.path().c_str(), 1); }
  test::ScratchFolder folder;
};
// The constant exists for its initialiser, which registers the environment during static
// initialisation. GoogleTest takes ownership of the pointer, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const kPrivateCacheFolderForItems =
    ::testing::AddGlobalTestEnvironment(new PrivateCacheFolderForItems);

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line looks at it. An existing file is emptied first.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Null when no item could be made or when the item is of another kind, which is why the tests
// assert the result before using it.
std::shared_ptr<ODFileItem> fileItemAt(const std::string& path, const ODItem::Ptr& parent = nullptr) {
  return std::dynamic_pointer_cast<ODFileItem>(ODItem::itemWithPath(path, parent));
}

// For the shell commands below; the path itself must not contain a single quote, which would end
// the quoting early.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

class ODFileItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The core has to run before items are made, and draining the queue keeps calls already
    // waiting there from running in the middle of the test.
    test::startCoreAsInstalled();
    drainMainQueue();
  }
  // Takes back the override a test made, so that the next one starts from the default.
  void TearDown() override { UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk"); }
  /// A small JPEG made by ImageMagick, tagged by exiftool with the arguments given.
  bool photo(const std::string& path, const std::string& tags) {
    // With empty tags ExifTool is not run at all. The option -overwrite_original keeps it from
    // leaving a backup copy beside the picture, which would be one more file in the folder.
    return test::runCommand("convert -size 24x16 xc:teal " + quoted(path)) &&
           (tags.empty() || test::runCommand("exiftool -q -overwrite_original " + tags + " " + quoted(path)));
  }
  test::ScratchFolder dir;
};

TEST(ODRealFileItemInfo, KeepsTheSizeAndDatesItReadWhenMade) {
  test::ScratchFolder dir;
  const std::string path = dir.file("grows.txt");
  writeText(path, "abc");
  auto info = ODRealFileItemInfo::fileInfoWithPath(path);
  ASSERT_EQ(info->fileSize(), 3u);
  ASSERT_TRUE(info->fileCreationDate() && info->fileModificationDate());
  const double modified = *info->fileModificationDate();
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 10s);
  // Seven more bytes on top of three: the info made earlier goes on saying 3, and only one made
  // afterwards sees 10.
  std::ofstream(path, std::ios::app) << "defghij";
  EXPECT_EQ(info->fileSize(), 3u);
  EXPECT_EQ(*info->fileModificationDate(), modified);
  EXPECT_EQ(ODRealFileItemInfo(path).fileSize(), 10u);

  // Another path names another file for the preview only.
  info->setPath(dir.file("missing.txt"));
  EXPECT_EQ(info->path(), dir.file("missing.txt"));
  EXPECT_EQ(info->fileSize(), 3u);
  // A file that cannot be found gives size 0 and empty dates, so callers must test the dates
  // before using them.
  const ODRealFileItemInfo missing(dir.file("missing.txt"));
  EXPECT_EQ(missing.fileSize(), 0u);
  EXPECT_FALSE(missing.fileCreationDate());
  EXPECT_FALSE(missing.fileModificationDate());
}

TEST(ODRealFileItemInfo, EveryPreviewIsANewPictureOfTheCaller) {
  test::ScratchFolder dir;
  writeText(dir.file("note.txt"), "a text file still has its icon");
  ODRealFileItemInfo info(dir.file("note.txt"));
  ODPreviewInformation information;
  // The two calls differ in the flag and in whether information is asked for, so a null
  // information pointer has to be accepted. Both pictures are held until the comparison, so
  // different addresses prove two separate objects.
  CGPtr<CGImage> first = info.copyPreviewImageForSize(CGSizeMake(64, 64), false, &information);
  CGPtr<CGImage> second = info.copyPreviewImageForSize(CGSizeMake(64, 64), true, nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
}

TEST_F(ODFileItemTest, APositionIsReadOnceIntoTheDatabaseAndThenAnsweredFromMemory) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserCacheOnDisk");
  ODDatabaseManager* database = ODDatabaseManager::sharedManager();
  ASSERT_TRUE(database);
  const std::string path = dir.file("nice.jpg");
  ASSERT_TRUE(photo(path, "-GPSLatitude=43.7 -GPSLatitudeRef=N -GPSLongitude=7.25 -GPSLongitudeRef=E"));
  auto item = fileItemAt(path);
  ASSERT_TRUE(item);
  // 1000 lies outside the range of latitudes (-90 to 90) and stands for no position. Nothing has
  // asked the item for its position yet, so the database must not have one either.
  EXPECT_EQ(database->coordinateForItem(item->databaseItem()).latitude, 1000);
  ODCoordinate first = item->coordinate();
  EXPECT_NEAR(first.latitude, 43.7, 1e-6);
  EXPECT_NEAR(first.longitude, 7.25, 1e-6);
  // Asks the database directly, to show that the call to coordinate() above also wrote what it
  // found.
  const ODDatabaseCoordinate stored = database->coordinateForItem(item->databaseItem());
  EXPECT_NEAR(stored.latitude, 43.7, 1e-6);
  EXPECT_NEAR(stored.longitude, 7.25, 1e-6);

  // The position is removed from the file only. A new item finds none, which proves the file was
  // really stripped, so the 43.7 the old item still gives can only be the one it kept in memory.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -gps:all= " + quoted(path)));
  ASSERT_FALSE(fileItemAt(path)->hasGPS());
  EXPECT_NEAR(item->coordinate().latitude, 43.7, 1e-6);
  EXPECT_TRUE(item->hasGPS());
}

TEST_F(ODFileItemTest, AFileWithoutPositionIsLookedAtAgainOnEveryCall) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  const std::string path = dir.file("plain.jpg");
  ASSERT_TRUE(photo(path, ""));
  auto item = fileItemAt(path);
  ASSERT_TRUE(item);
  // The second round shows that a failed search gives the same answer again, before the file gets
  // a position.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(item->coordinate().latitude, 1000);
    EXPECT_FALSE(item->hasGPS());
  }
  // The references S and W turn the signs: 10 south is read as -10 and 20 west as -20. The same
  // item has to find them without a reload, since it had no position to keep.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -GPSLatitude=10 -GPSLatitudeRef=S -GPSLongitude=20 "
                               "-GPSLongitudeRef=W " + quoted(path)));
  EXPECT_NEAR(item->coordinate().latitude, -10, 1e-6);
  EXPECT_NEAR(item->coordinate().longitude, -20, 1e-6);
}

// A folder shown again takes its items' ratings and their want of a position from the
// store, not from the files: a new item of the unchanged file answers both without the
// file being opened (the kernel's inotify sees no open), and a changed file is read anew.
TEST_F(ODFileItemTest, RatingAndNoPositionComeFromTheStoreWhileTheFileIsUnchanged) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserCacheOnDisk");
  ASSERT_TRUE(ODDatabaseManager::sharedManager());
  const std::string path = dir.file("kept.jpg");
  ASSERT_TRUE(photo(path, "-XMP:Rating=2"));
  auto first = fileItemAt(path);
  ASSERT_TRUE(first);
  // These two reads are what fills the store; the item made further down depends on them.
  EXPECT_EQ(first->rating(), 2);
  EXPECT_FALSE(first->hasGPS());

  // Non-blocking, so that the read below returns at once when there are no events instead of
  // waiting for one. The watch begins after the first item has done its reading, so its opens are
  // not counted.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
  auto again = fileItemAt(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rating(), 2);
  EXPECT_FALSE(again->hasGPS());
  char events[4096];
  // With no event waiting, read returns -1; a positive count would mean that something opened the
  // file.
  EXPECT_LT(read(watch, events, sizeof events), 0) << "the unchanged file was opened";
  close(watch);

  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=5 -GPSLatitude=10 -GPSLatitudeRef=S "
                               "-GPSLongitude=20 -GPSLongitudeRef=W " + quoted(path)));
  // Made anew after the tags were written, so it starts with nothing in memory, and the old rating
  // 2 in the store must not be used for the changed file.
  auto changed = fileItemAt(path);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->rating(), 5);
  EXPECT_NEAR(changed->coordinate().latitude, -10, 1e-6);
}

TEST_F(ODFileItemTest, RatingAndCaptureDateAreReadOnceAndFollowTheFileOnReload) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string path = dir.file("rated.jpg");
  ASSERT_TRUE(photo(path, "-XMP:Rating=2 -EXIF:DateTimeOriginal='2020:01:02 03:04:05' -EXIF:SubSecTimeOriginal=25"));
  auto item = fileItemAt(path);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->rating(), 2);
  // The sub-seconds are joined to the date with another colon: "2020:01:02 03:04:05" and 25 give
  // "2020:01:02 03:04:05:25".
  EXPECT_EQ(item->exifDate(), "2020:01:02 03:04:05:25");

  // The sub-second tag is left alone here, so the new date still ends in ":25" after the reload.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP:Rating=4 -EXIF:DateTimeOriginal='2021:06:07 "
                               "08:09:10' " + quoted(path)));
  EXPECT_EQ(item->rating(), 2);  // kept until a reload sees the file changed
  EXPECT_TRUE(item->reloadItem());
  EXPECT_EQ(item->rating(), 4);
  EXPECT_EQ(item->exifDate(), "2021:06:07 08:09:10:25");

  // A file without metadata: no rating, no date.
  writeText(dir.file("bare.jpg"), "not really a photograph");
  auto bare = fileItemAt(dir.file("bare.jpg"));
  EXPECT_EQ(bare->rating(), 0);
  EXPECT_EQ(bare->exifDate(), "");
}

// A label kept in the file's XMP shows where the file has no Finder label, while
// "browser store label in xmp" is 1; a Finder label wins.
TEST_F(ODFileItemTest, ALabelKeptInXMPIsReadBackWithTheRating) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  T_ParameterRec* parameters = ODBContextManager::sharedInstance()->paramPtr();
  ASSERT_NE(parameters, nullptr);
  const SInt64 kept = parameters->browserWritesLabelsInXMP;
  const std::string path = dir.file("labelled.jpg");
  ASSERT_TRUE(photo(path, "-XMP:Label=Red -XMP:Rating=3"));
  // The file's own label Red shows as 6 only with the preference on and no Finder label. With the
  // preference off the item shows 0, and with Finder label 4 it shows 4.
  struct Case {
    SInt64 preference;
    long finderLabel;
    std::int64_t shown;
  } cases[] = {{1, 0, 6}, {0, 0, 0}, {1, 4, 4}};
  for (const Case& c : cases) {
    // Makes one number of the case for the failure message, for example 1 and 4 give 14.
    SCOPED_TRACE(c.preference * 10 + c.finderLabel);
    parameters->browserWritesLabelsInXMP = c.preference;
    setLabelForPath(c.finderLabel, path);
    // Where the file system does not keep the label just set, the case cannot be tried and is
    // passed over.
    if (c.finderLabel && labelAtPath(path) != c.finderLabel) continue;  // no attributes here
    auto item = fileItemAt(path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->previewParentFacts().rating, 3);
    EXPECT_EQ(item->labelColor(), c.shown);
    EXPECT_EQ(item->previewParentFacts().labelColor, c.shown);
  }

  // Another program writes a new label (and rating): the reload that sees the file
  // changed shows it, with no refresh.
  parameters->browserWritesLabelsInXMP = 1;
  // Clears the 4 left by the last case; a Finder label would win and hide the change in the XMP.
  setLabelForPath(0, path);
  auto item = fileItemAt(path);
  ASSERT_TRUE(item);
  // Has the item read the old label before the file changes, so that the reload must replace a
  // value already known.
  ASSERT_EQ(item->previewParentFacts().labelColor, 6);
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -XMP-xmp:Label=Yellow -XMP:Rating=5 " + quoted(path)));
  EXPECT_TRUE(item->reloadItem());
  EXPECT_EQ(item->previewParentFacts().rating, 5);
  EXPECT_EQ(item->labelColor(), 5);
  parameters->browserWritesLabelsInXMP = kept;
}

TEST_F(ODFileItemTest, TheFileIsFoundByIdentityAfterARenameAndInTheTrash) {
  OD_REQUIRE_INSTALLED(test::haveTool("gio"), "GIO's command line (gio trash)");
  std::filesystem::create_directories(dir.file("data"));
  std::filesystem::create_directories(dir.file("photos"));
  // Puts the user's data folder inside the scratch folder, so that gio moves files to data/Trash
  // there and not to the real Trash.
  test::DataHome data(dir.file("data"));
  const std::string path = dir.file("photos/a.jpg");
  writeText(path, "picture");
  auto item = fileItemAt(path);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->referencePath(), path);
  EXPECT_FALSE(item->isInTrash());

  // A rename within a file system keeps the device and file number, by which the item finds its
  // file under the new name.
  std::filesystem::rename(path, dir.file("photos/b.jpg"));
  EXPECT_EQ(item->referencePath(), dir.file("photos/b.jpg"));
  EXPECT_FALSE(item->isInTrash());

  // Another file under the old name is not the item's.
  writeText(path, "another picture");
  // Both files go to the Trash, so the item has to pick its own by identity; the one trashed from
  // a.jpg carries the item's old name but not its content.
  ASSERT_TRUE(test::runCommand("gio trash " + quoted(path) + " " + quoted(dir.file("photos/b.jpg"))));
  EXPECT_TRUE(item->isInTrash());
  EXPECT_EQ(item->url(), path);
  const std::string trashed = item->referencePath();
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix;
  // the name given inside the Trash is left open.
  EXPECT_EQ(trashed.rfind(dir.file("data/Trash/files/"), 0), 0u) << trashed;
  EXPECT_EQ(test::readFileBytes(trashed), std::vector<std::uint8_t>({'p', 'i', 'c', 't', 'u', 'r', 'e'}));

  // With the file gone for good, the search must end with an empty path and not fall back on the
  // old one.
  std::filesystem::remove_all(dir.file("data/Trash"));
  EXPECT_FALSE(item->isInTrash());
  EXPECT_EQ(item->referencePath(), "");
}

TEST_F(ODFileItemTest, AnAliasDropsItsPreviewHalfASecondAfterItsTargetChanged) {
  // Time moves only by the steps below, so the half second can be tested without waiting for it.
  test::SteppedMainQueueClock clock;
  std::filesystem::create_directories(dir.file("targets"));
  std::filesystem::create_directories(dir.file("shown"));
  writeText(dir.file("targets/t.jpg"), "one");
  std::filesystem::create_symlink(dir.file("targets/t.jpg"), dir.file("shown/link.jpg"));
  writeText(dir.file("shown/plain.jpg"), "plain");
  auto folder = std::dynamic_pointer_cast<ODFolderItem>(ODItem::itemWithPath(dir.file("shown"), nullptr));
  ASSERT_TRUE(folder);
  folder->reloadContents();
  std::shared_ptr<ODFileItem> link, plain;
  for (const auto& child : folder->filesOnlyVisible(false)) {
    if (child->fileName() == "link.jpg") link = std::dynamic_pointer_cast<ODFileItem>(child);
    if (child->fileName() == "plain.jpg") plain = std::dynamic_pointer_cast<ODFileItem>(child);
  }
  ASSERT_TRUE(link && plain && link->isAlias());
  auto cached = [&](const std::shared_ptr<ODFileItem>& item) { return bool(item->cacheGroup()->objectForKey(item->url())); };
  for (const auto& item : {link, plain}) item->cacheGroup()->setObject(std::make_shared<ODCachedPreview>(), item->url());
  // Counting starts after reloadContents, so posts from loading the folder are not included.
  test::PostCounter folderChanged(kODFolderDidChangeNotification, folder.get());
  // The events are given by hand: the kernel's own events for the same writes would
  // move the timer on at moments of their own.
  ODFileSystemListener::sharedListener().removeObserver(std::static_pointer_cast<ODFileSystemObserver>(link));
  const ODNotificationCenter::Notification event{kODFileSystemListenerDidChangeAtPathNotification, nullptr, {}};

  // Events without a change of the target keep the preview.
  link->folderDidChange(event);
  // Longer than the half second, so a reload that was due has run and found the target as it was.
  clock.step(600ms);
  drainMainQueue();
  EXPECT_TRUE(cached(link));

  std::ofstream(dir.file("targets/t.jpg"), std::ios::app) << " and two";
  // The first event would be due at 500 ms, but the second at 300 ms moves it to 800 ms. At 700 ms
  // the preview is therefore still there, and the last step of 100 ms reaches the reload.
  link->folderDidChange(event);
  clock.step(300ms);
  link->folderDidChange(event);
  clock.step(400ms);
  drainMainQueue();
  EXPECT_TRUE(cached(link));  // the second event moved the reload on
  clock.step(100ms);
  drainMainQueue();
  EXPECT_FALSE(cached(link));
  EXPECT_TRUE(cached(plain));
  // Two events, one reload, one post to the folder.
  EXPECT_EQ(folderChanged.count, 1);
  for (const auto& item : {link, plain}) item->cacheGroup()->removeObjectForKey(item->url());
}

}  // namespace
}  // namespace od
