#include "Browser/Views/ODBrowserView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class BrowserItemView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    dir = users.home() + "/Grid";
    fs::create_directories(dir);
    for (int i = 1; i <= 8; ++i) std::ofstream(dir + "/p" + std::to_string(i) + ".jpg") << "x";
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    view = std::make_unique<ODBrowserView>("ODIconView", &ODBrowserDisplayModeProvider::fileBrowserColor);
    view->setDataSource(source);
    view->resize(700, 400);
    view->reloadData();
  }
  void TearDown() override {
    view.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserAutomaticVolumesDiscovery");
    drainMainQueue();
  }
  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  std::unique_ptr<ODBrowserView> view;
};

// Clicks on the viewport select as a user expects: a plain click one item, Ctrl adds,
// Shift extends from the last click; empty space clears; one notice per change.
TEST_F(BrowserItemView, ClicksSelectThroughTheGrid) {
  ASSERT_EQ(view->numberOfItems(), 8);
  int notices = 0;
  view->setSelectionDidChangeHandler([&] { ++notices; });
  auto click = [&](std::int64_t index, Qt::KeyboardModifiers mods) {
    const QPoint centre = view->rectForItemWithIndex(index).center().toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, centre);
  };
  click(1, Qt::NoModifier);
  EXPECT_EQ(view->selectedItemsVerbose(), "2");
  click(3, Qt::ControlModifier);
  EXPECT_EQ(view->selectedItemsVerbose(), "2, 4");
  click(6, Qt::ShiftModifier);
  EXPECT_EQ(view->selectedItemsVerbose(), "4-7");
  click(6, Qt::ShiftModifier);  // no change, no notice
  EXPECT_EQ(notices, 3);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(699, 399));
  EXPECT_EQ(view->selectedItemsVerbose(), "");
  EXPECT_EQ(view->indexAtViewportPoint(QPoint(699, 399)), kODBrowserNotFound);
}

// Painting draws the items' placeholders where the grid puts them and the selection
// behind the selected one.
TEST_F(BrowserItemView, PaintsTheVisibleCells) {
  view->cell().setSelectionColor(QColor(0, 0, 255));
  view->selectItemAtIndex(0, false, false);
  QImage shot(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  view->viewport()->render(&shot);
  const QRectF first = view->rectForItemWithIndex(0);
  EXPECT_EQ(shot.pixelColor(int(first.x()) + 3, int(first.y()) + 3), QColor(0, 0, 255));
  const QRectF second = view->rectForItemWithIndex(1);
  EXPECT_NE(shot.pixelColor(int(second.x()) + 3, int(second.y()) + 3), QColor(0, 0, 255));
}

}  // namespace
}  // namespace od
