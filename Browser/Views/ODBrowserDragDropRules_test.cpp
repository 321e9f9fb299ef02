#include "Browser/Views/ODBrowserDragDropRules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"
#include "Browser/Views/ODBrowserDragDropTestSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;
namespace DD = ODBrowserDragDropRules;

TEST(BrowserDragDropRules, PlacesCompareTheirThirdComponentOrElseTheirDevice) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"/home/ann/Pictures/a.jpg", "/home/ann/Desktop", true},
      {"/home/ann/a.jpg", "/home/bob/Pictures", false},
      {"/dev/shm/x.jpg", "/home/ann/Pictures", false},
      {"/media/disk/a", "/media/disk", true},
      {"/usr", "/usr/share/doc", true},      // one device, one path too short
      {"/dev/shm", "/usr/share/doc", false},  // tmpfs against the disk
      {"/proc", "/usr", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DD::isSamePlace(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(BrowserDragDropRules, HeldKeysRestrictTheSourceMask) {
  const std::uint32_t all = kODDragOperationCopy | kODDragOperationLink | kODDragOperationMove;
  struct Case {
    bool command, option, control;
    std::uint32_t mask, expected;
  } cases[] = {
      {false, false, false, all, all},
      {true, false, false, all, all},
      {false, true, false, all, kODDragOperationCopy},
      {true, true, false, all, kODDragOperationLink},
      {false, false, true, all, kODDragOperationLink},
      // A restriction the source does not allow leaves its mask.
      {true, true, false, kODDragOperationCopy, kODDragOperationCopy},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DD::maskForModifiers(c.mask, c.command, c.option, c.control), c.expected)
        << c.command << c.option << c.control;
}

TEST(BrowserDragDropRules, GPSPositionsAndFileNamesOnThePasteboard) {
  EXPECT_EQ(DD::gpsText(48.5, -11.25), "48.50000000,-11.25000000");
  ODMemoryPasteboard board;
  board.writeItems({{kODPasteboardTypeString, {'1', '2', '.', '5', ',', '-', '3'}}});
  EXPECT_EQ(DD::gpsDataForPaste(board), DD::gpsBytes(12.5, -3));
  // The binary form wins over the text; a block of another length is no position.
  board.writeItems({{kODPasteboardTypeGPS, DD::gpsBytes(1, 2)}, {kODPasteboardTypeString, {'5', ',', '5', '5', '5'}}});
  EXPECT_EQ(DD::gpsDataForPaste(board), DD::gpsBytes(1, 2));
  board.writeItems({{kODPasteboardTypeGPS, {1, 2, 3}}});
  EXPECT_EQ(DD::gpsDataForPaste(board), std::nullopt);
  board.writeItems({{kODPasteboardTypeString, {'9', '1', ',', '0', '0', '0'}}});
  EXPECT_EQ(DD::gpsDataForPaste(board), std::nullopt);

  const std::vector<std::string> paths{"/tmp/a b/ü#1.jpg", "/x"};
  const std::string list = DD::uriListOfPaths(paths);
  EXPECT_EQ(list, "file:///tmp/a%20b/%C3%BC%231.jpg\r\nfile:///x\r\n");
  EXPECT_EQ(DD::pathsOfURIList("# comment\r\n" + list + "http://host/y\r\n"), paths);
}

class BrowserDragDrop : public test::BrowserFolderFixture {
 protected:
  void TearDown() override {
    for (const std::string& p : immutable) test::setImmutable(p, false);
    BrowserFolderFixture::TearDown();
  }
  /// The view over the folder, once its files are in place.
  ODBrowserViewCore& view() {
    if (!view_) {
      view_ = std::make_unique<ODBrowserViewCore>();
      view_->setDataSource(showFolder());
      drops_ = std::make_unique<ODBrowserDragDrop>(*view_);
    }
    return *view_;
  }
  ODBrowserDragDrop& drops() { return view(), *drops_; }
  std::int64_t indexOf(const std::string& name) {
    for (std::int64_t i = 0; i < view().numberOfItems(); ++i)
      if (view().itemAtIndex(i)->url() == dir + "/" + name) return i;
    ADD_FAILURE() << name << " is not shown";
    return kODBrowserNotFound;
  }
  void select(std::initializer_list<const char*> names) {
    for (const auto& item : view().allItems()) item->setSelected(false);
    for (const char* name : names) view().itemAtIndex(indexOf(name))->setSelected(true);
  }
  std::vector<std::string> makeImages(std::initializer_list<const char*> names) {
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back(dir + "/" + name);
    EXPECT_TRUE(test::makeJPEGs(scratch.path(), paths));
    return paths;
  }
  std::vector<std::string> immutable;
  std::unique_ptr<ODBrowserViewCore> view_;
  std::unique_ptr<ODBrowserDragDrop> drops_;
};

// A shown folder that lets nothing go offers copy and link only; a locked file in the
// selection takes move away; otherwise a drag offers copy, link and move (and delete
// outside the program).
TEST_F(BrowserDragDrop, SourceMaskFollowsTheShownFolderAndTheSelection) {
  test::writeText(dir + "/plain.jpg", "x");
  test::writeText(dir + "/locked.jpg", "x");
  fs::create_directories(dir + "/Fixed");
  test::writeText(dir + "/Fixed/inside.jpg", "x");
  if (!test::setImmutable(dir + "/locked.jpg", true)) GTEST_SKIP() << "needs the immutable attribute";
  immutable = {dir + "/locked.jpg", dir + "/Fixed"};
  ASSERT_TRUE(test::setImmutable(dir + "/Fixed", true));

  const std::uint32_t copyLink = kODDragOperationCopy | kODDragOperationLink;
  select({"plain.jpg"});
  EXPECT_EQ(drops().sourceOperationMask(true), copyLink | kODDragOperationMove);
  EXPECT_EQ(drops().sourceOperationMask(false), copyLink | kODDragOperationMove | kODDragOperationDelete);
  select({"plain.jpg", "locked.jpg"});
  EXPECT_EQ(drops().sourceOperationMask(false), copyLink);

  ODBrowserViewCore fixed;
  auto inside = ODItemDataSource::make();
  inside->setCurrentPath(dir + "/Fixed");
  fixed.setDataSource(inside);
  ASSERT_EQ(fixed.numberOfItems(), 1);
  fixed.itemAtIndex(0)->setSelected(true);
  EXPECT_EQ(ODBrowserDragDrop(fixed).sourceOperationMask(false), copyLink);
}

// A camera's pictures dragged in (their item URLs) are copied into a folder that takes
// files, never onto a camera or another logical folder; a drag without a camera's items
// offers none.
TEST_F(BrowserDragDrop, CameraPicturesDropAsCopiesOnFoldersOnly) {
  fs::create_directories(dir + "/Sub");
  test::writeText(dir + "/plain.jpg", "x");
  drops();
  EXPECT_TRUE(drops().cameraDragList().empty());
  select({"plain.jpg"});
  EXPECT_TRUE(drops().cameraDragList().empty());
  ODBrowserDragInfo drag;
  drag.cameraItems = {"ordalith-devices:/Devices/Directory Browse/a.jpg"};
  drag.sourceMask = kODDragOperationCopy;
  EXPECT_EQ(drops().dragOperation(drag), kODDragOperationCopy);
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("Sub")), kODDragOperationCopy);
  EXPECT_EQ(view().highlightedIndex(), indexOf("Sub"));
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("plain.jpg")), kODDragOperationCopy);  // onto the shown folder
  EXPECT_EQ(view().highlightedIndex(), kODBrowserNotFound);
  drops().draggingEnded();
}

// A selection dragged within its view: onto a subfolder it moves there and the item
// after the last moved one is selected; over its own items or empty space it is refused.
TEST_F(BrowserDragDrop, DropsFromTheSameViewMoveIntoASubfolderOnly) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) test::writeText(dir + "/" + name, name);
  fs::create_directories(dir + "/sub");
  select({"a.jpg", "b.jpg"});
  ODBrowserDragInfo drag;
  drag.types = {kODFileNamesPboardType, kODPasteboardTypeString};
  drag.paths = {dir + "/a.jpg", dir + "/b.jpg"};
  drag.sourceMask = drops().sourceOperationMask(true);
  drag.fromThisView = true;

  EXPECT_EQ(drops().draggingUpdated(drag, kODBrowserNotFound), kODDragOperationNone);
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("a.jpg")), kODDragOperationNone);
  EXPECT_EQ(view().highlightedIndex(), kODBrowserNotFound);
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("sub")), kODDragOperationMove);
  EXPECT_EQ(view().highlightedIndex(), indexOf("sub"));

  const auto follower = view().itemAtIndex(indexOf("c.jpg"));
  ASSERT_TRUE(drops().performDragOperation(drag));
  drops().draggingEnded();
  EXPECT_EQ(view().highlightedIndex(), kODBrowserNotFound);
  EXPECT_TRUE(follower->isSelected());
  ASSERT_TRUE(test::browserWorkIsDone());
  EXPECT_EQ(test::namesIn(dir + "/sub"), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(fs::exists(dir + "/a.jpg"));
}

// Text dropped on images: a © text on a selected image becomes the copyright notice of
// every selected image; other text on an unselected image its keywords only. A folder
// takes no text.
TEST_F(BrowserDragDrop, DroppedTextBecomesCopyrightOrKeywords) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "Debian's libimage-exiftool-perl");
  const auto images = makeImages({"i1.jpg", "i2.jpg", "i3.jpg", "i4.jpg"});
  fs::create_directories(dir + "/Folder");
  select({"i1.jpg", "i2.jpg", "i3.jpg"});
  ODBrowserDragInfo drag;
  drag.types = {kODPasteboardTypeString};
  drag.sourceMask = kODDragOperationCopy;

  drag.text = "\xC2\xA9 2026 Ann Example";
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("Folder")), kODDragOperationNone);
  EXPECT_EQ(view().highlightedIndex(), kODBrowserNotFound);
  EXPECT_FALSE(drops().performDragOperation(drag));
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("i2.jpg")), kODDragOperationGeneric);
  ASSERT_TRUE(drops().performDragOperation(drag));
  ASSERT_TRUE(test::browserWorkIsDone());

  drag.text = "sea, sun";
  EXPECT_EQ(drops().draggingUpdated(drag, indexOf("i4.jpg")), kODDragOperationGeneric);
  ASSERT_TRUE(drops().performDragOperation(drag));
  ASSERT_TRUE(test::browserWorkIsDone());

  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(test::exifTag(images[std::size_t(i)], "IPTC:CopyrightNotice"), "\xC2\xA9 2026 Ann Example") << i;
    EXPECT_EQ(test::exifTag(images[std::size_t(i)], "IPTC:Keywords"), "") << i;
  }
  EXPECT_EQ(test::exifTag(images[3], "IPTC:Keywords"), "sea, sun");
  EXPECT_EQ(test::exifTag(images[3], "IPTC:CopyrightNotice"), "");
}

// A view whose dropped item becomes the shown folder asks its delegate to show the one
// dropped folder, else the folder holding the first dropped item; its own drags do not.
TEST_F(BrowserDragDrop, ADroppedItemCanBecomeTheShownFolder) {
  struct Shower : ODBrowserViewDelegate {
    std::vector<std::string> shown;
    bool setCurrentPathForBrowserView(const std::string& path, ODBrowserViewCore&) override {
      shown.push_back(path);
      return true;
    }
  };
  const std::string other = scratch.path();
  fs::create_directories(other + "/Folder");
  fs::create_directories(other + "/Bundle/Contents");
  test::writeText(other + "/a.jpg", "a");
  test::writeText(other + "/Folder/b.jpg", "b");
  auto shower = std::make_shared<Shower>();
  view().setDelegate(shower);
  drops().setDroppedItemMakesRoot(true);
  ODBrowserDragInfo drag;
  drag.types = {kODFileNamesPboardType, kODPasteboardTypeString};
  drag.sourceMask = kODDragOperationCopy;
  EXPECT_EQ(drops().draggingUpdated(drag, 0), kODDragOperationMove);
  EXPECT_EQ(view().highlightedIndex(), kODBrowserNotFound);
  for (const auto& paths : std::vector<std::vector<std::string>>{
           {other + "/Folder/b.jpg", other + "/a.jpg"}, {other + "/Folder"}, {other + "/Bundle"}}) {
    drag.paths = paths;
    EXPECT_TRUE(drops().performDragOperation(drag)) << paths.front();
  }
  EXPECT_EQ(shower->shown, (std::vector<std::string>{other + "/Folder", other + "/Folder", other}));
  drag.fromThisView = true;
  EXPECT_FALSE(drops().performDragOperation(drag));
  drag.fromThisView = false;
  drag.types = {kODPasteboardTypeString};
  drag.text = "words";
  EXPECT_FALSE(drops().performDragOperation(drag));
  EXPECT_EQ(shower->shown.size(), 3u);
}

}  // namespace
}  // namespace od
