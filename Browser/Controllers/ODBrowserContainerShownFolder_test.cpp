/*
 * Drives one ODBrowserContainer through what can be done with the folder on show: copying it,
 * pasting into it, searching from it and listing it flat. The cases build real files in a scratch
 * directory, make a folder current, start an operation and wait for its end before they look at
 * the disk or the data source. Pastes go through a shared actions controller with its undo
 * manager, so idle() has to succeed before results are read or undone. Searches and the flat view
 * replace the data source's current item, and going backward or closing the panel brings the real
 * folder back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The overrides do nothing, so a container can be built without a window. The cases check the
// container, its data source and the disk, never what a view drew.
struct ShownFolderView : ODBrowserItemView {
  void reloadData() override {}
  void setViewVisible(bool) override {}
  std::string previewQueueIdentifier() const override { return "shown folder"; }
};

// Adds no terminator or line end: separators have to be part of the text passed in.
ODPasteboardData bytesOfText(const std::string& text) { return ODPasteboardData(text.begin(), text.end()); }

class ShownFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    // Work still queued from the start of the core runs before the container exists, so it cannot
    // act on it.
    drainMainQueue();
    const auto view = std::make_shared<ShownFolderView>();
    container = std::make_shared<ODBrowserContainer>(
        ODItemDataSource::make(), &host,
        std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, std::make_shared<ShownFolderView>(),
                                                          std::make_shared<ShownFolderView>()},
        std::make_shared<ShownFolderView>());
    // The current view is the first of the three handed to the constructor, not a further one.
    container->setCurrentView(view);
  }
  // Runs while the container, the host and the folders are still alive, since members are
  // destroyed only after TearDown(). Queued work that refers to them is finished here.
  void TearDown() override { drainMainQueue(); }
  // Also serves folders that a case has filled beforehand, as create_directories() leaves an
  // existing folder alone. A failed ASSERT returns from this helper only, and the calling case
  // goes on.
  void show(const std::string& folder) {
    fs::create_directories(folder);
    container->setCurrentPath(folder);
    ASSERT_TRUE(test::pumpUntil([&] { return container->currentAvailableFolderPath() == folder; }));
  }
  // Sources lie under their own subfolder, apart from the paste targets. The temporary stream
  // closes at the end of its statement, so the content is written out before the path is returned.
  std::string file(const std::string& name, const std::string& content) {
    const std::string path = dir.file("sources/" + name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << content;
    return path;
  }
  ODBrowserActionsController& actions() { return *ODBrowserActionsController::sharedController(); }
  // An operation may be running, waiting in the queue or being undone, and all three must be over
  // before files are checked. A false result means the wait ended without that, hence the
  // ASSERT_TRUE around each call.
  bool idle() {
    return test::pumpUntil([&] {
      return !actions().actionInProgress() && actions().queuedActions() == 0 &&
             !actions().undoManager().actionInProgress();
    });
  }

  // Members are destroyed in reverse order, so the container goes first. It was given the host's
  // plain address, so the host has to stay declared before it.
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
  test::QuietContainerHost host;
  std::shared_ptr<ODBrowserContainer> container;
};

// A direct child of the shown folder counts as a mere selection and gives the shown folder; so do
// an empty text and a relative name. Any other absolute path wins: "/home/u/Pictures/Trip/Day 1"
// lies two levels down and is taken as typed. At the root, "/Imported" is a direct child, so "/"
// results. With no folder shown the chosen path is used, less its trailing slash.
TEST(ImportDestination, TheShownFolderUnlessAnotherWasTyped) {
  const struct {
    const char *shown, *chosen, *destination;
  } cases[] = {
      {"/home/u/Pictures", "/home/u/Pictures/Trip", "/home/u/Pictures"},  // a folder only selected
      {"/home/u/Pictures", "/home/u/Pictures/", "/home/u/Pictures"},
      {"/home/u/Pictures", "", "/home/u/Pictures"},
      {"/home/u/Pictures", "Trip", "/home/u/Pictures"},
      {"/home/u/Pictures", "/home/u/Imported", "/home/u/Imported"},  // typed elsewhere
      {"/home/u/Pictures", "/home/u/Pictures/Trip/Day 1", "/home/u/Pictures/Trip/Day 1"},
      {"/", "/Imported", "/"},
      {"", "/home/u/Imported/", "/home/u/Imported"},
  };
  for (const auto& c : cases) EXPECT_EQ(importDestinationFolder(c.shown, c.chosen), c.destination) << c.chosen;
}

TEST_F(ShownFolder, CopyPutsTheShownFolderAndPasteCopiesFilesIntoIt) {
  const std::string shown = dir.file("shown folder");
  show(shown);
  ODMemoryPasteboard copied;
  ASSERT_TRUE(container->copyShownFolder(copied));
  EXPECT_EQ(copied.types(), std::vector<std::string>{kODFileNamesPboardType});
  // Even a single entry is closed by CR LF.
  EXPECT_EQ(copied.stringForType(kODFileNamesPboardType), ArchivedURL::fileURLStringFromPath(shown) + "\r\n");

  // Two files, one of them named with a space, pasted from another program's URI list.
  const std::string a = file("a b.txt", "first"), c = file("c.txt", "second");
  ODMemoryPasteboard pasteboard;
  // In a URI list a line that starts with # is a comment, so the paste has to skip the first line
  // and take two files from three lines.
  pasteboard.writeItems({{kODFileNamesPboardType, bytesOfText("# from a file manager\r\n" +
                                                             ArchivedURL::fileURLStringFromPath(a) + "\r\n" +
                                                             ArchivedURL::fileURLStringFromPath(c) + "\r\n")}});
  const std::string target = dir.file("target");
  show(target);
  // True tells that the paste was accepted. The files are looked at only after idle(), because the
  // copying may still be going on at this point.
  ASSERT_TRUE(container->pasteIntoShownFolder(pasteboard));
  ASSERT_TRUE(idle());
  // Hashing the source as well shows that it is still there, so the paste copied and did not move.
  EXPECT_EQ(test::sha256Of(a), test::sha256Of(target + "/a b.txt"));
  EXPECT_EQ(test::sha256Of(c), test::sha256Of(target + "/c.txt"));
  EXPECT_EQ(actions().undoManager().undoActionName(), "Copy Files");
  // Undo is an operation of its own and needs a second wait before its effect can be checked.
  ASSERT_TRUE(actions().undoManager().undo());
  ASSERT_TRUE(idle());
  EXPECT_FALSE(fs::exists(target + "/a b.txt"));
  EXPECT_TRUE(fs::exists(a));
}

// A file manager's clipboard names its files after "copy" or "cut": a copy leaves the
// source, a cut moves it here, and undo puts it back.
TEST_F(ShownFolder, FileManagerCopiesAndCutsPasteAsCopiesAndMoves) {
  // sourceStays serves twice: negated it is the expected move flag of the plan, and after the
  // paste it tells whether the source file still exists.
  struct Case {
    const char* verb;
    bool sourceStays;
    const char* undoName;
  };
  for (const Case& c : {Case{"copy", true, "Copy Files"}, Case{"cut", false, "Move Files"}}) {
    SCOPED_TRACE(c.verb);
    // Each verb gets its own source and target folder, so the second round cannot pass on files
    // left by the first.
    const std::string source = dir.file(std::string("from ") + c.verb);
    fs::create_directories(source);
    const std::string a = source + "/a.txt";
    std::ofstream(a) << "first";
    ODMemoryPasteboard pasteboard;
    // The file manager's own list wins over a plain URI list of other files.
    pasteboard.writeItems({{kODCopiedFilesPboardType, bytesOfText(std::string(c.verb) + "\n" +
                                                                  ArchivedURL::fileURLStringFromPath(a))},
                           {kODFileNamesPboardType, bytesOfText("file:///nowhere/else.txt\r\n")}});
    const std::string target = dir.file(std::string("into ") + c.verb);
    show(target);
    // Planning starts no operation and must leave the pasteboard usable, as the same one is pasted
    // right after.
    const ODBrowserFolderPaste plan = container->planFolderPaste(pasteboard);
    EXPECT_EQ(plan.files, std::vector<std::string>{a});
    EXPECT_EQ(plan.move, !c.sourceStays);
    ASSERT_TRUE(container->pasteIntoShownFolder(pasteboard));
    ASSERT_TRUE(idle());
    std::string pasted;
    // If the file is missing, the read fails quietly and the string stays empty, so the comparison
    // below reports it.
    std::getline(std::ifstream(target + "/a.txt"), pasted);
    EXPECT_EQ(pasted, "first");
    EXPECT_EQ(fs::exists(a), c.sourceStays);
    EXPECT_EQ(actions().undoManager().undoActionName(), c.undoName);
    // After undo both verbs must end alike: nothing in the target, and the source in its place.
    ASSERT_TRUE(actions().undoManager().undo());
    ASSERT_TRUE(idle());
    EXPECT_FALSE(fs::exists(target + "/a.txt"));
    EXPECT_TRUE(fs::exists(a));
  }
}

// An item list takes precedence over a file list on the same pasteboard, even when none of its
// paths can be resolved. Falling back to the files would copy something other than the items that
// were put there.
TEST_F(ShownFolder, ItemPathsTheViewDoesNotKnowStartNothingAndAreNotReadAsFiles) {
  const std::string a = file("a.txt", "first");
  const std::string target = dir.file("target");
  show(target);
  ODMemoryPasteboard pasteboard;
  pasteboard.writeItems({{kODItemsPboardType, bytesOfText("/camera/unknown/IMG_1.JPG\n")},
                         {kODFileNamesPboardType, bytesOfText(ArchivedURL::fileURLStringFromPath(a) + "\r\n")}});
  const ODBrowserFolderPaste plan = container->planFolderPaste(pasteboard);
  // The plan still says that it came from an item list, while its three lists are empty. That pair
  // separates unknown items from a pasteboard with nothing to paste.
  EXPECT_TRUE(plan.itemList);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_TRUE(plan.serviceItems.empty() && plan.cameraItems.empty());
  EXPECT_FALSE(container->pasteIntoShownFolder(pasteboard));
  // A copy started by mistake gets the time to finish here; without the wait, the missing file
  // below would prove little.
  ASSERT_TRUE(idle());
  EXPECT_FALSE(fs::exists(target + "/a.txt"));
}

// The pasteboard holds a valid file throughout, so each refusal comes from the destination and not
// from the content.
TEST_F(ShownFolder, NothingIsPastedIntoALogicalOrReadOnlyFolder) {
  const std::string a = file("a.txt", "first");
  ODMemoryPasteboard pasteboard;
  pasteboard.writeItems({{kODFileNamesPboardType, bytesOfText(ArchivedURL::fileURLStringFromPath(a) + "\n")}});
  container->browseRoot();
  // The current item may be null while the root is being opened, so it is tested before it is
  // asked.
  ASSERT_TRUE(test::pumpUntil([&] { return container->currentItem() && container->currentItem()->isLogical(); }));
  EXPECT_FALSE(container->pasteDestination());
  EXPECT_FALSE(container->pasteIntoShownFolder(pasteboard));
  ODMemoryPasteboard copied;
  EXPECT_FALSE(container->copyShownFolder(copied));  // the computer is no folder on disk
  // A refused copy must leave the pasteboard untouched, not write an empty list to it.
  EXPECT_TRUE(copied.types().empty());

  // The superuser writes into any folder: the read-only case stands for other users only.
  if (::geteuid() == 0) return;
  const std::string locked = dir.file("locked");
  fs::create_directories(locked);
  // Read and execute rights let the folder be opened and listed, so show() can reach it; the
  // missing write right is what makes the paste fail.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  show(locked);
  EXPECT_FALSE(container->pasteIntoShownFolder(pasteboard));
  // Full rights return so that the mode does not hinder later removal. This line is reached even
  // when show() fails, as its ASSERT leaves only show().
  fs::permissions(locked, fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(locked + "/a.txt"));
}

// Sorting makes the result independent of the order of arrival. It compares bytes, so capitals
// come before small letters: "IMG_0104.jpg" stands before "img_0102.JPG". Expected lists have to
// be written in that order.
std::vector<std::string> shownNames(ODItemDataSource& source) {
  std::vector<std::string> names;
  for (long i = 0; i < source.numberOfItemsInBrowserView(); ++i) names.push_back(source.browserViewObjectAtIndex(i)->fileName());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ShownFolder, TheSearchPanelStartsFromTheShownFolderAndIsMadeOnce) {
  const std::string shown = dir.file("photos");
  show(shown);
  container->showSearchController();
  ODSearchController* panel = container->searchController();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->searchPath(), shown);
  container->showSearchController();  // a second call makes no other panel
  EXPECT_EQ(container->searchController(), panel);
  // Opened while the results are shown, the panel keeps its own default scope.
  container->loadResults({});
  // The panel must go first: showSearchController() keeps an existing one, which would still carry
  // the photos folder as its path.
  container->removeSearchController();
  container->activeDataSource()->setCurrentItem(container->resultsFolder());
  container->showSearchController();
  ASSERT_TRUE(container->searchController());
  // An empty search path means that no single folder limits the search.
  EXPECT_FALSE(container->searchController()->searchPath());
  container->removeSearchController();
  // From a logical folder (the computer) the whole computer is searched.
  container->browseRoot();
  container->showSearchController();
  EXPECT_FALSE(container->searchController()->searchPath());
  // Without a search path the list of scopes begins with the home folder.
  EXPECT_EQ(container->searchController()->searchScopes().front(), std::string(std::getenv("HOME")));
}

TEST_F(ShownFolder, ASearchFillsTheResultsAndBackAfterLeavingThemSearchesAgain) {
  const std::string shown = dir.file("photos");
  // Two names at the top match "img_01" when case is ignored, and IMG_0104.jpg matches one level
  // down. IMG_0200.jpg fails on its text and .IMG_0103.jpg is left out as hidden.
  for (const char* name : {"IMG_0101.jpg", "img_0102.JPG", "IMG_0200.jpg", ".IMG_0103.jpg", "deep/IMG_0104.jpg"}) {
    fs::create_directories(fs::path(shown + "/" + name).parent_path());
    std::ofstream(shown + "/" + name) << name;
  }
  // A link to a folder outside is not followed.
  const std::string outside = dir.file("outside");
  fs::create_directories(outside);
  std::ofstream(outside + "/IMG_0105.jpg") << "x";
  fs::create_directory_symlink(outside, shown + "/link");
  show(shown);
  container->showSearchController();
  container->searchController()->setSearchForString("img_01");
  ODItemDataSource& source = *container->activeDataSource();
  // The results folder becomes current as soon as the text is set, before the search has ended, so
  // no wait comes first.
  EXPECT_EQ(source.currentItem(), container->resultsFolder());
  const std::vector<std::string> found = {"IMG_0101.jpg", "IMG_0104.jpg", "img_0102.JPG"};
  ASSERT_TRUE(test::pumpUntil([&] { return !container->searchController()->isGathering(); }));
  EXPECT_EQ(shownNames(source), found);

  // The last load wins.
  container->loadResults({shown + "/IMG_0200.jpg"});
  EXPECT_EQ(shownNames(source), std::vector<std::string>{"IMG_0200.jpg"});
  // The path that does not exist is dropped without failing the rest of the load.
  container->loadResults({shown + "/IMG_0101.jpg", shown + "/missing.jpg"});
  EXPECT_EQ(shownNames(source), std::vector<std::string>{"IMG_0101.jpg"});

  // A row narrows the search (the name's case does not matter).
  const ODSearchCriterion row{ODSearchCriterion::Attribute::kName, ODSearchCriterion::TextOperator::kEndsWith, "1.JPG"};
  container->searchController()->setCriteria({row});
  ASSERT_TRUE(test::pumpUntil([&] { return !container->searchController()->isGathering(); }));
  EXPECT_EQ(shownNames(source), std::vector<std::string>{"IMG_0101.jpg"});

  // Leaving the results closes the panel; Back shows them and runs the search again, with
  // its rows.
  container->setCurrentPath(outside);
  ASSERT_TRUE(test::pumpUntil([&] { return container->currentAvailableFolderPath() == outside; }));
  EXPECT_FALSE(container->isFindPanelVisible());
  source.backward();
  // The panel is fetched from the container again for each check, because the earlier one was
  // closed and a pointer kept from before could be stale.
  ASSERT_TRUE(container->isFindPanelVisible());
  EXPECT_EQ(source.currentItem(), container->resultsFolder());
  EXPECT_EQ(container->searchController()->searchForString(), "img_01");
  EXPECT_EQ(container->searchController()->searchPath(), shown);
  EXPECT_EQ(container->searchController()->criteria(), std::vector<ODSearchCriterion>{row});
  ASSERT_TRUE(test::pumpUntil([&] { return !container->searchController()->isGathering(); }));
  EXPECT_EQ(shownNames(source), std::vector<std::string>{"IMG_0101.jpg"});
  // Done closes the panel and goes back to the folder searched.
  container->searchController()->done();
  EXPECT_FALSE(container->isFindPanelVisible());
  EXPECT_EQ(source.currentPath(), shown);
}

// The shown folder's parent read anew (the folder tree's later load of a window just
// opened) leaves a new item of the shown folder, which the data source takes at the next
// change of any folder: a search typed at that moment stays open and fills the results.
TEST_F(ShownFolder, ASearchBegunAsTheShownFolderIsReadAnewStaysOpen) {
  const std::string shown = dir.file("photos");
  fs::create_directories(shown);
  std::ofstream(shown + "/IMG_0101.jpg") << "x";
  show(shown);
  ODItemDataSource& source = *container->activeDataSource();
  // Taken before the reload, this is the item the data source still shows once its parent has made
  // a new one.
  const ODItem::Ptr before = source.currentItem();
  auto parent = std::dynamic_pointer_cast<ODFolderItem>(before->parent());
  ASSERT_TRUE(parent);
  // Nothing is pumped between the reload and the search, so the change to the new item is still
  // pending when the search begins. A wait here would remove the situation under test.
  parent->reloadContents();
  container->showSearchController();
  container->searchController()->setSearchForString("img_01");
  // If taking the new item counted as leaving the results, the panel would already be gone here.
  ASSERT_TRUE(container->searchController());
  EXPECT_EQ(source.currentItem(), container->resultsFolder());
  ASSERT_TRUE(test::pumpUntil([&] { return !container->searchController()->isGathering(); }));
  EXPECT_EQ(shownNames(source), std::vector<std::string>{"IMG_0101.jpg"});
  // Done goes back to the folder, now its new item.
  container->searchController()->done();
  EXPECT_FALSE(container->isFindPanelVisible());
  EXPECT_EQ(source.currentPath(), shown);
}

TEST_F(ShownFolder, TheFlatViewListsEveryVisibleFileBelowTheFolder) {
  const std::string shown = dir.file("tree");
  // d.jpg has a visible name but lies in a hidden folder, and .e.jpg is hidden in a visible one;
  // neither may appear. The empty folder made below must add no entry either.
  for (const char* name : {"a.jpg", "one/b.jpg", "one/two/c.jpg", ".hidden/d.jpg", "one/.e.jpg"}) {
    fs::create_directories(fs::path(shown + "/" + name).parent_path());
    std::ofstream(shown + "/" + name) << name;
  }
  fs::create_directories(shown + "/empty");
  show(shown);
  container->showInFlatView();
  ODItemDataSource& source = *container->activeDataSource();
  EXPECT_EQ(source.currentItem(), container->flatFolder());
  EXPECT_EQ(container->flatViewSourcePath(), shown);
  const std::vector<std::string> all = {"a.jpg", "b.jpg", "c.jpg"};
  // The list fills over time, so it is polled until it equals the expected names.
  ASSERT_TRUE(test::pumpUntil([&] { return shownNames(source) == all; }));
  // Back is the folder the flat view was made of.
  source.backward();
  EXPECT_EQ(container->currentAvailableFolderPath(), shown);
}

// Criteria rows search without a text: a row with nothing to compare starts nothing; rows
// on the name and the modification date find files and folders alike, in Items Found, and
// a row on the kind keeps the pictures.
TEST_F(ShownFolder, CriteriaRowsSearchWithoutText) {
  const std::string shown = dir.file("photos");
  // sub.jpg is a folder whose name ends like a picture's, there to show that rows on name and date
  // find folders too. The files hold only their own name as text.
  for (const char* name : {"a.JPG", "b.jpg", "c.png", "sub.jpg/d.jpg"}) {
    fs::create_directories(fs::path(shown + "/" + name).parent_path());
    std::ofstream(shown + "/" + name) << name;
  }
  // 24 * 400 hours set b.jpg 400 days back, so the date row alone excludes it. Starting from the
  // file's own time avoids converting between clocks.
  const auto old = fs::last_write_time(shown + "/b.jpg") - std::chrono::hours(24 * 400);
  fs::last_write_time(shown + "/b.jpg", old);
  show(shown);
  container->showSearchController();
  ODSearchController& panel = *container->searchController();
  using A = ODSearchCriterion::Attribute;
  ODSearchCriterion name;
  name.attribute = A::kName;
  name.textOperator = ODSearchCriterion::TextOperator::kEndsWith;
  // The row has an operator but an empty text, so there is nothing to compare and no search may
  // start.
  panel.setCriteria({name});
  EXPECT_FALSE(panel.isGathering());
  EXPECT_FALSE(panel.hasSomethingToSearch());
  name.text = ".jpg";
  ODSearchCriterion thisYear;
  thisYear.attribute = A::kModified;
  thisYear.dateType = int(ODDateRowType::kWithinLast);
  thisYear.count = 30;
  // An item has to satisfy both rows: c.png fails on the name and b.jpg on the date, which leaves
  // a.JPG, d.jpg and the folder sub.jpg.
  panel.setCriteria({name, thisYear});
  ODItemDataSource& source = *container->activeDataSource();
  EXPECT_EQ(source.currentItem(), container->resultsFolder());
  EXPECT_EQ(container->resultsFolder(), source.rootItem()->spotlightItem());
  ASSERT_TRUE(test::pumpUntil([&] { return !panel.isGathering(); }));
  EXPECT_EQ(shownNames(source), (std::vector<std::string>{"a.JPG", "d.jpg", "sub.jpg"}));
  ODSearchCriterion image;
  // This row needs neither text nor operator. It drops the folder sub.jpg but keeps the two files,
  // although their content is plain text and no image data.
  image.attribute = A::kImage;
  panel.setCriteria({name, thisYear, image});
  ASSERT_TRUE(test::pumpUntil([&] { return !panel.isGathering(); }));
  EXPECT_EQ(shownNames(source), (std::vector<std::string>{"a.JPG", "d.jpg"}));
  panel.done();
  EXPECT_FALSE(container->isFindPanelVisible());
}

// The search text finds photos by what their metadata says, through the program's own
// readers (exiftool writes it), and a repeat search sees a caption changed since.
TEST_F(ShownFolder, TheSearchTextFindsPhotosByTheirKeywordsCaptionsAndCamera) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("convert"), "ExifTool and ImageMagick");
  const std::string shown = dir.file("photos");
  fs::create_directories(shown);
  const std::string plain = shown + "/plain.jpg";
  // The tagged photos are copies of this one picture, so a match can come only from a name or a
  // written tag.
  ASSERT_TRUE(test::runCommand("convert -size 32x24 xc:teal " + plain));
  const struct {
    const char* name;
    // These options pass through a shell, so values with spaces need the single quotes. Giving
    // Keywords twice writes two entries.
    const char* tags;
  } photos[] = {{"keyword.jpg", "-IPTC:Keywords=Sea -IPTC:Keywords=Lighthouse"},
                {"caption.jpg", "-IPTC:Caption-Abstract='Boats in the harbour'"},
                {"title.jpg", "-IPTC:ObjectName='Café Lumière' -IPTC:City=Brest"},
                {"camera.jpg", "-EXIF:Make=NIKON -EXIF:Model='D850'"}};
  // The tags are written only if the copy succeeded. Without -overwrite_original ExifTool would
  // leave a backup of each photo in the searched folder.
  for (const auto& p : photos)
    ASSERT_TRUE(test::runCommand("cp " + plain + " " + shown + "/" + p.name + " && exiftool -q -overwrite_original " +
                                 p.tags + " " + shown + "/" + p.name));
  show(shown);
  container->showSearchController();
  ODSearchController& panel = *container->searchController();
  ODItemDataSource& source = *container->activeDataSource();
  // The text is emptied first, so that searching for the same word twice is a change and runs
  // again. EXPECT is used because ASSERT cannot stand in a lambda that returns a value.
  const auto search = [&](const std::string& text) {
    panel.setSearchForString("");
    panel.setSearchForString(text);
    EXPECT_TRUE(test::pumpUntil([&] { return !panel.isGathering(); }));
    return shownNames(source);
  };
  EXPECT_EQ(search("lighthouse"), std::vector<std::string>{"keyword.jpg"});
  EXPECT_EQ(search("HARB"), std::vector<std::string>{"caption.jpg"});
  // The stored title has accents and capitals, the typed text has neither, and they must still
  // match.
  EXPECT_EQ(search("cafe lumiere"), std::vector<std::string>{"title.jpg"});
  EXPECT_EQ(search("brest"), std::vector<std::string>{"title.jpg"});
  // The words may lie in different fields of one photo: the make gives "nikon" and the model
  // "d850".
  EXPECT_EQ(search("nikon d850"), std::vector<std::string>{"camera.jpg"});
  // Every word must be found in the same photo. "sea" belongs to keyword.jpg and "boats" to
  // caption.jpg, so nothing is left.
  EXPECT_EQ(search("sea boats"), std::vector<std::string>{});
  // plain.jpg was already searched for this word without a match, so finding it now requires its
  // metadata to be read afresh.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -IPTC:Caption-Abstract='Lighthouse at night' " + plain));
  EXPECT_EQ(search("lighthouse"), (std::vector<std::string>{"keyword.jpg", "plain.jpg"}));
  // Rows on any EXIF or IPTC field read the same values.
  using A = ODSearchCriterion::Attribute;
  using Op = ODSearchCriterion::TextOperator;
  // With the text gone, the rows alone decide what is found.
  panel.setSearchForString("");
  // kIs compares a whole field without regard to case, as "nikon" with NIKON, while kContains
  // accepts "harbour" within the longer caption.
  for (const auto& [row, expected] : {std::pair{ODSearchCriterion{A::kAnyEXIF, Op::kIs, "nikon"}, "camera.jpg"},
                                      std::pair{ODSearchCriterion{A::kAnyIPTC, Op::kContains, "harbour"}, "caption.jpg"},
                                      std::pair{ODSearchCriterion{A::kAnyMetadata, Op::kIs, "brest"}, "title.jpg"}}) {
    panel.setCriteria({row});
    EXPECT_TRUE(test::pumpUntil([&] { return !panel.isGathering(); }));
    EXPECT_EQ(shownNames(source), std::vector<std::string>{expected}) << row.text;
  }
  panel.done();
}

}  // namespace
}  // namespace od
