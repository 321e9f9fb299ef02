/*
 * Exercises folder-level Copy and Paste on real folders in a scratch directory, with in-memory
 * pasteboards in place of the desktop's. The fixture gives a container four stub views; a test
 * writes its source files, shows a folder, and then copies from or pastes into whatever folder is
 * current. Showing a folder and running a file action both finish later on the main queue, so each
 * test pumps that queue before it looks at the disk. A paste has to come after the navigation has
 * settled, because its destination is taken from the container's current item.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

struct ClipboardView : ODBrowserItemView {
  void reloadData() override {}
  void setViewVisible(bool) override {}
  std::string previewQueueIdentifier() const override { return "clipboard"; }
};

ODPasteboardData bytesOfText(const std::string& text) { return ODPasteboardData(text.begin(), text.end()); }

class ContainerClipboard : public ::testing::Test {
 protected:
  // Work queued by the core's start is run off first, so that it does not mix with what the test
  // itself waits for.
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    const auto view = std::make_shared<ClipboardView>();
    container = std::make_shared<ODBrowserContainer>(
        ODItemDataSource::make(), &host,
        std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, std::make_shared<ClipboardView>(),
                                                          std::make_shared<ClipboardView>()},
        std::make_shared<ClipboardView>());
    // The current view is the same object as the first of the three item views, as the container
    // is given it twice.
    container->setCurrentView(view);
  }
  // Runs while the members still exist, so callbacks still queued find a living container and
  // host.
  void TearDown() override { drainMainQueue(); }
  // The path is compared as text, so the folder has to be spelled as the container reports it. A
  // failed assertion leaves this helper, not the test that called it.
  void show(const std::string& folder) {
    fs::create_directories(folder);
    container->setCurrentPath(folder);
    ASSERT_TRUE(test::pumpUntil([&] { return container->currentAvailableFolderPath() == folder; }));
  }
  // The sources get a folder of their own, so a file of the same name in the target can only have
  // come from the paste. The temporary stream closes at the end of its statement, which puts the
  // content on disk before the path is returned.
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = dir.file("sources/" + name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
    return path;
  }
  ODBrowserActionsController& actions() { return *ODBrowserActionsController::sharedController(); }
  // Looks at the running action, the queue and the undo manager together, so the same wait serves
  // after a paste and after an undo.
  bool idle() {
    return test::pumpUntil([&] {
      return !actions().actionInProgress() && actions().queuedActions() == 0 &&
             !actions().undoManager().actionInProgress();
    });
  }

  // Members are destroyed in reverse order: the container goes first, before the host it was
  // handed by plain pointer and before the folders it shows.
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  test::QuietContainerHost host;
  std::shared_ptr<ODBrowserContainer> container;
};

TEST_F(ContainerClipboard, CopyPutsTheShownFolderAndPasteCopiesFilesIntoIt) {
  const std::string shown = dir.file("shown folder");
  show(shown);
  ODMemoryPasteboard copied;
  ASSERT_TRUE(container->copyShownFolder(copied));
  EXPECT_EQ(copied.types(), std::vector<std::string>{kODFileNamesPboardType});
  EXPECT_EQ(copied.stringForType(kODFileNamesPboardType), ArchivedURL::fileURLStringFromPath(shown) + "\r\n");

  // Two files, one of them named with a space, pasted from another program's URI list.
  const std::string a = file("a b.txt", "first"), c = file("c.txt", "second");
  ODMemoryPasteboard pasteboard;
  pasteboard.writeItems({{kODFileNamesPboardType, bytesOfText("# from a file manager\r\n" +
                                                             ArchivedURL::fileURLStringFromPath(a) + "\r\n" +
                                                             ArchivedURL::fileURLStringFromPath(c) + "\r\n")}});
  const std::string target = dir.file("target");
  // The paste goes to the folder shown at that moment, so this second navigation makes "target"
  // the destination and no longer "shown folder".
  show(target);
  ASSERT_TRUE(container->pasteIntoShownFolder(pasteboard));
  ASSERT_TRUE(idle());
  EXPECT_EQ(test::sha256Of(a), test::sha256Of(target + "/a b.txt"));
  EXPECT_EQ(test::sha256Of(c), test::sha256Of(target + "/c.txt"));
  EXPECT_EQ(actions().undoManager().undoActionName(), "Copy Files");
  ASSERT_TRUE(actions().undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(fs::exists(target + "/a b.txt"));
  EXPECT_TRUE(fs::exists(a));
}

TEST_F(ContainerClipboard, ItemPathsTheViewDoesNotKnowStartNothingAndAreNotReadAsFiles) {
  const std::string a = file("a.txt", "first");
  const std::string target = dir.file("target");
  show(target);
  ODMemoryPasteboard pasteboard;
  pasteboard.writeItems({{kODItemsPboardType, bytesOfText("/camera/unknown/IMG_1.JPG\n")},
                         {kODFileNamesPboardType, bytesOfText(ArchivedURL::fileURLStringFromPath(a) + "\r\n")}});
  const ODBrowserFolderPaste plan = container->planFolderPaste(pasteboard);
  EXPECT_TRUE(plan.itemList);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_TRUE(plan.serviceItems.empty() && plan.cameraItems.empty());
  EXPECT_FALSE(container->pasteIntoShownFolder(pasteboard));
  // Waiting before the check gives a copy started by mistake the time to land, so the missing file
  // really proves that none was started.
  ASSERT_TRUE(idle());
  EXPECT_FALSE(fs::exists(target + "/a.txt"));
}

TEST_F(ContainerClipboard, NothingIsPastedIntoALogicalOrReadOnlyFolder) {
  const std::string a = file("a.txt", "first");
  ODMemoryPasteboard pasteboard;
  pasteboard.writeItems({{kODFileNamesPboardType, bytesOfText(ArchivedURL::fileURLStringFromPath(a) + "\n")}});
  container->browseRoot();
  ASSERT_TRUE(test::pumpUntil([&] { return container->currentItem() && container->currentItem()->isLogical(); }));
  EXPECT_FALSE(container->pasteDestination());
  EXPECT_FALSE(container->pasteIntoShownFolder(pasteboard));
  ODMemoryPasteboard copied;
  EXPECT_FALSE(container->copyShownFolder(copied));  // the computer is no folder on disk
  EXPECT_TRUE(copied.types().empty());

  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into any folder";
  const std::string locked = dir.file("locked");
  fs::create_directories(locked);
  // Read and search rights still let the folder be shown; only the missing write right is left to
  // refuse the paste.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  show(locked);
  EXPECT_FALSE(container->pasteIntoShownFolder(pasteboard));
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(locked + "/a.txt"));
}

}  // namespace
}  // namespace od
