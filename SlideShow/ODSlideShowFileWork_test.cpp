/*
 * Drives the slide show's file work on real files in a scratch folder and checks both sides of
 * each step: what is on disk, and what the show's lists and current slide say. Tests that need a
 * running show get one from startWith, which also sets the index, then call an operation and pump
 * the main queue until it has finished. List changes made by trashing are checked before that
 * wait, those of a move after it, because a move takes its file out of the show when it ends. User
 * defaults and screens are process-wide, so the fixture sets them up and removes them around each
 * test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Browser/Caches/ODBackgroundQueue.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileSystemModel/ODFileOperation.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The show is given a pointer to host, so host is declared before it and outlives it. TearDown
// lets go of the show before the settings and screens it works with are taken away.
class SlideShowFileWork : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  test::RecordingSlideHost host;
  ODSlideShowController::Ptr show = ODSlideShowController::initPrivate(&host);

  void SetUp() override {
    testsupport::CoreFixture::SetUp();
    defaults.setBool(true, "ODSlideShowEnhanceWithVelcronDontShow");
    show->isShared = true;
    // One made-up screen of 64 by 48, so the show does not depend on the displays of the machine
    // running the test.
    ODSlideShowController::setScreens({{"T-1", "1", 0, 0, 64, 48, 1}});
  }
  void TearDown() override {
    // Stopping comes first, while the host, the defaults and the screen are still in place.
    show->stopSlideShow(true);
    show.reset();
    for (const char* key : {"ODSlideShowEnhanceWithVelcronDontShow", "ODSlideShowRepeats",
                            "ODSlideShowForwardSortedInRandomOrder", "ODSlideshowTrashSidecardAndRAW"})
      defaults.removeObjectForKey(key);
    ODSlideShowController::setScreens({});
    // A slide still loading on a background thread reads the core's defaults.
    waitForBackgroundWork();
    testsupport::CoreFixture::TearDown();
  }
  /// A running show of the pictures, in their order, at the index.
  void startWith(const std::vector<std::string>& names, std::size_t index) {
    // Small real JPEG files, so that a slide can actually be loaded and presented.
    for (const std::string& name : names) test::writeSlideJPEG(dir.file(name), 16, 12);
    show->startSlideShowForPaths({dir.path()}, false, std::nullopt, false, 0, true, false);
    // Waits for the first slide to reach the host, for at most 20 seconds. A caller that starts a
    // second show has to empty host.presented first, or this would return at once.
    ASSERT_TRUE(test::drainSlidesUntil([&] { return !host.presented.empty(); }, std::chrono::seconds(20)));
    ASSERT_EQ(show->files.size(), names.size());
    // Sets the index without drawing that slide: the operations under test work from the index,
    // not from what was last presented.
    show->setCurrentSlideIndex(index);
  }
  std::vector<std::string> names(const std::vector<std::string>& paths) const {
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(fs::path(p).filename().string());
    return out;
  }
  // The name in place of the full path, or "(none)" when no slide is current, so that a stopped
  // show can be compared like any other outcome.
  std::string current() const {
    const auto path = show->currentItemPath();
    return path ? fs::path(*path).filename().string() : "(none)";
  }
  // A null operation counts as not finished, so a call that wrongly gave none fails the assertion
  // instead of crashing.
  static bool waitFinished(const std::shared_ptr<ODFileOperation>& operation) {
    return operation &&
           test::drainSlidesUntil([&] { return operation->finished(); }, std::chrono::seconds(20));
  }
  static bool waitFinished(const std::shared_ptr<ODBrowserTrashItemsAction>& action) {
    return action && test::drainSlidesUntil([&] { return action->done(); }, std::chrono::seconds(20));
  }
};

TEST_F(SlideShowFileWork, TrashFixesTheListAndMovesTheFileToTheTrash) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::size_t index;
    bool repeats;
    std::vector<std::string> left;
    const char* next;  // "(none)": the show stopped
  };
  // Trashing b at index 1 of a b c moves c up into 1. Trashing c at index 2 leaves two files and
  // an index past the end, where the repeat setting decides between a.jpg and stopping.
  const Case cases[] = {
      {"the only file", {"a.jpg"}, 0, false, {}, "(none)"},
      {"a middle file", {"a.jpg", "b.jpg", "c.jpg"}, 1, false, {"a.jpg", "c.jpg"}, "c.jpg"},
      {"the last file, not repeating", {"a.jpg", "b.jpg", "c.jpg"}, 2, false, {"a.jpg", "b.jpg"}, "(none)"},
      {"the last file, repeating", {"a.jpg", "b.jpg", "c.jpg"}, 2, true, {"a.jpg", "b.jpg"}, "a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Slides of the case before would otherwise satisfy the wait in startWith.
    host.presented.clear();
    defaults.setBool(c.repeats, "ODSlideShowRepeats");
    startWith(c.files, c.index);
    // Copied now, since the trash call takes the entry out of the list.
    const std::string trashed = show->files[c.index];
    const auto operation = show->executeMoveToTrash();
    // Checked without waiting: the list, the index and the running state are settled by the time
    // the call returns, while the file may still be on its way.
    EXPECT_EQ(names(show->files), c.left);
    EXPECT_EQ(current(), c.next);
    EXPECT_EQ(show->isSlideShowRunning(), std::string(c.next) != "(none)");
    ASSERT_TRUE(waitFinished(operation));
    EXPECT_FALSE(fs::exists(trashed));
    EXPECT_TRUE(fs::exists(fs::path(folders.data()) / "Trash/files" / fs::path(trashed).filename()));
    // The show is stopped before its folder is emptied. The next case counts the files it finds
    // there, so leftovers would fail its size check.
    show->stopSlideShow(true);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    fs::remove_all(fs::path(folders.data()) / "Trash");
  }
}

TEST_F(SlideShowFileWork, TrashInAShuffledShowCanFollowTheSortedOrder) {
  defaults.setBool(true, "ODSlideShowForwardSortedInRandomOrder");
  startWith({"a.jpg", "b.jpg", "c.jpg"}, 0);
  // The paths as the show listed them, copied before files is rearranged below.
  const std::vector<std::string> sorted = show->files;
  show->shuffled = true;
  show->sortedFiles = sorted;
  show->files = {sorted[1], sorted[2], sorted[0]};  // b c a
  // b goes: the next in sorted order is c, wherever it stands in the shuffled list.
  show->setCurrentSlideIndex(0);
  waitFinished(show->executeMoveToTrash());
  // From b c a the removal of b leaves c a, and c is found at index 0.
  EXPECT_EQ(names(show->files), (std::vector<std::string>{"c.jpg", "a.jpg"}));
  EXPECT_EQ(names(show->sortedFiles), (std::vector<std::string>{"a.jpg", "c.jpg"}));
  EXPECT_EQ(current(), "c.jpg");
  // c is last in sorted order and the show does not repeat: the lists stay, the show stops.
  waitFinished(show->executeMoveToTrash());
  // The file is gone from disk but still listed, because with nothing to follow the lists are not
  // touched.
  EXPECT_EQ(names(show->files), (std::vector<std::string>{"c.jpg", "a.jpg"}));
  EXPECT_FALSE(show->isSlideShowRunning());
  EXPECT_FALSE(fs::exists(dir.file("c.jpg")));
  // Each trash is a step of the browser's Undo: its undo brings the file back.
  ODBrowserUndoManager& undo = ODBrowserActionsController::sharedController()->undoManager();
  EXPECT_EQ(undo.undoActionName(), "Move to Trash");
  // Undoes the latest step, the trashing of c.jpg; b.jpg stays in the trash.
  ASSERT_TRUE(undo.undo());
  EXPECT_TRUE(test::drainSlidesUntil([&] { return fs::exists(dir.file("c.jpg")); }, std::chrono::seconds(20)));
}

TEST_F(SlideShowFileWork, TrashTakesTheCompanionsAlongOnce) {
  for (const char* name : {"IMG_1.cr2", "IMG_1.XMP", "IMG_1.JPG", "IMG_1.txt", "IMG_2.XMP"})
    std::ofstream(dir.file(name)) << "x";
  // The list starts with the file itself, as it does in executeMoveToTrash.
  std::vector<std::string> list{dir.file("IMG_1.cr2")};
  for (const std::string& extension : ODSlideShowController::trashCompanionExtensions())
    ODSlideShowController::checkExistOfExtension(extension, list.front(), &list);
  // XMP comes before JPG because the table names it first. IMG_1.txt has an extension outside the
  // table, and IMG_2.XMP has another stem. The entry CR2 meets the file's own cr2 and adds
  // nothing.
  EXPECT_EQ(names(list), (std::vector<std::string>{"IMG_1.cr2", "IMG_1.XMP", "IMG_1.JPG"}));
  EXPECT_EQ(ODSlideShowController::trashCompanionExtensions().size(), 27u);
  // The file itself is never listed twice, whatever the case of its extension.
  std::ofstream(dir.file("IMG_3.CR2")) << "x";
  std::vector<std::string> own{dir.file("IMG_3.CR2")};
  ODSlideShowController::checkExistOfExtension("CR2", own.front(), &own);
  EXPECT_EQ(own.size(), 1u);
}

TEST_F(SlideShowFileWork, RenameRefusesUnusableAndTakenNamesAndKeepsTheOldPath) {
  startWith({"a.jpg", "b.jpg"}, 0);
  const std::string a = dir.file("a.jpg");
  // The first five are turned down by their form: empty, reserved, or holding a slash. The name
  // b.jpg is well formed and fails because that file exists.
  for (const char* bad : {"", ".", "..", "../x.jpg", "sub/x.jpg", "b.jpg"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(show->changeFilename(bad).has_value());
    EXPECT_EQ(show->files[0], a);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(dir.file("b.jpg")));
  }
  // Shows that "../x.jpg" did not carry the file into the parent folder.
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "x.jpg"));
  EXPECT_FALSE(show->changeFilename("holiday.jpg").has_value());
  EXPECT_EQ(show->files[0], dir.file("holiday.jpg"));
  EXPECT_TRUE(fs::exists(dir.file("holiday.jpg")));
  EXPECT_FALSE(fs::exists(a));
  // The palettes keep the slide's metadata, the map's title taking the new name.
  ASSERT_NE(host.mapLocation, nullptr);
  EXPECT_EQ(host.mapLocation->title, "holiday.jpg");
  for (const ODSlideCacheEntry& e : show->slidesCachedInfo())
    if (e.path == dir.file("holiday.jpg")) {
      EXPECT_EQ(host.metadataInfo, e.metadataInfo);
    }
  // Root may write despite the permission bits, so the refusal cannot be provoked there.
  if (::geteuid() != 0) {
    // A folder that may not be written: the error comes back and nothing changes.
    ::chmod(dir.path().c_str(), 0555);
    const auto error = show->changeFilename("again.jpg");
    ::chmod(dir.path().c_str(), 0755);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("could not be renamed"), std::string::npos);
    EXPECT_EQ(show->files[0], dir.file("holiday.jpg"));
  }
}

TEST_F(SlideShowFileWork, MovedFilesLeaveTheShowCopiesStayAndFailedMovesKeepTheFile) {
  test::ScratchFolder target;
  startWith({"a.jpg", "b.jpg", "c.jpg"}, 2);
  // A copy stays in the show.
  ASSERT_TRUE(waitFinished(show->transferCurrentItemToFolder(1, target.path(), false)));
  EXPECT_EQ(show->files.size(), 3u);
  EXPECT_TRUE(fs::exists(fs::path(target.path()) / "c.jpg"));
  // Cleared away so that the move below meets no file of the same name; both calls pass false for
  // renaming.
  fs::remove(fs::path(target.path()) / "c.jpg");
  // A move from the last place goes on with the first file, although the show does not repeat.
  ASSERT_TRUE(waitFinished(show->transferCurrentItemToFolder(0, target.path(), false)));
  // Runs work still waiting on the main queue, so that the show has dealt with the finish before
  // its lists are read.
  drainMainQueue();
  EXPECT_EQ(names(show->files), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_EQ(current(), "a.jpg");
  EXPECT_TRUE(show->isSlideShowRunning());
  EXPECT_TRUE(fs::exists(fs::path(target.path()) / "c.jpg"));
  // A move into a folder that is not there fails: the file stays where it was.
  ASSERT_TRUE(waitFinished(show->transferCurrentItemToFolder(0, target.file("missing"), false)));
  drainMainQueue();
  // The failed move still finishes and sends its notice; the show keeps a.jpg because the file is
  // still at its old path.
  EXPECT_EQ(names(show->files), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_TRUE(fs::exists(dir.file("a.jpg")));
}

TEST_F(SlideShowFileWork, MovingTheOnlyFileStopsTheShow) {
  test::ScratchFolder target;
  startWith({"a.jpg"}, 0);
  ASSERT_TRUE(waitFinished(show->transferCurrentItemToFolder(0, target.path(), false)));
  drainMainQueue();
  // With the list empty there is no first file to go on with, so the show stops instead of
  // wrapping.
  EXPECT_TRUE(show->files.empty());
  EXPECT_FALSE(show->isSlideShowRunning());
}

TEST_F(SlideShowFileWork, RatingAndLabelAreStoredWithTheFile) {
  startWith({"a.jpg", "b.jpg"}, 1);
  // Called directly, the setter stores before it returns, so the value can be read back on the
  // next line.
  show->setRating(3);
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(dir.file("b.jpg")), 3);
  EXPECT_EQ(show->fileRating(), 3);
  show->setRating(0);
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(dir.file("b.jpg")), 0);
  // The overlay's setter is queued: nothing is written before the main queue runs.
  show->setFileLabel(6);
  EXPECT_EQ(show->fileLabel(), 0);
  drainMainQueue();
  EXPECT_EQ(show->fileLabel(), 6);
  // The neighbour's rating shows that the writes went to the current file alone.
  EXPECT_EQ(ODBrowserBridge::ratingAtPath(dir.file("a.jpg")), 0);
}

TEST_F(SlideShowFileWork, MoveFolderSegmentsAreEnabledOnlyForExistingFolders) {
  std::ofstream(dir.file("plain")) << "x";
  // One entry for each outcome: a folder, a path that does not exist, a plain file, no entry and
  // an empty one.
  const std::vector<std::optional<std::string>> folders{dir.path(), dir.file("gone"), dir.file("plain"),
                                                        std::nullopt, std::string()};
  EXPECT_EQ(ODSlideShowController::moveFolderSegmentsEnabled(folders),
            (std::vector<bool>{true, false, false, false, false}));
}

}  // namespace
}  // namespace od
