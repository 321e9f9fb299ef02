/*
 * Drives the view core over a real folder of seven files and one subfolder and checks what it
 * answers and what it asks of others. The fixture writes the folder, points a data source at it
 * and then connects a view whose overrides record redraws and preview requests instead of carrying
 * them out. The tests change selection flags, load mode or user defaults, call the core and
 * compare the recordings. User defaults, the notification centre and the main queue are shared by
 * the whole process, so settings are removed again afterwards and queued work is drained at fixed
 * points.
 */
#include "Browser/Views/ODBrowserViewCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Supplies the hooks the core leaves to concrete views. Preview requests end here, so no picture
// is ever made and a later validation of the same items asks again.
struct RecordingView : ODBrowserViewCore {
  struct Request {
    std::string name;
    std::uint32_t type;
    // In device pixels: the 100 by 60 point icon at scale 2 arrives as 200 by 120.
    CGSize size;
  };
  void invalidateItemWithIndex(std::int64_t index) override { invalidated.push_back(index); }
  QSizeF getIconSize() override { return {100, 60}; }
  double backingScaleFactor() const override { return 2; }
  void requestPreview(const ODItem::Ptr& item, CGSize size, bool, std::uint32_t type) override {
    requests.push_back({item->displayName(), type, size});
  }
  void validateVisiblePreviewImages() override { ++visibleValidations; }
  // The x coordinate serves as the item index: {4, 0} hits item 4, a negative x is empty space,
  // and an x past the end finds nothing because itemAtIndex answers null there.
  ODItem::Ptr itemAtLocation(QPointF p) const override { return p.x() < 0 ? nullptr : itemAtIndex(std::int64_t(p.x())); }
  // Ignores the extend flag. A null item equals none of the shown ones, so passing null clears the
  // selection; the flags are written directly, without a selection notice.
  void selectItem(const ODItem::Ptr& item, bool) override {
    for (const auto& each : allItems()) each->setSelected(each == item);
  }
  void setNeedsDisplay() override { ++redraws; }
  // Answers the first request recorded under that name, so requests must be cleared between
  // passes; 0 means there was none.
  std::uint32_t typeOf(const std::string& name) const {
    for (const auto& r : requests)
      if (r.name == name) return r.type;
    return 0;
  }
  std::vector<std::int64_t> invalidated;
  std::vector<Request> requests;
  int visibleValidations = 0, redraws = 0;
};

struct RecordingDelegate : ODBrowserViewDelegate {
  std::int64_t browserViewIndexForPath(ODBrowserViewCore&, const std::string& path) override {
    asked.push_back(path);
    return answer;
  }
  void browserViewIsChangingResponderState(ODBrowserViewCore&, bool becoming) override { states.push_back(becoming); }
  // Hands out a copy: the enabled flags and titles the core fills in do not reach this menu, and
  // the next call starts from the same entries.
  std::optional<ODBrowserMenu> contextMenuForBrowserView(ODBrowserViewCore&) override { return menu; }
  std::int64_t answer = 4;
  std::vector<std::string> asked;
  std::vector<bool> states;
  ODBrowserMenu menu;
};

class BrowserViewCore : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    // Runs work already queued before the view is connected, so that it cannot add to a test's
    // recordings.
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
    dir = users.home() + "/Shown";
    fs::create_directories(dir + "/sub");
    // Seven one-byte files plus "sub" make eight items, indexes 0 to 7. Each temporary stream
    // closes at the end of its statement, so the files are complete before the source reads the
    // folder.
    for (int i = 1; i <= 7; ++i) std::ofstream(dir + "/p" + std::to_string(i) + ".jpg") << "x";
    source = ODItemDataSource::make();
    // The path comes before the connection: setDataSource reloads the view, and that reload is
    // where the item count is read.
    source->setCurrentPath(dir);
    view.setDataSource(source);
  }
  // Also runs after a failed assertion, which is why keys that only single tests set are listed
  // here. The view and source are still alive during the drain, as members are destroyed later.
  void TearDown() override {
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODMapKitEnabled", "ODBrowserCacheOnDisk",
                            "ODBrowserThumbnailsCreationMode"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    drainMainQueue();
  }
  // Replaces the selection by writing the items' flags, which is where the core reads it; no
  // notice is posted. Indexes must name shown items, since the result of itemAtIndex is used
  // unchecked.
  void select(std::initializer_list<std::int64_t> indexes) {
    for (const auto& item : view.allItems()) item->setSelected(false);
    for (std::int64_t i : indexes) view.itemAtIndex(i)->setSelected(true);
  }
  test::OwnUserFolders users;
  std::string dir;
  // The owning reference: the view keeps its source weakly. Declared before the view, it is also
  // destroyed after it.
  ODItemDataSource::Ptr source;
  RecordingView view;
};

TEST_F(BrowserViewCore, ItemAndSelectionQueriesOverARealFolder) {
  ASSERT_EQ(view.numberOfItems(), 8);
  EXPECT_FALSE(view.itemAtIndex(kODBrowserNotFound));
  EXPECT_FALSE(view.itemAtIndex(8));
  EXPECT_EQ(view.indexOfItem(nullptr), kODBrowserNotFound);
  EXPECT_EQ(view.indexOfItem(view.itemAtIndex(5)), 5);
  EXPECT_EQ(view.previewItem(), view.rootItem());
  EXPECT_EQ(view.firstSelectedItem(), kODBrowserNotFound);
  EXPECT_EQ(view.selectedItemsVerbose(), "");

  // Indexes count from 0, the text from 1, and neighbours join into a range: 0, 1, 2 become "1-3",
  // 4 becomes "5" and 7 becomes "8". The last item is included, so a run that ends with the list
  // is covered too.
  select({0, 1, 2, 4, 7});
  EXPECT_EQ(view.selectedItemsVerbose(), "1-3, 5, 8");
  EXPECT_EQ(view.firstSelectedItem(), 0);
  EXPECT_EQ(view.lastSelectedItem(), 7);
  EXPECT_EQ(view.selectedItemsInOrder().size(), 5u);
  EXPECT_EQ(view.firstItem(), view.itemAtIndex(0));
  select({3});
  EXPECT_EQ(view.selectedItemsVerbose(), "4");
  EXPECT_EQ(view.previewItem(), view.itemAtIndex(3));
}

// The delegate is held weakly: once its owner lets it go, the view has none and answers
// as without one.
TEST_F(BrowserViewCore, DropAreaIndexAndAWeakDelegate) {
  auto delegate = std::make_shared<RecordingDelegate>();
  view.setDelegate(delegate);
  // The result is one more than the delegate's index, here 4 + 1. Not-found comes back as 2^63, a
  // value that fits only because the result is unsigned.
  EXPECT_EQ(view.dropAreaIndexForPath(dir + "/p1.jpg"), 5u);
  delegate->answer = kODBrowserNotFound;
  EXPECT_EQ(view.dropAreaIndexForPath(dir + "/p1.jpg"), std::uint64_t(1) << 63);
  EXPECT_EQ(delegate->asked.size(), 2u);
  // This was the only strong reference, so the delegate is destroyed here and the view's weak one
  // expires.
  delegate.reset();
  EXPECT_FALSE(view.delegate());
  EXPECT_EQ(view.dropAreaIndexForPath(dir + "/p1.jpg"), std::uint64_t(1) << 63);
}

TEST_F(BrowserViewCore, HighlightRedrawsTheOldItemThenTheNew) {
  view.setHighlightedIndex(3);
  view.setHighlightedIndex(3);
  view.setHighlightedIndex(5);
  // The first change goes from no highlight to 3 and still reports the old index, so overrides
  // must accept kODBrowserNotFound. Setting 3 again adds nothing; going to 5 adds 3, then 5.
  EXPECT_EQ(view.invalidated, (std::vector<std::int64_t>{kODBrowserNotFound, 3, 3, 5}));
}

TEST_F(BrowserViewCore, ToolTipsPerItemAndTheirRemoval) {
  view.updateToolTipForRect(QRectF(10, 10, 16, 16), ODBrowserCellPart::gps, 2);
  view.updateToolTipForRect(QRectF(40, 10, 16, 16), ODBrowserCellPart::locked, 3);
  EXPECT_EQ(view.toolTipAt({12, 12}), view.toolTipStringForCellPart(ODBrowserCellPart::gps));
  EXPECT_FALSE(view.toolTipAt({12, 12}).empty());
  // Takes away only the tooltips of item 2; the one of item 3 at x 40 to 56 stays until the reload
  // drops it as well.
  view.removeToolTipsForItemWithIndex(2);
  EXPECT_TRUE(view.toolTipAt({12, 12}).empty());
  EXPECT_FALSE(view.toolTipAt({41, 12}).empty());
  view.reloadItems();
  EXPECT_TRUE(view.toolTipAt({41, 12}).empty());
}

TEST_F(BrowserViewCore, PreviewTypesFollowTheModeAndTheSelection) {
  view.setLoadMode(2);
  std::int64_t folder = kODBrowserNotFound, file = kODBrowserNotFound;
  // "sub" is the only folder; for files the last index seen wins, and any of them would do.
  for (std::int64_t i = 0; i < view.numberOfItems(); ++i)
    (view.itemAtIndex(i)->isFolder() ? folder : file) = i;
  ASSERT_NE(folder, kODBrowserNotFound);
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(folder), 1), 320u);
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(file), 1), 611u);
  view.itemAtIndex(file)->setSelected(true);
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(file), 1), 64510u);
  // The file is still selected, yet gets 611 and not 64510: preference 0 acts as mode 0, where the
  // selection does not count.
  view.setLoadMode(3);  // follows the preference
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(file), 0), 611u);
}

// One request per item at the icon size times the window's scale, typed by kind, mode
// and selection; a mode that chooses nothing keeps the type of the item before.
TEST_F(BrowserViewCore, PreviewRequestsByModeAndSelection) {
  // Only mode 2 tells selected files from the others. Mode 7 matches no choice, and its 65535 is
  // the type a pass starts with; it reaches p3 and p4 only because no folder precedes them in the
  // item order.
  const struct {
    std::int32_t mode;
    std::uint32_t selected, other;
  } modes[] = {{2, 64510, 611}, {1, 64510, 64510}, {0, 611, 611}, {7, 65535, 65535}};
  for (const auto& m : modes) {
    select({});
    view.itemForKey(dir + "/p3.jpg")->setSelected(true);
    view.setLoadMode(m.mode);
    view.requests.clear();
    view.validateItems(view.allItems());
    // Seven files and the folder. "sub" is still empty, so mode 1 finds no pictures in it to ask
    // for in addition.
    ASSERT_EQ(view.requests.size(), 8u) << m.mode;
    EXPECT_EQ(view.typeOf("p3.jpg"), m.selected) << m.mode;
    EXPECT_EQ(view.typeOf("p4.jpg"), m.other) << m.mode;
    EXPECT_EQ(view.typeOf("sub"), 320u) << m.mode;
    EXPECT_EQ(view.requests[0].size.width, 200);
    EXPECT_EQ(view.requests[0].size.height, 120);
  }
  // Mode 3 follows the preference; a folder that comes before a file in mode 7 leaves its
  // own type to it.
  UserDefaults::standardUserDefaults().setInteger(0, "ODBrowserThumbnailsCreationMode");
  view.setLoadMode(3);
  view.requests.clear();
  view.validateItems({view.itemForKey(dir + "/p3.jpg")});
  EXPECT_EQ(view.typeOf("p3.jpg"), 611u);
  view.setLoadMode(7);
  view.requests.clear();
  // The order matters: the folder sets the type to 320 and p1, for which mode 7 chooses nothing,
  // inherits it.
  view.validateItems({view.itemForKey(dir + "/sub"), view.itemForKey(dir + "/p1.jpg")});
  EXPECT_EQ(view.typeOf("p1.jpg"), 320u);
}

// A folder whose icon is made of its pictures: in mode 1 the pictures it still lacks are
// asked for as well, in mode 2 only the folder.
TEST_F(BrowserViewCore, FolderStepAsksForTheIconsPictures) {
  UserDefaults::standardUserDefaults().setBool(true, "ODBrowserCreateFolderIconWithImagePreview");
  // Written after the source was connected, so the folder's pictures have to be found when it is
  // validated.
  for (const char* name : {"in1.jpg", "in2.jpg"}) std::ofstream(dir + "/sub/" + name) << "x";
  const auto folder = view.itemForKey(dir + "/sub");
  for (std::int32_t mode : {1, 2}) {
    view.setLoadMode(mode);
    view.requests.clear();
    view.validateItems({folder});
    std::vector<std::string> names;
    for (const auto& r : view.requests) names.push_back(r.name + " " + std::to_string(r.type));
    // The pictures come first because the folder's files are validated while its own type is being
    // worked out, before its own request is sent.
    if (mode == 1)
      EXPECT_EQ(names, (std::vector<std::string>{"in1.jpg 64510", "in2.jpg 64510", "sub 320"}));
    else
      EXPECT_EQ(names, (std::vector<std::string>{"sub 320"}));
  }
  // TearDown does not list this key. The checks above are non-fatal, so a mismatch does not skip
  // the removal.
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCreateFolderIconWithImagePreview");
}

// With the database off the record is built from the item alone and never cached.
TEST_F(BrowserViewCore, PreviewRecordWithoutTheDatabase) {
  UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  // The search has no bound of its own and relies on SetUp having written p2.jpg.
  std::int64_t index = 0;
  while (view.itemAtIndex(index)->displayName() != "p2.jpg") ++index;
  const auto record = view.previewImageAtIndex(index);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name(), "p2.jpg");
  EXPECT_EQ(record->path(), dir + "/p2.jpg");
  EXPECT_EQ(record->fileModificationDate(), view.itemAtIndex(index)->fileModificationDate());
  EXPECT_FALSE(record->image());
  EXPECT_FALSE(view.itemAtIndex(index)->cacheGroup()->objectForKey(dir + "/p2.jpg"));
  // The first record is still held here, so a different pointer proves that a new one was built
  // and not that an address was reused.
  EXPECT_NE(view.previewImageAtIndex(index), record);
  EXPECT_FALSE(view.previewImageAtIndex(8));
  EXPECT_EQ(ODBrowserViewCore::defaultImage(), ODBrowserViewCore::defaultImage());
}

// The source's preview invalidations validate the item again, also when posted off the
// main thread; a view connected elsewhere no longer hears the old source.
TEST_F(BrowserViewCore, PreviewInvalidationRequestsAgain) {
  view.setLoadMode(0);
  const auto item = view.itemForKey(dir + "/p5.jpg");
  // The sender decides which views hear the notice, while the item travels in the user info. That
  // is why the same p5 item can be posted from either source below.
  auto post = [&](const ODItemDataSource::Ptr& from) {
    ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidPreviewInvalid, from.get(),
                                                               {{kODItemKey, item}});
  };
  post(source);
  ASSERT_EQ(view.requests.size(), 1u);
  EXPECT_EQ(view.requests[0].name, "p5.jpg");
  // The join guarantees that the post is over, so the unchanged count shows the delivery waiting
  // in the main queue. On the main thread, above, the request was there without a drain.
  std::thread([&] { post(source); }).join();
  EXPECT_EQ(view.requests.size(), 1u);
  drainMainQueue();
  EXPECT_EQ(view.requests.size(), 2u);
  // Held in a local because the view keeps it only weakly. Connecting it replaces the observation
  // of the old source.
  const auto other = ODItemDataSource::make();
  view.setDataSource(other);
  post(source);
  EXPECT_EQ(view.requests.size(), 2u);
  post(other);
  EXPECT_EQ(view.requests.size(), 3u);
}

// Each selection change is posted with the view as sender and validates the shown previews.
TEST_F(BrowserViewCore, SelectionNoticeAndResponderState) {
  int notices = 0;
  // Observes one sender by address. The cast yields the base-class pointer that the core posts as
  // itself, so the notice of the second view below is not counted.
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODBrowserViewSelectionDidChangeNotification, [&](const std::string&, const void*) { ++notices; },
      static_cast<const ODBrowserViewCore*>(&view));
  view.notifySelectionDidChange();
  RecordingView other;
  other.notifySelectionDidChange();
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(view.visibleValidations, 1);
  view.setVisibleInContainer(true);
  EXPECT_EQ(view.visibleValidations, 2);

  auto delegate = std::make_shared<RecordingDelegate>();
  view.setDelegate(delegate);
  EXPECT_TRUE(view.becomeFirstResponder());
  EXPECT_TRUE(view.resignFirstResponder());
  EXPECT_EQ(delegate->states, (std::vector<bool>{true, false}));
  EXPECT_EQ(view.redraws, 2);
  view.viewWasRemovedFromSuperview();
  EXPECT_FALSE(view.delegate());
}

// The context menu selects the item under the pointer alone (none over empty space) and
// answers the delegate's menu, validated: copy needs a selection, the move folders get
// their paths or "<undefined>".
TEST_F(BrowserViewCore, ContextMenuSelectsAndValidates) {
  // The item is selected even though no menu results: x 2 is the third item, hence "3".
  EXPECT_FALSE(view.menuForEvent({2, 0}, {}));  // no delegate, no menu
  EXPECT_EQ(view.selectedItemsVerbose(), "3");
  auto delegate = std::make_shared<RecordingDelegate>();
  // The fields are action, title, tag, separator, hidden, enabled and submenu. The tag of a
  // move-folder entry is the index passed to the path provider: 1 has no path, 2 has one.
  delegate->menu = {{"copy:", "Copy"}, {"", "", 0, true}, {"moveFolderMainAreaTo:", "", 1},
                    {"moveFolderMainAreaTo:", "", 2}, {"", "Paste", 0, false, false, true, {{"pasteIPTC:", "IPTC"}}}};
  view.setDelegate(delegate);
  ODBrowserViewCore::setMoveFolderPathProvider(
      [](int i) { return i == 2 ? std::optional<std::string>("/Pictures/Kept") : std::nullopt; });
  auto menu = view.menuForEvent({4, 0}, {});
  ASSERT_TRUE(menu);
  EXPECT_EQ(view.selectedItemsVerbose(), "5");
  EXPECT_TRUE((*menu)[0].enabled);
  EXPECT_EQ((*menu)[2].title, "<undefined>");
  EXPECT_EQ((*menu)[3].title, "/Pictures/Kept");
  // Entries inside a submenu are validated too, and the empty pasteboard offers nothing to paste.
  EXPECT_FALSE((*menu)[4].submenu[0].enabled);
  menu = view.menuForEvent({-1, 0}, {});
  EXPECT_EQ(view.selectedItemsVerbose(), "");
  EXPECT_FALSE((*menu)[0].enabled);
  // The provider is static and would otherwise stay installed for later views.
  ODBrowserViewCore::setMoveFolderPathProvider({});
}

TEST_F(BrowserViewCore, CommandAvailability) {
  ODBrowserPasteboardState empty, iptc;
  iptc.types = {"com.quenbright.itemanpa"};
  EXPECT_FALSE(view.canCopy());
  EXPECT_FALSE(view.canTrashFiles());
  EXPECT_TRUE(view.canModifyFiles());  // empty selection
  EXPECT_TRUE(view.canMakeFolder());
  EXPECT_TRUE(view.canMoveToEnclosingFolder());
  // Two items are enough for copy and trash, but renaming and copying IPTC need exactly one, as
  // the next selection shows.
  select({1, 2});
  EXPECT_TRUE(view.canCopy());
  EXPECT_TRUE(view.canTrashFiles());
  EXPECT_FALSE(view.canEditFileName());
  EXPECT_FALSE(view.validateMenuAction("copyIPTC:", empty));
  select({2});
  EXPECT_TRUE(view.canEditFileName());
  EXPECT_TRUE(view.validateMenuAction("copyIPTC:", empty));
  EXPECT_FALSE(view.validateMenuAction("copyGPSForPaste:", empty));  // no position
  EXPECT_FALSE(view.validateMenuAction("pasteIPTC:", empty));
  EXPECT_TRUE(view.validateMenuAction("pasteIPTC:", iptc));
  EXPECT_TRUE(view.validateMenuAction("selectAll:", empty));
  EXPECT_FALSE(view.canPaste(empty));
  ODBrowserPasteboardState files;
  // File names alone enable paste; the set of types stays empty.
  files.hasFileNames = true;
  EXPECT_TRUE(view.canPaste(files));
}

}  // namespace
}  // namespace od
