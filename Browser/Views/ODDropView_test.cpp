#include "Browser/Views/ODDropView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Views/ODBrowserDropArea.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class DropAreaWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
    dir = users.home() + "/Collected";
    fs::create_directories(dir + "/folder");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) std::ofstream(dir + "/" + name) << "x";
    window = std::make_unique<QWidget>();
    area = new ODBrowserDropArea(window.get());
    area->view()->setParent(window.get());
    area->view()->setGeometry(0, 0, 600, 100);
    window->resize(600, 100);
    window->show();
    QApplication::processEvents();
    area->view()->validateFrameSize();
  }
  void TearDown() override {
    window.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
    drainMainQueue();
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    for (const std::string& p : area->paths()) list.push_back(fs::path(p).filename().string());
    return list;
  }
  /// A drag from another program (no source in this one) dropped at x; answers whether
  /// it was accepted.
  bool dropFromOutside(const std::vector<std::string>& paths, int x, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    mime.setUrls(urls);
    QWidget* target = area->view()->viewport();
    const QPoint at(x, 50);
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
      EXPECT_EQ(area->view()->dropIndex(), kODBrowserNotFound) << "a refused drag opens no gap";
      return false;
    }
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(area->view()->dropIndex(), kODBrowserNotFound);
    return drop.isAccepted();
  }

  test::OwnUserFolders users;
  std::string dir;
  std::unique_ptr<QWidget> window;
  ODBrowserDropArea* area = nullptr;
};

TEST_F(DropAreaWidget, DropsGoInAtTheGapUnderThePointer) {
  area->setPaths({path("a.jpg"), path("b.jpg"), path("c.jpg")});
  // Three squares of 100 in a 600-point strip: the left half of the first cell is the
  // gap before it, its right half the gap after it.
  EXPECT_DOUBLE_EQ(area->view()->cellWidth(), 100);
  EXPECT_TRUE(dropFromOutside({path("d.jpg")}, 60));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "d.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(dropFromOutside({path("c.jpg")}, 10));  // already there: it moves
  EXPECT_EQ(names(), (std::vector<std::string>{"c.jpg", "a.jpg", "d.jpg", "b.jpg"}));
  EXPECT_EQ(area->indexOfPath(path("d.jpg")), 2);
  EXPECT_EQ(area->indexOfPath(path("folder")), kODBrowserNotFound);
}

TEST_F(DropAreaWidget, FoldersVanishedPathsAndMoveOnlyDragsAreRefused) {
  area->setPaths({path("a.jpg")});
  EXPECT_FALSE(dropFromOutside({path("folder")}, 10));
  EXPECT_FALSE(dropFromOutside({path("gone.jpg")}, 10));
  EXPECT_FALSE(dropFromOutside({path("b.jpg")}, 10, Qt::MoveAction));
  // A FIFO is an existing file that is no folder: it goes in without being opened (the
  // drop returns at all).
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  EXPECT_TRUE(dropFromOutside({path("folder"), path("pipe")}, 90));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "pipe"}));
}

TEST_F(DropAreaWidget, RemovalKeysTakeEntriesOutAndLeaveTheFiles) {
  area->setPaths({path("a.jpg"), path("b.jpg"), path("c.jpg")});
  for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
    area->view()->selectItemAlone(area->dataSource()->browserViewObjectForKey(area->paths().front()));
    QTest::keyClick(area->view(), key);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"c.jpg"}));
  EXPECT_TRUE(fs::exists(path("a.jpg")) && fs::exists(path("b.jpg")));
}

TEST_F(DropAreaWidget, TheStripNarrowsItsCellsThenScrolls) {
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    paths.push_back(dir + "/n" + std::to_string(i) + ".jpg");
    std::ofstream(paths.back()) << "x";
  }
  // 650 x 100: seven squares of 100 do not fit, seven beside a scroller would (the
  // style's scroller is 8 to 18 points), so they share the width; eight need it.
  area->view()->setGeometry(0, 0, 650, 100);
  window->resize(650, 100);
  paths.resize(7);
  area->setPaths(paths);
  QApplication::processEvents();
  EXPECT_NEAR(area->view()->cellWidth(), 650.0 / 7, 1e-9);
  EXPECT_DOUBLE_EQ(area->view()->cellHeight(), 100);
  EXPECT_EQ(area->view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  area->insertPathsAt({dir + "/n7.jpg"}, 7);
  QApplication::processEvents();
  const double side = area->view()->viewport()->height();
  EXPECT_EQ(area->view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_DOUBLE_EQ(area->view()->cellWidth(), side);
  EXPECT_DOUBLE_EQ(area->view()->frameSize().width(), 8 * side);
}

}  // namespace
}  // namespace od
