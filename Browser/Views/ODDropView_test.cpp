/*
 * Exercises the strip inside an ODBrowserDropArea in a shown window, with real files on disk. The
 * fixture creates the files, sends drag events straight to the viewport and reads the resulting
 * order back from the area's paths. The tests cover accepted and refused drops, removal by key,
 * the cell layout and the hint. Those that check sizes process pending events first, because the
 * layout follows from resizes and changes of the entries.
 */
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

// Each test gets a fresh window and drop area over a folder with four files and one subfolder.
class DropAreaWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before the first QWidget is made further down.
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
    dir = users.home() + "/Collected";
    fs::create_directories(dir + "/folder");
    // Each file holds a single letter and is no real image: the tests look at paths and order, not
    // at pictures.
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
    // Deleting the window also deletes the view inside it, so the view is gone before the setting
    // is removed and the queue drained.
    window.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserCacheOnDisk");
    drainMainQueue();
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> list;
    // Bare file names keep the expected lists independent of where the test folder lies.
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
    // The events are built by hand and sent synchronously. No QDrag is running, so they have no
    // source widget, just like a drag from another program.
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused enter ends the attempt, as Qt sends no drop to a widget that turned the drag away.
    if (!enter.isAccepted()) {
      EXPECT_EQ(area->view()->dropIndex(), kODBrowserNotFound) << "a refused drag opens no gap";
      return false;
    }
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The gap mark has to be gone after the drop whether or not the drop was accepted.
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
  // Three cells in a 600-point strip: the left half of the first cell is the gap before
  // it, its right half the gap after it.
  const double cell = area->view()->cellWidth();
  // The drop at x = 10 further down means gap 0 only while 10 is less than half a cell, hence a
  // cell wider than 20.
  ASSERT_GT(cell, 20);
  // 0.6 of a cell plus the half cell that gapIndex adds is 1.1, cut to gap 1: between a.jpg and
  // b.jpg.
  EXPECT_TRUE(dropFromOutside({path("d.jpg")}, int(cell * 0.6)));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "d.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(dropFromOutside({path("c.jpg")}, 10));  // already there: it moves
  EXPECT_EQ(names(), (std::vector<std::string>{"c.jpg", "a.jpg", "d.jpg", "b.jpg"}));
  EXPECT_EQ(area->indexOfPath(path("d.jpg")), 2);
  // The folder exists on disk but is no entry, so existence alone does not give a path an index.
  EXPECT_EQ(area->indexOfPath(path("folder")), kODBrowserNotFound);
}

TEST_F(DropAreaWidget, FoldersVanishedPathsAndMoveOnlyDragsAreRefused) {
  area->setPaths({path("a.jpg")});
  EXPECT_FALSE(dropFromOutside({path("folder")}, 10));
  EXPECT_FALSE(dropFromOutside({path("gone.jpg")}, 10));
  // b.jpg is a valid file; what refuses it is the action, since an outside drag may only copy.
  EXPECT_FALSE(dropFromOutside({path("b.jpg")}, 10, Qt::MoveAction));
  // A FIFO is an existing file that is no folder: it goes in without being opened (the
  // drop returns at all).
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // Opening a FIFO for reading waits for a writer, so code that opened it would hang here. The
  // folder in the same drop is left out without spoiling the rest.
  EXPECT_TRUE(dropFromOutside({path("folder"), path("pipe")}, 90));
  EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "pipe"}));
}

TEST_F(DropAreaWidget, RemovalKeysTakeEntriesOutAndLeaveTheFiles) {
  area->setPaths({path("a.jpg"), path("b.jpg"), path("c.jpg")});
  for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
    // The first entry is looked up anew in each round: Backspace takes a.jpg, then Delete takes
    // b.jpg.
    area->view()->selectItemAlone(area->dataSource()->browserViewObjectForKey(area->paths().front()));
    QTest::keyClick(area->view(), key);
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"c.jpg"}));
  EXPECT_TRUE(fs::exists(path("a.jpg")) && fs::exists(path("b.jpg")));
}

TEST_F(DropAreaWidget, TheStripShowsTheGridsCellsThenScrolls) {
  ODDropView& view = *area->view();
  // The grid's cell at the views' zoom.
  const auto gridWidth = [&] { return view.ODIconView::iconWidth() + 2 * view.deltaCell(); };
  // Naming the base class skips the strip's overrides and gives the unscaled cell. As lambdas,
  // both sizes are measured at each call and so follow the zoom set later.
  const auto gridHeight = [&] { return view.ODIconView::iconHeight() + 2 * view.deltaCell(); };
  view.setGeometry(0, 0, 650, 400);
  window->resize(650, 400);
  QApplication::processEvents();
  // The strip must be higher than a cell here, or the cells would be scaled down and the width
  // checks would mean something else.
  ASSERT_LT(gridHeight(), 400);
  const int fit = int(650 / gridWidth());
  std::vector<std::string> paths;
  // Makes one file more than fits: with cells 120 wide, fit is 5 and six files are written. The
  // last one is held back for the insertion that brings the scroller.
  for (int i = 0; i <= fit; ++i) {
    paths.push_back(dir + "/n" + std::to_string(i) + ".jpg");
    std::ofstream(paths.back()) << "x";
  }
  area->setPaths(std::vector<std::string>(paths.begin(), paths.begin() + fit));
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(view.cellWidth(), gridWidth());
  EXPECT_DOUBLE_EQ(view.cellHeight(), gridHeight());
  EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // One more passes the width: a scroller, the cells as they were.
  area->insertPathsAt({paths.back()}, std::size_t(fit));
  QApplication::processEvents();
  EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_DOUBLE_EQ(view.cellWidth(), gridWidth());
  // With a scroller the frame is as wide as all the cells together, not as wide as the viewport.
  EXPECT_DOUBLE_EQ(view.frameSize().width(), (fit + 1) * gridWidth());
  // The zoom the grid takes, the strip takes.
  view.setZoom(1.5);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(view.cellWidth(), gridWidth());
  // A strip lower than a cell scales the cells to it, their proportions kept.
  view.setZoom(1.0);
  area->setPaths({paths[0]});
  view.setGeometry(0, 0, 650, 60);
  window->resize(650, 60);
  QApplication::processEvents();
  // A single entry needs no scroller, so the whole viewport height goes to the cell.
  EXPECT_DOUBLE_EQ(view.cellHeight(), view.viewport()->height());
  EXPECT_NEAR(view.cellWidth() / view.cellHeight(), gridWidth() / gridHeight(), 1e-9);
}

TEST_F(DropAreaWidget, TheEmptyStripSaysWhatItIsFor) {
  EXPECT_FALSE(ODDropView::hintText().isEmpty());
  EXPECT_EQ(area->view()->accessibleDescription(), ODDropView::hintText());
}

}  // namespace
}  // namespace od
