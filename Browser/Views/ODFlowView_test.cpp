#include "Browser/Views/ODFlowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class FlowViewWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
    dir = users.home() + "/Flow";
    fs::create_directories(dir);
  }
  void TearDown() override {
    view.reset();
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODBrowserCacheOnDisk"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    drainMainQueue();
  }
  void open(int files) {
    for (int i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%03d.jpg", i);
      std::ofstream(dir + name) << "x";
    }
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    view = std::make_unique<ODFlowView>("ODFlowView");
    view->setDataSource(source);
    view->resize(800, 500 + view->scroller().height() + 8);
    view->show();
    QApplication::processEvents();
    view->setViewVisible(true);
    view->reloadData();
  }
  void key(Qt::Key k) { QTest::keyClick(view.get(), k); }

  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  std::unique_ptr<ODFlowView> view;
};

TEST_F(FlowViewWidget, ReloadSelectsTheFirstMarkedItemAndSizesThePictures) {
  open(8);
  EXPECT_EQ(view->viewport()->size(), QSize(800, 500));
  EXPECT_EQ(view->getIconSize(), QSizeF(436, 436));
  EXPECT_EQ(view->strip().spacing.width(), 48);  // after the first resize
  EXPECT_EQ(view->selectedItemIndex(), 0);
  EXPECT_EQ(view->headerText(), "p000.jpg");
  view->itemAtIndex(0)->setSelected(false);
  view->itemAtIndex(3)->setSelected(true);
  view->itemAtIndex(5)->setSelected(true);
  view->reloadData();
  EXPECT_EQ(view->selectedItemIndex(), 3);
  EXPECT_FALSE(view->itemAtIndex(5)->isSelected());
  EXPECT_EQ(view->scroller().currentValue(), 3);
  EXPECT_EQ(view->scroller().model().maxValue(), 7);
  EXPECT_EQ(view->selectedItems().size(), 1u);
  EXPECT_EQ(view->headerText(), "p003.jpg");
}

TEST_F(FlowViewWidget, KeysWheelAndClicksMoveTheOneSelection) {
  open(30);
  key(Qt::Key_Left);
  EXPECT_EQ(view->selectedItemIndex(), 0);  // the first item stays
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  EXPECT_EQ(view->selectedItemIndex(), 2);
  key(Qt::Key_End);
  EXPECT_EQ(view->selectedItemIndex(), 29);
  EXPECT_EQ(view->headerText(), "p029.jpg");
  key(Qt::Key_Right);
  EXPECT_EQ(view->selectedItemIndex(), 29);
  key(Qt::Key_Home);
  EXPECT_EQ(view->selectedItemIndex(), 0);
  // The not-found index leaves everything; a valid one leaves the scroller on it.
  view->scrollToItemAtIndex(kODBrowserNotFound);
  EXPECT_EQ(view->selectedItemIndex(), 0);
  view->scrollToItemAtIndex(6);
  EXPECT_EQ(view->selectedItemIndex(), 6);
  EXPECT_EQ(view->scroller().currentValue(), 6);
  EXPECT_TRUE(view->itemAtIndex(6)->isSelected());
  EXPECT_FALSE(view->itemAtIndex(0)->isSelected());
  // Two wheel notches down move two items towards the end.
  QWheelEvent wheel(QPointF(400, 250), view->mapToGlobal(QPointF(400, 250)), QPoint(), QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view->viewport(), &wheel);
  EXPECT_EQ(view->selectedItemIndex(), 8);
  // Let the glide come to rest: the picture frames are those of the resting strip.
  QTRY_VERIFY_WITH_TIMEOUT(!view->isAnimating(), 3000);
  // A click on the picture right of the selected one selects it; on the stage's
  // corner nothing.
  const QRectF facing = view->rectForItemWithIndex(8);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(int(facing.right()) + 40, int(facing.center().y())));
  EXPECT_EQ(view->selectedItemIndex(), 9);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
  EXPECT_EQ(view->selectedItemIndex(), 9);
}

// The delete keys act here as in the other views: the selected picture goes to the
// Trash, the others stay.
TEST_F(FlowViewWidget, TheDeleteKeyTrashesTheSelectedPicture) {
  test::DataHome trashHome{users.home() + "/data"};
  open(3);
  key(Qt::Key_Right);
  ASSERT_EQ(view->selectedItemIndex(), 1);
  key(Qt::Key_Delete);
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(dir + "/p001.jpg"); }));
  EXPECT_TRUE(fs::exists(dir + "/p000.jpg") && fs::exists(dir + "/p002.jpg"));
}

TEST_F(FlowViewWidget, AnEmptyFolderShowsTheWaitingCaption) {
  open(0);
  EXPECT_EQ(view->headerText(), "Loading Images...");
  EXPECT_EQ(view->scroller().model().maxValue(), -1);
  EXPECT_TRUE(view->selectedItems().empty());
  key(Qt::Key_End);
  EXPECT_EQ(view->selectedItemIndex(), 0);
  EXPECT_EQ(view->rectForItemWithIndex(0), QRectF());
}

}  // namespace
}  // namespace od
