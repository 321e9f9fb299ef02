/*
 * Runs real operations on scratch files and checks what undo leaves on disk, in the Trash and in
 * the version store. Revert items are either written by hand, to reach one rule at a time, or come
 * from a copy, move or per-file command that has just run. For such a command prepareAction makes
 * a state for each file, the worker changes the file, and the state comes back to revertAction on
 * undo. Other tests use ODTemporaryFileVersion directly and look into its store folder. Copies of
 * freed versions are removed in the background, so those tests wait before they count.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Backend/Shared/Undo/UndoStore.h"
#include "Browser/FileOperations/FileActionsTestSupport.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileOperations/ODFileOperationKinds.h"
#include "Browser/FileOperations/ODTemporaryFileVersion.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"

namespace od {
namespace {

namespace fs = std::filesystem;
using FileActions = test::FileActionsFixture;

// Sets the access and modification times of the item itself, not of a link's target. The fraction
// becomes nanoseconds: 1700000000.001 gives 1700000000 s and about 1000000 ns.
void setModificationTime(const std::string& path, double seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(seconds);
  times[0].tv_nsec = times[1].tv_nsec = long((seconds - double(time_t(seconds))) * 1e9);
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Lists the copies of all runs: the store has one folder per run, and a run's .lock is no copy. A
// store not made yet counts as empty, since the error code keeps the iterator's constructor from
// throwing.
std::vector<std::string> storeContents() {
  std::vector<std::string> copies;
  std::error_code ec;
  for (const auto& run : fs::directory_iterator(ODTemporaryFileVersion::versionStoreFolder(), ec))
    for (const auto& entry : fs::directory_iterator(run.path(), ec))
      if (entry.path().filename() != ".lock") copies.push_back(entry.path().string());
  return copies;
}

// Goes through the factory, so the kinds must be installed first; doing so again on each call
// changes nothing.
std::shared_ptr<ODFileOperation> revertOperation(std::vector<ODFileOperationRevertItem> items) {
  installFileOperationKinds();
  ODFileOperationParameters parameters;
  parameters.type = 1;
  parameters.revertItems = std::move(items);
  return ODFileOperation::fileOperationWithParameters(parameters);
}

TEST_F(FileActions, RevertDeletesACopyOnlyWhileNothingChangedAfterItsDate) {
  const double date = 1700000000;
  const auto files = makeFiles("copies", {"same.jpg", "later.jpg", "locked.jpg", "folder/inner.jpg",
                                          "folder/changed.jpg", "clean/inner.jpg"});
  for (const auto& f : files) setModificationTime(f, date);
  // Creating the files gave the folders the present time as modification date, so they need
  // setting back too, or they would count as changed after the date.
  for (const char* folder : {"copies/folder", "copies/clean"}) setModificationTime(file(folder), date);
  setModificationTime(file("copies/later.jpg"), date + 1);
  setModificationTime(file("copies/folder/changed.jpg"), date + 0.001);  // no tolerance
  // A read-only file can still go: renaming it into the Trash needs write access to its folder,
  // not to the file.
  ASSERT_EQ(chmod(file("copies/locked.jpg").c_str(), 0444), 0);

  std::vector<ODFileOperationRevertItem> items;
  // Only later.jpg (1 s late) and folder (one inner file 1 ms late) should stay; gone.jpg has
  // nothing to delete and must not stop the rest.
  for (const char* name : {"same.jpg", "later.jpg", "locked.jpg", "folder", "clean", "gone.jpg"})
    items.push_back({1, file(std::string("copies/") + name), "", dateFromSecondsSince1970(date)});
  items.push_back({2, file("copies/same.jpg"), "", std::nullopt});  // no destination: passed over
  auto op = revertOperation(items);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->title(), "Move copies to the Trash");
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_EQ(test::namesIn(file("copies")), (std::vector<std::string>{"folder", "later.jpg"}));
  EXPECT_TRUE(fs::exists(file("copies/folder/changed.jpg")));
  // What went is in the Trash, each with its description, never deleted.
  const fs::path trash = fs::path(folders.data()) / "Trash";
  EXPECT_EQ(test::namesIn((trash / "files").string()), (std::vector<std::string>{"clean", "locked.jpg", "same.jpg"}));
  EXPECT_TRUE(fs::exists(trash / "files/clean/inner.jpg"));
  for (const char* name : {"clean", "locked.jpg", "same.jpg"})
    EXPECT_TRUE(fs::exists(trash / "info" / (std::string(name) + ".trashinfo"))) << name;
}

TEST_F(FileActions, RevertFinishIsPostedWhileTheCountStandsOneShort) {
  const auto files = makeFiles("moved", {"a.jpg", "b.jpg", "c.jpg"});
  std::vector<ODFileOperationRevertItem> items;
  for (const auto& f : files) items.push_back({2, f, file("back/" + lastPathComponent(f)), std::nullopt});
  fs::create_directories(file("back"));
  auto op = revertOperation(items);
  // Stays −1 if the finish is never posted, so the check for 2 also proves that it was.
  std::int64_t countAtFinish = -1;
  std::vector<std::string> texts;
  const auto finish = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidFinish, [&](const std::string&, ODNotificationCenter::Sender) { countAtFinish = op->proceedObjects(); },
      op.get());
  const auto change = ODNotificationCenter::defaultCenter().addObserver(
      kODFileOperationDidChangeState, [&](const std::string&, ODNotificationCenter::Sender) { texts.push_back(op->progressInfo()); },
      op.get());
  ASSERT_TRUE(test::runToEnd(op));
  ODNotificationCenter::defaultCenter().removeObserver(finish);
  ODNotificationCenter::defaultCenter().removeObserver(change);
  EXPECT_EQ(countAtFinish, 2);
  EXPECT_EQ(op->proceedObjects(), 3);
  // The text of the first item done is shown while the third one runs; the last one's
  // comes after the finish.
  EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                         [](const std::string& t) { return t.rfind("Processed 1 of 3 items", 0) == 0; }),
            texts.end());
  EXPECT_EQ(op->progressInfo().rfind("Processed 3 of 3 items - Remaining time: ", 0), 0u) << op->progressInfo();
  EXPECT_EQ(test::namesIn(file("back")), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(FileActions, AnAliasGoesOnlyWhileItStillPointsAtItsTarget) {
  const auto files = makeFiles("src", {"a.jpg", "b.jpg"});
  fs::create_symlink(files[0], file("a alias"));
  fs::create_symlink(files[0], file("b alias"));  // recorded for b, now points elsewhere
  test::writeText(file("c alias"), "a file that took the alias's place");
  // With no date, the third field is the recorded target. The first alias still points at a.jpg
  // and goes; the second points at a.jpg but was recorded for b.jpg, and the third is no link, so
  // both stay.
  auto op = revertOperation({{1, file("a alias"), files[0], std::nullopt},
                             {1, file("b alias"), files[1], std::nullopt},
                             {1, file("c alias"), files[0], std::nullopt}});
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_FALSE(fs::is_symlink(file("a alias")));
  EXPECT_TRUE(fs::is_symlink(file("b alias")));
  EXPECT_TRUE(fs::exists(file("c alias")));
  EXPECT_TRUE(fs::exists(files[0]));
}

// A per-file command that rewrites its file, with a whole-file version for undo.
struct RewriteCommand {
  ODFileOperationParameters parameters(const std::vector<std::string>& files) const {
    ODFileOperationParameters p;
    p.type = 8;
    p.files = files;
    p.description = "Rewrite";
    p.action = std::make_shared<ODWorkerInvocation>([](const std::optional<std::string>&, const std::string& path) {
      test::writeText(path, "rewritten");
      return true;
    });
    // Runs before the worker, as the version has to hold the old contents. What it returns reaches
    // revertAction as state.
    p.prepareAction = std::make_shared<ODPrepareInvocation>(
        [](const std::string& path) -> ODFileCommandState { return ODTemporaryFileVersion::addVersionOfItemAtURL(path); });
    p.revertAction = std::make_shared<ODRevertInvocation>([](const std::string&, const ODFileCommandState& state) {
      // The cast has no run-time check, so this revertAction must be paired with a prepareAction
      // that makes this very type; a null state is passed over.
      if (auto version = std::static_pointer_cast<ODTemporaryFileVersion>(state)) version->restoreVersion();
    });
    return p;
  }
};

TEST_F(FileActions, AWholeFileVersionPutsTheFileBackOnUndoAndLeavesTheStoreEmpty) {
  const auto files = makeFiles("docs", {"a.tif", "b.tif"});
  const std::string before = test::sha256Of(files[0]);
  auto action = ODBrowserFileOperationAction::actionWithFileOperationParameters(RewriteCommand().parameters(files));
  ASSERT_TRUE(action->canBeUndone());
  ASSERT_TRUE(controller->performAction(action));
  ASSERT_TRUE(idle());
  EXPECT_NE(test::sha256Of(files[0]), before);
  EXPECT_EQ(storeContents().size(), 2u);
  ASSERT_TRUE(undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::sha256Of(files[0]), before);
  // Restoring a version also takes its copy out of the store.
  EXPECT_TRUE(storeContents().empty());
}

TEST_F(FileActions, VersionsFreedUnrestoredLeaveTheFileAndRestoreOnlyOnce) {
  const auto files = makeFiles("docs", {"a.tif", "b.tif"});
  const std::string original = test::sha256Of(files[0]);
  {
    auto version = ODTemporaryFileVersion::addVersionOfItemAtURL(files[0]);
    ASSERT_TRUE(version->hasVersion());
    test::writeText(files[0], "changed");
  }
  // Freeing the version only starts the removal of its copy; without the wait the store could
  // still hold it.
  ODTemporaryFileVersion::waitForBackgroundRemovals();
  EXPECT_TRUE(storeContents().empty());
  EXPECT_EQ(test::readFileBytes(files[0]).size(), 7u);

  test::writeText(files[1], "first");
  auto version = ODTemporaryFileVersion::addVersionOfItemAtURL(files[1]);
  test::writeText(files[1], "second");
  EXPECT_TRUE(version->restoreVersion());
  test::writeText(files[1], "third");
  // A version is used up by its first restore; a second one that wrote again would replace "third"
  // with "first".
  EXPECT_FALSE(version->restoreVersion());
  EXPECT_EQ(test::readFileBytes(files[1]), (std::vector<std::uint8_t>{'t', 'h', 'i', 'r', 'd'}));
  EXPECT_TRUE(storeContents().empty());
  (void)original;
}

// The browser lists the versions the store holds of a file, the oldest first, while it
// holds them.
TEST_F(FileActions, AFileItemListsTheVersionsTheStoreHolds) {
  const auto files = makeFiles("listed", {"a.tif", "b.tif"});
  auto item = std::dynamic_pointer_cast<ODFileItem>(ODItem::itemWithPath(files[0], nullptr));
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->versions().empty());
  test::writeText(files[0], "first");
  auto first = ODTemporaryFileVersion::addVersionOfItemAtURL(files[0]);
  test::writeText(files[0], "second");
  auto second = ODTemporaryFileVersion::addVersionOfItemAtURL(files[0]);
  // A version of another file in the same store, which the listing for files[0] must leave out.
  auto other = ODTemporaryFileVersion::addVersionOfItemAtURL(files[1]);
  test::writeText(files[0], "third");
  const auto versions = item->versions();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(test::readFileBytes(versions[0]->url()), (std::vector<std::uint8_t>{'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(test::readFileBytes(versions[1]->url()).size(), 6u);
  for (const auto& v : versions) EXPECT_FALSE(v->parent());

  first->removeVersion();
  ASSERT_EQ(item->versions().size(), 1u);
  EXPECT_TRUE(second->restoreVersion());
  EXPECT_TRUE(item->versions().empty());
  other.reset();
  ODTemporaryFileVersion::waitForBackgroundRemovals();
  EXPECT_TRUE(storeContents().empty());
}

// Whether the file system under folder shares blocks between a file and its clone.
bool canClone(const std::string& folder) {
  // Tries it for real, as the answer depends on the file system holding the folder. A failure to
  // open either file counts as no.
  const std::string a = folder + "/clone-probe-a", b = folder + "/clone-probe-b";
  test::writeText(a, "probe");
  const int in = open(a.c_str(), O_RDONLY), out = open(b.c_str(), O_WRONLY | O_CREAT, 0600);
  const bool cloned = in >= 0 && out >= 0 && ioctl(out, FICLONE, in) == 0;
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  unlink(a.c_str());
  unlink(b.c_str());
  return cloned;
}

// A version costs what the file holds: a sparse file keeps its holes in the store (and
// when put back), and a copy that would leave the disk short of the undo store's reserve
// is not made; the version then says why, and the file is left alone.
TEST_F(FileActions, AVersionKeepsHolesAndIsRefusedWhenTheDiskHasNoRoomForIt) {
  const std::string path = file("sparse/scan.tif");
  test::writeText(path, "head");
  {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The data are 8 KiB at 0 and 8 KiB at 8 MiB, and the length is 16 MiB, so some 16 KiB are
    // stored and the rest are holes.
    const std::string block(8192, 'd');
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), 0), ssize_t(block.size()));
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), off_t(8) << 20), ssize_t(block.size()));
    ASSERT_EQ(ftruncate(fd, off_t(16) << 20), 0);
    close(fd);
  }
  struct stat original {};
  ASSERT_EQ(stat(path.c_str(), &original), 0);
  // st_blocks counts units of 512 bytes. Without holes the file would take the full 16 MiB, and
  // the checks on the copy below would prove nothing.
  ASSERT_LT(original.st_blocks * 512, off_t(4) << 20) << "the scratch file system keeps no holes";
  const std::string sum = test::sha256Of(path);
  const bool clones = canClone(parentPath(path));
  const std::uint64_t held = std::uint64_t(original.st_blocks) * 512u;
  struct Case {
    const char* what;
    std::uint64_t free;
    bool kept;
  };
  // Suppose the file holds 16 KiB. The second case leaves 4 KiB beyond the reserve and the copy,
  // and the version is kept; the third has only 8 KiB above the reserve, so a plain copy is
  // refused. A clone shares the file's blocks instead of taking new ones, so where cloning works
  // even a full disk keeps the version.
  const Case cases[] = {{"room to spare", std::uint64_t(1) << 40, true},
                        {"room for the copy and the reserve", kUndoDiskReserve + held + 4096, true},
                        {"room for the copy, not the reserve", kUndoDiskReserve + held / 2, clones},
                        {"a full disk", 0, clones}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The probe stands in only while the version is made, and is taken away so that the restore
    // and later tests see the real disk.
    setVolumeFreeSpaceProbe([free = c.free](const std::string&) { return free; });
    auto version = ODTemporaryFileVersion::addVersionOfItemAtURL(path);
    setVolumeFreeSpaceProbe(nullptr);
    EXPECT_EQ(version->hasVersion(), c.kept);
    EXPECT_EQ(test::sha256Of(path), sum);
    const auto copies = storeContents();
    if (!c.kept) {
      EXPECT_TRUE(copies.empty());
      EXPECT_NE(version->failureReason().find("no room"), std::string::npos) << version->failureReason();
      EXPECT_NE(version->failureReason().find("left as it was"), std::string::npos) << version->failureReason();
      continue;
    }
    EXPECT_TRUE(version->failureReason().empty()) << version->failureReason();
    ASSERT_EQ(copies.size(), 1u);
    struct stat copy {};
    ASSERT_EQ(stat(copies[0].c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, original.st_size);
    // 64 blocks are 32 KiB of slack for how the file system lays the copy out; a copy with its
    // holes filled would take 32768 blocks.
    EXPECT_LE(copy.st_blocks, original.st_blocks + 64) << "the copy filled the holes";
    EXPECT_EQ(test::sha256Of(copies[0]), sum);
    // Put back over a rewritten file, the holes stay holes there too.
    test::writeText(path, "rewritten");
    // The restore also empties the store and brings back the sparse file, so the next case starts
    // with the same input.
    ASSERT_TRUE(version->restoreVersion());
    struct stat back {};
    ASSERT_EQ(stat(path.c_str(), &back), 0);
    EXPECT_EQ(back.st_size, original.st_size);
    EXPECT_LE(back.st_blocks, original.st_blocks + 64);
    EXPECT_EQ(test::sha256Of(path), sum);
  }
}

// The store cleared while the program runs (the user emptied the cache) is made again:
// the commands that keep a version go on working.
TEST_F(FileActions, AVersionIsKeptAfterTheStoreWasClearedWhileRunning) {
  const auto files = makeFiles("docs", {"a.tif"});
  ASSERT_TRUE(ODTemporaryFileVersion::addVersionOfItemAtURL(files[0])->hasVersion());
  // The version above was freed at the end of its statement. Waiting for its background removal
  // keeps that from running into remove_all in the same folder.
  ODTemporaryFileVersion::waitForBackgroundRemovals();
  fs::remove_all(ODTemporaryFileVersion::versionStoreFolder());
  auto version = ODTemporaryFileVersion::addVersionOfItemAtURL(files[0]);
  EXPECT_TRUE(version->hasVersion()) << version->failureReason();
}

TEST_F(FileActions, AFailedRestoreKeepsTheVersion) {
  const auto files = makeFiles("docs", {"a.tif"});
  auto version = ODTemporaryFileVersion::addVersionOfItemAtURL(files[0]);
  ASSERT_TRUE(version->hasVersion());
  fs::remove_all(file("docs"));  // the file's folder is gone: nothing can be put back
  EXPECT_FALSE(version->restoreVersion());
  // The copy is now the only one left of the contents, so a failed restore must not drop it.
  EXPECT_TRUE(version->hasVersion());
  EXPECT_EQ(storeContents().size(), 1u);
  EXPECT_FALSE(host.logLines.empty());
}

// "Replace" in the File Exists question puts the item in the way into the Trash, never
// away for good, and undo of the copy or move brings it back to its place.
TEST_F(FileActions, AReplacedItemGoesToTheTrashAndUndoPutsItBack) {
  struct Case {
    bool move;
    bool folder;
  };
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    const std::string at = std::string(c.move ? "move" : "copy") + (c.folder ? "-folder" : "-file");
    // Each case gets a Trash of its own: both file cases use the name photo.jpg, and a second one
    // in the same Trash would need another name.
    test::ScratchFolder data;
    test::DataHome home(data.path());
    const std::string name = c.folder ? "album" : "photo.jpg";
    const std::string incoming = file(at + "/src/" + name), replaced = file(at + "/dst/" + name);
    // The contents differ in length, so in the checks below 3 bytes means the incoming item and 8
    // the replaced one.
    test::writeText(c.folder ? incoming + "/new.jpg" : incoming, "new");
    test::writeText(c.folder ? replaced + "/old.jpg" : replaced, "old item");
    host.existsAnswers = {{3, ""}};
    auto op = c.move ? ODFileOperation::operationMoveFiles({incoming}, file(at + "/dst"))
                     : ODFileOperation::operationCopyFiles({incoming}, file(at + "/dst"));
    ASSERT_TRUE(test::runToEnd(op)) << at;
    EXPECT_EQ(test::readFileBytes(c.folder ? replaced + "/new.jpg" : replaced).size(), 3u) << at;
    EXPECT_FALSE(fs::exists(replaced + "/old.jpg")) << at;
    const std::string trashed = data.file("Trash/files/" + name);
    EXPECT_EQ(test::readFileBytes(c.folder ? trashed + "/old.jpg" : trashed).size(), 8u) << at;
    EXPECT_TRUE(fs::exists(data.file("Trash/info/" + name + ".trashinfo"))) << at;

    ASSERT_TRUE(op->revertOperationParameters()) << at;
    auto undo = revertOperation(op->revertItems());
    ASSERT_TRUE(test::runToEnd(undo)) << at;
    EXPECT_EQ(test::readFileBytes(c.folder ? replaced + "/old.jpg" : replaced).size(), 8u) << at;
    EXPECT_FALSE(fs::exists(replaced + "/new.jpg")) << at;
    EXPECT_FALSE(fs::exists(trashed)) << at;
    // The Trash keeps no description of an item that left it (a copy undo put there
    // keeps its own).
    for (const std::string& info : test::namesIn(data.file("Trash/info")))
      EXPECT_TRUE(fs::exists(fs::symlink_status(data.file("Trash/files/" + info.substr(0, info.size() - 10)))))
          << at << ": " << info;
    // After a copy the source was untouched, after a move the undo brought it back; either way it
    // is there with its 3 bytes.
    EXPECT_EQ(test::readFileBytes(c.folder ? incoming + "/new.jpg" : incoming).size(), 3u) << at;
  }
}

TEST_F(FileActions, VersionsOfARunThatEndedWithoutCleaningUpAreSwept) {
  const std::string store = ODTemporaryFileVersion::versionStoreFolder();
  test::writeText(store + "/run-crashed/0-a.tif", "left behind");
  // The .lock file is there but nobody holds a lock on it, which marks the run as ended.
  test::writeText(store + "/run-crashed/.lock", "");
  const auto files = makeFiles("docs", {"a.tif"});
  // No sweep is called here: making a version clears the abandoned run away by itself.
  auto version = ODTemporaryFileVersion::addVersionOfItemAtURL(files[0]);
  EXPECT_FALSE(fs::exists(store + "/run-crashed"));
  EXPECT_TRUE(version->hasVersion());
  EXPECT_EQ(ODTemporaryFileVersion::sweepAbandonedVersions(), 0);  // our own run is held
}

TEST_F(FileActions, InvocationRecordsARevertItemForEachSuccessInOrderAndFinalizesOnce) {
  installFileOperationKinds();
  const auto files = makeFiles("f", {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
  int finalized = 0;
  std::vector<std::string> worked;
  // The worker runs off the main thread, so worked is read only after the run has ended. It fails
  // for 2.jpg and 4.jpg, which leaves revert items for 1, 3 and 5.
  auto worker = std::make_shared<ODWorkerInvocation>([&](const std::optional<std::string>& newFile, const std::string& path) {
    EXPECT_FALSE(newFile);
    worked.push_back(lastPathComponent(path));
    return lastPathComponent(path) != "2.jpg" && lastPathComponent(path) != "4.jpg";
  });
  auto finalize = std::make_shared<ODFinalizeInvocation>([&] { ++finalized; });
  auto op = ODInvocationFileOperation::operationInvocationFiles(files, worker, finalize, "Set Rating");
  // A null state is no failure: each success still gets a revert item, with an empty
  // revertContext.
  op->setPrepareAction(std::make_shared<ODPrepareInvocation>([](const std::string&) { return nullptr; }));
  op->setRevertAction(std::make_shared<ODRevertInvocation>([](auto&, auto&) {}));
  EXPECT_EQ(op->title(), "Set Rating");
  ASSERT_TRUE(test::runToEnd(op));
  // The finalizer may come after the operation reports its end, hence the separate wait.
  ASSERT_TRUE(test::pumpUntil([&] { return finalized > 0; }));
  const auto items = op->revertOperationParameters()->revertItems;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].source, files[0]);
  EXPECT_EQ(items[1].source, files[2]);
  EXPECT_EQ(items[2].source, files[4]);
  for (const auto& item : items) {
    EXPECT_EQ(item.type, 3);
    EXPECT_EQ(item.revertInvocation, op->revertAction());
    EXPECT_FALSE(item.revertContext);
  }
  EXPECT_EQ(worked.size(), 5u);
  EXPECT_EQ(finalized, 1);

  // A cancelled run finalizes once as well; a run that reached no file never does.
  finalized = 0;
  auto cancelled = ODInvocationFileOperation::operationInvocationFiles(files, worker, finalize, "Set Rating");
  cancelled->start();
  // Cancelling earlier could end the run before it reached a file, and then nothing would be
  // finalized.
  ASSERT_TRUE(test::pumpUntil([&] { return cancelled->status() == files[0]; }));
  cancelled->cancel();
  ASSERT_TRUE(test::pumpUntil([&] { return cancelled->finished(); }));
  // A predicate that stays false pumps the queue for the full 50 ms, time for a second finalize to
  // show up.
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(finalized, 1);
  EXPECT_LT(cancelled->proceedObjects(), 5);
  finalized = 0;
  // Neither list gives the worker a file: one is empty, and the other names a file that is not
  // there.
  for (const std::vector<std::string>& list : {std::vector<std::string>{}, std::vector<std::string>{file("none")}}) {
    auto empty = ODInvocationFileOperation::operationInvocationFiles(list, worker, finalize, "Set Rating");
    ASSERT_TRUE(test::runToEnd(empty));
  }
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(finalized, 0);
}

}  // namespace
}  // namespace od
