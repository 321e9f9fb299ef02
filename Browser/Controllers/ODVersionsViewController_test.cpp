/*
 * Runs the versions view through a browser container: a photo is written to a scratch folder,
 * versions are noted for it, the photo is selected and showVersions is called. The fixture records
 * alerts instead of showing them and reads the listed paths back from the active data source.
 * Container changes may arrive later, so the tests pump until the expected state is seen. Two
 * plain tests do without a container and check the factories' null handling and the logical
 * folders' icons.
 */
#include "Browser/Controllers/ODVersionsViewController.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/FileVersions.h"
#include "Backend/Utils/HostServices.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileSystemModel/BaseModel/ODMediaLibraryItems.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class VersionsView : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    // Starts from the installed services and replaces only the alert, so that a message lands in
    // alerts and the call returns at once with 0.
    HostServices services = hostServices();
    services.alert = [this](const HostAlert& alert) {
      alerts.push_back(alert.message);
      return 0;
    };
    installHostServices(services);
    view = std::make_shared<test::SelectionView>();
    container = std::make_shared<ODBrowserContainer>(
        ODItemDataSource::make(), &host,
        std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, std::make_shared<test::SelectionView>(),
                                                          std::make_shared<test::SelectionView>()},
        std::make_shared<test::SelectionView>());
    container->setCurrentView(view);
    folder = dir.file("photos");
    fs::create_directories(folder);
    container->setCurrentPath(folder);
    // The folder change may finish later, so it is waited for; a failure here keeps the test body
    // from running, while TearDown still does.
    ASSERT_TRUE(test::pumpUntil([&] { return container->currentAvailableFolderPath() == folder; }));
  }
  void TearDown() override {
    // Versions are noted outside the fixture, so the test's own are taken back here.
    for (const std::string& copy : copies) forgetFileVersion(copy);
    // The container was given a pointer to host, and the alert handler captures this, so both are
    // let go while the fixture is still whole; the queue is drained after them for the same
    // reason.
    container.reset();
    resetHostServices();
    drainMainQueue();
  }
  /// A file with the given modification time (seconds since 1970).
  std::string put(const std::string& path, long long mtime) {
    // The temporary stream is closed at the end of this statement, so the file is written before
    // its times are set; a later write would change the modification time again.
    std::ofstream(path) << path;
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  std::vector<std::string> shownPaths() {
    ODItemDataSource& source = *container->activeDataSource();
    std::vector<std::string> paths;
    for (long i = 0; i < source.numberOfItemsInBrowserView(); ++i) paths.push_back(source.browserViewObjectAtIndex(i)->path());
    return paths;
  }

  test::OwnUserFolders users;
  test::ScratchFolder dir;
  test::QuietContainerHost host;
  std::shared_ptr<test::SelectionView> view;
  std::shared_ptr<ODBrowserContainer> container;
  std::string folder;
  std::vector<std::string> alerts, copies;
};

TEST(VersionsViewMaking, NeedsAFolderWithAParentThatHasAURL) {
  EXPECT_EQ(ODVersionsFolderItem::make(nullptr), nullptr);
  EXPECT_EQ(ODVersionsViewController::make(nullptr), nullptr);
  EXPECT_EQ(ODFlatViewController::make(nullptr), nullptr);
}

// The logical folders show icons of their own, read from the program's resources by
// its own readers: the versions view's, the flat view's and the media library's. The
// versions view's preview is its icon fitted to the cell, whatever type was asked.
TEST(LogicalFolderIcons, ComeFromTheResourcesAndFitTheCell) {
  test::startCoreAsInstalled();
  test::ScratchFolder dir;
  const ODItem::Ptr parent = ODItem::itemWithPath(dir.path(), nullptr);
  ASSERT_TRUE(parent);
  const auto versions = ODVersionsFolderItem::make(parent);
  const auto flat = ODFlatFolderItem::make(parent);
  const auto library = ODMediaLibrary::make(parent);
  const struct {
    std::string iconPath;
    CGImageRef icon;
    const char* file;
  } cases[] = {{versions->iconPath(), versions->finderIcon(), "Versions.icns"},
               {flat->iconPath(), flat->finderIcon(), "SearchResults.icns"},
               {library->iconPath(), library->finderIcon(), "camera.icns"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(fs::path(c.iconPath).filename(), c.file);
    ASSERT_NE(c.icon, nullptr);
    EXPECT_EQ(CGImageGetWidth(c.icon), 512u);
    EXPECT_EQ(CGImageGetHeight(c.icon), 512u);
  }
  // Kept: the second call gives the same picture.
  EXPECT_EQ(versions->finderIcon(), versions->finderIcon());
  EXPECT_NE(versions->finderIcon(), flat->finderIcon());

  const std::shared_ptr<ODPreviewImage> preview =
      versions->previewImageAtPath(versions->iconPath(), "Versions View", CGSize{128, 96}, 3);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->type(), kODPreviewTypeRecordOnly);
  EXPECT_EQ(preview->name(), "Versions View");
  // The 512 by 512 icon is limited by the cell's height: 96 / 512 is smaller than 128 / 512, so
  // both sides become 96.
  EXPECT_EQ(CGImageGetWidth(preview->image()), 96u);
  EXPECT_EQ(CGImageGetHeight(preview->image()), 96u);
  EXPECT_TRUE(preview->hasImageFittedInSize(CGSize{128, 96}));
}

TEST_F(VersionsView, ADocumentWithoutVersionsSaysSoAndChangesNothing) {
  const std::string photo = put(folder + "/photo.jpg", 1600000000);
  view->selection = {ODItem::itemWithPath(photo, nullptr)};
  // Kept from before the call, so that the check below shows the browser still stands at the same
  // item.
  const ODItem::Ptr shown = container->activeDataSource()->currentItem();
  container->showVersions();
  EXPECT_EQ(alerts, (std::vector<std::string>{"Selected document has no versions yet."}));
  EXPECT_EQ(container->activeDataSource()->currentItem(), shown);
  EXPECT_FALSE(container->versionsViewController()->isVisible());
}

// Two versions noted newest first, named against their dates: by name the view lists
// them by date, then the document as it is now; the header names the document; the
// same document again keeps the list; closing returns to the folder.
TEST_F(VersionsView, ListsTheVersionsByDateUnderAHeaderThatCanBeClosed) {
  const std::string photo = put(folder + "/photo.jpg", 1700000000);
  fs::create_directories(dir.file("store"));
  // By name a-newer comes first, by date b-older does (1200000000 before 1500000000), so the
  // expected order tells the two sortings apart.
  copies = {put(dir.file("store/a-newer.jpg"), 1500000000), put(dir.file("store/b-older.jpg"), 1200000000)};
  for (const std::string& copy : copies) noteFileVersion(photo, copy);
  view->selection = {ODItem::itemWithPath(photo, nullptr)};
  container->showVersions();
  EXPECT_TRUE(alerts.empty());
  ODVersionsViewController& versions = *container->versionsViewController();
  EXPECT_TRUE(versions.isVisible());
  EXPECT_EQ(container->activeDataSource()->currentItem(), versions.versionsFolderItem());
  EXPECT_EQ(versions.fileInformation(), photo);
  // Two stored copies and the document itself. The count comes straight from the folder, while the
  // data source's list has to be waited for.
  EXPECT_EQ(versions.versionsCount(), 3);
  ASSERT_TRUE(test::pumpUntil([&] { return shownPaths().size() == 3; }));
  EXPECT_EQ(shownPaths(), (std::vector<std::string>{copies[1], copies[0], photo}));

  // The items themselves are compared, not their paths, so a list rebuilt from new objects would
  // be noticed.
  const std::vector<ODItem::Ptr> listed = versions.versionsFolderItem()->filesOnlyVisible(false);
  versions.setOriginalFileItem(versions.originalFileItem());
  EXPECT_EQ(versions.versionsFolderItem()->filesOnlyVisible(false), listed);

  // This only clears the flag and calls the change handler; the container is expected to go back
  // to the folder in answer.
  versions.hideVersionsHeaderView();
  EXPECT_FALSE(versions.isVisible());
  EXPECT_EQ(container->currentAvailableFolderPath(), folder);
}

}  // namespace
}  // namespace od
