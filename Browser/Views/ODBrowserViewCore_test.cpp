#include "Browser/Views/ODBrowserViewCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

struct RecordingView : ODBrowserViewCore {
  void invalidateItemWithIndex(std::int64_t index) override { invalidated.push_back(index); }
  std::vector<std::int64_t> invalidated;
};

struct RecordingDelegate : ODBrowserViewDelegate {
  std::int64_t browserViewIndexForPath(ODBrowserViewCore&, const std::string& path) override {
    asked.push_back(path);
    return answer;
  }
  std::int64_t answer = 4;
  std::vector<std::string> asked;
};

class BrowserViewCore : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
    dir = users.home() + "/Shown";
    fs::create_directories(dir + "/sub");
    for (int i = 1; i <= 7; ++i) std::ofstream(dir + "/p" + std::to_string(i) + ".jpg") << "x";
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    view.setDataSource(source);
  }
  void TearDown() override {
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODMapKitEnabled"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    drainMainQueue();
  }
  void select(std::initializer_list<std::int64_t> indexes) {
    for (const auto& item : view.allItems()) item->setSelected(false);
    for (std::int64_t i : indexes) view.itemAtIndex(i)->setSelected(true);
  }
  test::OwnUserFolders users;
  std::string dir;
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
  EXPECT_EQ(view.dropAreaIndexForPath(dir + "/p1.jpg"), 5u);
  delegate->answer = kODBrowserNotFound;
  EXPECT_EQ(view.dropAreaIndexForPath(dir + "/p1.jpg"), std::uint64_t(1) << 63);
  EXPECT_EQ(delegate->asked.size(), 2u);
  delegate.reset();
  EXPECT_FALSE(view.delegate());
  EXPECT_EQ(view.dropAreaIndexForPath(dir + "/p1.jpg"), std::uint64_t(1) << 63);
}

TEST_F(BrowserViewCore, HighlightRedrawsTheOldItemThenTheNew) {
  view.setHighlightedIndex(3);
  view.setHighlightedIndex(3);
  view.setHighlightedIndex(5);
  EXPECT_EQ(view.invalidated, (std::vector<std::int64_t>{kODBrowserNotFound, 3, 3, 5}));
}

TEST_F(BrowserViewCore, ToolTipsPerItemAndTheirRemoval) {
  view.updateToolTipForRect(QRectF(10, 10, 16, 16), ODBrowserCellPart::gps, 2);
  view.updateToolTipForRect(QRectF(40, 10, 16, 16), ODBrowserCellPart::locked, 3);
  EXPECT_EQ(view.toolTipAt({12, 12}), view.toolTipStringForCellPart(ODBrowserCellPart::gps));
  EXPECT_FALSE(view.toolTipAt({12, 12}).empty());
  view.removeToolTipsForItemWithIndex(2);
  EXPECT_TRUE(view.toolTipAt({12, 12}).empty());
  EXPECT_FALSE(view.toolTipAt({41, 12}).empty());
  view.reloadItems();
  EXPECT_TRUE(view.toolTipAt({41, 12}).empty());
}

TEST_F(BrowserViewCore, PreviewTypesFollowTheModeAndTheSelection) {
  view.setLoadMode(2);
  std::int64_t folder = kODBrowserNotFound, file = kODBrowserNotFound;
  for (std::int64_t i = 0; i < view.numberOfItems(); ++i)
    (view.itemAtIndex(i)->isFolder() ? folder : file) = i;
  ASSERT_NE(folder, kODBrowserNotFound);
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(folder), 1), 320u);
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(file), 1), 611u);
  view.itemAtIndex(file)->setSelected(true);
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(file), 1), 64510u);
  view.setLoadMode(3);  // follows the preference
  EXPECT_EQ(view.previewTypeForItem(view.itemAtIndex(file), 0), 611u);
}

TEST_F(BrowserViewCore, CommandAvailability) {
  ODBrowserPasteboardState empty, iptc;
  iptc.types = {"com.quenbright.itemanpa"};
  EXPECT_FALSE(view.canCopy());
  EXPECT_FALSE(view.canTrashFiles());
  EXPECT_TRUE(view.canModifyFiles());  // empty selection
  EXPECT_TRUE(view.canMakeFolder());
  EXPECT_TRUE(view.canMoveToEnclosingFolder());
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
  files.hasFileNames = true;
  EXPECT_TRUE(view.canPaste(files));
}

}  // namespace
}  // namespace od
