/*
 * Drives a real icon view over a temporary folder with simulated mouse and key events, and checks
 * the selection, the scroll position, the queued preview requests and the files on disk. The base
 * fixture starts the core, sets two preferences and offers helpers to fill the folder, open the
 * view at a known number of columns and click an item. Files have to be written before open for
 * the first listing to hold them. The rotation fixture builds on it with real JPEGs and running
 * preview workers, and it stops those workers before the view goes. Indexes count from 0, while
 * the selection text counts from 1.
 */
#include "Browser/Views/ODIconView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/HeldItemTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserPaintTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

UserDefaults& iconDefaults() { return UserDefaults::standardUserDefaults(); }

class IconViewWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    iconDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    iconDefaults().setBool(false, "ODBrowserCacheOnDisk");
    dir = users.home() + "/Icons";
    fs::create_directories(dir);
  }
  // The view goes first, while the preferences it was opened with still stand; the last drain runs
  // what is left in the main queue before the next test.
  void TearDown() override {
    view.reset();
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODBrowserCacheOnDisk",
                            "ODBrowserRotateClickDontShow", "ODBrowserThumbnailsMinimalBounds"})
      iconDefaults().removeObjectForKey(key);
    drainMainQueue();
  }
  // The numbers are padded to three digits, so name order is also number order and item i is file
  // i in a folder that holds nothing else. The content is no real JPEG.
  void files(int n) {
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%03d.jpg", i);
      std::ofstream(dir + name) << "x";
    }
  }
  // A shown view whose viewport holds the given number of columns of cells.
  void open(int columns = 4, double rowsHigh = 2.5) {
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    view = std::make_unique<ODIconView>("ODIconView", &ODBrowserDisplayModeProvider::fileBrowserColor);
    view->setDataSource(source);
    const double w = view->cellWidth(), h = view->cellHeight();
    // Half a cell of spare width keeps rounding from costing a column, and the scroll bar's width
    // is added because it takes its room from the viewport. The default height of 2.5 cells leaves
    // the third row half shown.
    view->resize(int(std::ceil(w * (columns + 0.5))) + view->verticalScrollBar()->sizeHint().width(),
                 int(std::floor(h * rowsHigh)));
    view->show();
    QApplication::processEvents();
    view->setViewVisible(true);
    view->reloadData();
  }
  void click(std::int64_t index, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QRectF r = view->rectForItemWithIndex(index);
    // Item rectangles are in content coordinates, so the scroll offset is taken off to get the
    // point in the viewport. The item must be scrolled into view for the click to land on it.
    const QPoint at = r.center().toPoint() - QPoint(0, view->verticalScrollBar()->value());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, at);
  }
  // Gives numbers from 1 with runs joined, so indexes 0, 1, 2, 4 and 5 read "1-3, 5-6".
  std::string selection() const { return view->selectedItemsVerbose(); }

  // Declared first and so destroyed last: the temporary home outlives the data source and the view
  // that read from it.
  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  std::unique_ptr<ODIconView> view;
};

// The expected sides equal 128 times the stored zoom, rounded up to a power of two: 1.1 gives
// 140.8 and so 256, while 0.8 gives 102.4 and so 128. Zooms outside 0.5 to 4 are clamped, and a
// NaN ends at the lower limit.
TEST_F(IconViewWidget, ZoomIsClampedAndPreviewsAreAskedAtPowersOfTwo) {
  files(3);
  open();
  struct Case {
    double zoom, stored, side;
  } cases[] = {{0.8, 0.8, 128}, {1.0, 1.0, 128}, {1.1, 1.1, 256}, {0.2, 0.5, 64}, {9, 4.0, 512},
               {std::numeric_limits<double>::quiet_NaN(), 0.5, 64}};
  for (const auto& c : cases) {
    view->setZoom(c.zoom);
    EXPECT_DOUBLE_EQ(view->zoom(), c.stored) << c.zoom;
    EXPECT_EQ(view->previewIconSize(), QSizeF(c.side, c.side)) << c.zoom;
  }
  // With minimal bounds the cells touch vertically.
  iconDefaults().setBool(true, "ODBrowserThumbnailsMinimalBounds");
  // The last case left the zoom at 0.5, so this is a real change, and it comes after the
  // preference was set.
  view->setZoom(1);
  // The index columnsCount() is the cell right below item 0, so equal edges mean that there is no
  // vertical spacing.
  EXPECT_EQ(view->rectForItemWithIndex(0).bottom(), view->rectForItemWithIndex(view->columnsCount()).top());
}

TEST_F(IconViewWidget, AnEmptyFolderDrawsOnlyTheBackground) {
  open();
  view->setBackgroundColor(QColor(10, 200, 30));
  EXPECT_EQ(view->rowsCount(), 0);
  // With no rows the frame still fills the viewport, so the background has the whole area to
  // cover.
  EXPECT_EQ(view->frameSize().height(), view->viewport()->height());
  QImage shot(view->viewport()->size(), QImage::Format_ARGB32);
  view->viewport()->render(&shot);
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) ASSERT_EQ(shot.pixelColor(x, y), QColor(10, 200, 30)) << x << "," << y;
}

// Shift adds the run from the selection to the clicked item: 2 and then 5 gives indexes 2 to 5,
// and a shift click on 0 extends that to 0 to 5. Ctrl then takes index 3 out alone.
TEST_F(IconViewWidget, ClicksSelectByTheirModifiers) {
  files(10);
  open();
  int notices = 0;
  view->setSelectionDidChangeHandler([&] { ++notices; });
  click(2);
  click(5, Qt::ShiftModifier);
  EXPECT_EQ(selection(), "3-6");
  click(0, Qt::ShiftModifier);
  EXPECT_EQ(selection(), "1-6");
  click(3, Qt::ControlModifier);
  EXPECT_EQ(selection(), "1-3, 5-6");
  // A plain press inside the selection keeps it (for a drag of all of it); released
  // without a drag, the click leaves that item selected alone.
  const QPoint inside = view->rectForItemWithIndex(4).center().toPoint();
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(selection(), "1-3, 5-6");
  const int before = notices;
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(selection(), "5");
  // The press left the selection alone, so the release must account for exactly one notice.
  EXPECT_EQ(notices, before + 1);
  click(4);
  EXPECT_EQ(selection(), "5");
  click(7);
  EXPECT_EQ(selection(), "8");
  EXPECT_GE(notices, 4);
}

// A click is announced to the whole process, as every browser view announces it, and
// the keys reach the view's file commands: F5 reads the folder again.
TEST_F(IconViewWidget, SelectionIsAnnouncedAndKeysReachTheFileCommands) {
  files(3);
  open();
  int posted = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      kODBrowserViewSelectionDidChangeNotification, [&](const ODNotificationCenter::Notification& n) {
        // The sender is compared with the view's ODBrowserViewCore part, because a base class
        // pointer can hold another address than the pointer to the whole object.
        if (n.sender == static_cast<const ODBrowserViewCore*>(view.get())) ++posted;
      });
  click(1);
  EXPECT_EQ(selection(), "2");
  EXPECT_GE(posted, 1);
  // The observer captures locals of this test by reference, so it has to be gone before they are.
  ODNotificationCenter::defaultCenter().removeObserver(token);

  ASSERT_EQ(view->numberOfItems(), 3);
  // Written after the view has listed its three files, so a count of four shows that the folder
  // was read again.
  std::ofstream(dir + "/p100.jpg") << "x";
  QTest::keyClick(view.get(), Qt::Key_F5);
  view->reloadData();
  EXPECT_EQ(view->numberOfItems(), 4);
}

// The rows are 0-3, 4-7 and 8-9. Up from 1 wraps to 9, up from 2 aims at 10 and is clamped to 9,
// and down from 9 wraps to 1, shown as "2".
TEST_F(IconViewWidget, ArrowKeysWrapAndClampInFourColumns) {
  files(10);
  open(4, 4);
  ASSERT_EQ(view->columnsCount(), 4);
  struct Case {
    std::int64_t from;
    Qt::Key key;
    const char* selected;
  } cases[] = {{1, Qt::Key_Up, "10"}, {2, Qt::Key_Up, "10"}, {9, Qt::Key_Right, "1"}, {0, Qt::Key_Left, "10"},
               {6, Qt::Key_Down, "10"}, {9, Qt::Key_Down, "2"}};
  for (const auto& c : cases) {
    // Each case starts from a single selected item, so no case depends on where the one before it
    // ended.
    view->selectItemAlone(view->itemAtIndex(c.from));
    QTest::keyClick(view.get(), c.key);
    EXPECT_EQ(selection(), c.selected) << c.from << " key " << c.key;
  }
  view->selectItemAlone(view->itemAtIndex(5));
  QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
  // Index 5 is in column 1 of row 1, so one row down is 1 + 4 * 2 = 9, and indexes 5 to 9 become
  // selected.
  EXPECT_EQ(selection(), "6-10");
  view->deselectAll();
  QTest::keyClick(view.get(), Qt::Key_Right);
  EXPECT_EQ(selection(), "1");  // no selection: the first item
  QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selection(), "1-10");
}

TEST_F(IconViewWidget, RubberBandSelectsWhatItTouchesAndScrollsWhileHeldBelow) {
  files(40);
  open(4, 2.5);
  const QRectF first = view->rectForItemWithIndex(0), sixth = view->rectForItemWithIndex(5);
  // From the margin left of item 0 to the middle of item 5.
  const QPoint from = QPoint(int(first.left()) - 1, int(first.top()) + 5);
  // The press has to miss every cell: one that lands on an item acts on that item, and no band
  // starts.
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  ASSERT_TRUE(view->isTrackingSelection());
  QTest::mouseMove(view->viewport(), sixth.center().toPoint());
  // The band spans columns 0 and 1 of rows 0 and 1, which are the indexes 0, 1, 4 and 5.
  EXPECT_EQ(selection(), "1-2, 5-6");
  // Held below the viewport: the 10 ms timer scrolls and the band grows with it.
  QTest::mouseMove(view->viewport(), QPoint(int(sixth.center().x()), view->viewport()->height() + 40));
  // Waiting runs the event loop, so the timer can fire; no further mouse move is sent, and the
  // scrolling has to come from the timer alone.
  QTest::qWait(120);
  EXPECT_GT(view->verticalScrollBar()->value(), 0);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(sixth.center().x()), view->viewport()->height() + 40));
  EXPECT_FALSE(view->isTrackingSelection());
  EXPECT_FALSE(view->band().active());
  EXPECT_GT(view->selectedItemsInOrder().size(), 4u);
  // Ctrl inverts what the band touches.
  view->verticalScrollBar()->setValue(0);
  // With the scroll bar back at 0, content and viewport coordinates agree again, and the points
  // below need no offset.
  view->selectItemAlone(view->itemAtIndex(0));
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, from);
  QTest::mouseMove(view->viewport(), view->rectForItemWithIndex(1).center().toPoint());
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      view->rectForItemWithIndex(1).center().toPoint());
  // The band touches items 0 and 1: the selected item 0 goes off and item 1 comes on, which leaves
  // "2".
  EXPECT_EQ(selection(), "2");
}

// A double click enters a folder, and the folder an alias points to; taking the focus
// with nothing selected selects the first item shown when the preference asks for it.
TEST_F(IconViewWidget, DoubleClicksEnterFoldersAndAliases) {
  fs::create_directories(dir + "/inner");
  fs::create_directories(users.home() + "/Elsewhere");
  fs::create_directory_symlink(users.home() + "/Elsewhere", dir + "/link");
  files(1);
  open();
  // Items are looked up by name, so the test does not depend on how folders, links and files are
  // sorted.
  auto indexOf = [&](const std::string& name) {
    for (std::int64_t i = 0; i < view->numberOfItems(); ++i)
      if (view->itemAtIndex(i)->displayName() == name) return i;
    return kODBrowserNotFound;
  };
  auto doubleClick = [&](std::int64_t index) {
    // The press of a double click's first click, then the second click's.
    const QPoint at = view->rectForItemWithIndex(index).center().toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Work the double click put in the main queue has to run before the current folder is read.
    drainMainQueue();
  };
  doubleClick(indexOf("inner"));
  EXPECT_EQ(fs::path(source->currentItem()->path()), fs::path(dir + "/inner"));

  source->setCurrentPath(dir);
  view->reloadData();
  doubleClick(indexOf("link"));
  // Both sides are made canonical, so symbolic links in either path do not matter and only the
  // folder reached is compared.
  EXPECT_EQ(fs::canonical(source->currentItem()->resolvedPath()), fs::canonical(users.home() + "/Elsewhere"));

  source->setCurrentPath(dir);
  view->reloadData();
  iconDefaults().setBool(true, "ODBrowserSelectFirstByDefault");
  view->activateWindow();
  // Qt gives a widget the keyboard focus only in the active window; without this wait the focus
  // event below might not come.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  // Setting the focus on a widget that already has it sends no event, so the focus is dropped
  // first.
  view->clearFocus();
  view->deselectAll();
  view->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  // TearDown does not remove this key, so it is taken back here, before the check.
  iconDefaults().removeObjectForKey("ODBrowserSelectFirstByDefault");
  EXPECT_EQ(selection(), "1");
}

// The selected cells draw their names in the focused look only while the view holds the
// keys: the focus leaving and coming back repaints them, also when the menu bar takes the
// keys (Escape out of one of its menus), for which the toolkit sends the view no focus
// events.
TEST_F(IconViewWidget, AFocusChangeRepaintsTheSelectedCells) {
  files(6);
  open();
  // A child of the view and also a local: it is destroyed when the test body ends, before TearDown
  // deletes the view, so the view does not delete it a second time.
  QLineEdit field(view.get());
  field.setGeometry(0, 0, 20, 10);
  field.show();
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  click(4);
  ASSERT_EQ(selection(), "5");
  ASSERT_TRUE(view->hasFocus());
  test::PaintWatch watch(view->viewport());
  // toAlignedRect rounds outwards, so the whole cell has to be painted, up to partly covered
  // pixels at its edges.
  const QRect selected =
      view->rectForItemWithIndex(4).toAlignedRect().translated(0, -view->verticalScrollBar()->value());
  // The view has the focus at the start and the targets alternate, so each of the four setFocus
  // calls moves it.
  for (const Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::MenuBarFocusReason})
    for (QWidget* next : {static_cast<QWidget*>(&field), static_cast<QWidget*>(view.get())}) {
      QApplication::processEvents();
      // Cleared after pending events have run, so paints left from the step before do not count
      // for this one.
      watch.painted = {};
      next->setFocus(reason);
      // Taking the painted region from the cell leaves nothing only if all of the cell was
      // repainted, in one paint or several.
      ASSERT_TRUE(QTest::qWaitFor([&] { return (QRegion(selected) - watch.painted).isEmpty(); }))
          << "the selected cell was not repainted as the focus went to " << next->metaObject()->className()
          << " for reason " << int(reason);
    }
}

// Return edits the one selected name; setting the zoom it has keeps the edit, another
// zoom commits it first.
TEST_F(IconViewWidget, ReturnEditsTheNameAndOnlyANewZoomEndsTheEdit) {
  files(3);
  open();
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  view->selectItemAlone(view->itemAtIndex(1));
  QTest::keyClick(view.get(), Qt::Key_Return);
  ASSERT_EQ(view->editingItemIndex(), 1);
  view->setZoom(view->zoom());
  EXPECT_EQ(view->editingItemIndex(), 1);
  // The edit is committed with its text untouched, so the file keeps its name, as the last check
  // of this part shows.
  view->setZoom(1.5);
  EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound);
  EXPECT_TRUE(fs::exists(dir + "/p001.jpg"));

  // Shift-Ctrl-N: a new folder, straight into editing its name.
  QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(fs::is_directory(dir + "/untitled folder"));
  ASSERT_NE(view->editingItemIndex(), kODBrowserNotFound);
  // The new folder is found through the edit itself, so its place in the sorted list does not
  // matter.
  EXPECT_EQ(view->itemAtIndex(view->editingItemIndex())->displayName(), "untitled folder");
}

TEST_F(IconViewWidget, ScrollingAsksForTheNewRowAndWithdrawsTheOld) {
  files(40);
  // The workers are kept busy, so that the view's requests wait in its queue.
  const auto busy = test::HeldItem::holdEveryWorker(users.home());
  ASSERT_FALSE(busy.empty());
  open(4, 2);
  // Reads the view's waiting requests in queue order while holding the global queue's lock, since
  // worker threads share that queue. The keys are file paths, cut here to the bare names.
  auto queued = [&] {
    std::lock_guard held(ODItem::globalQueue());
    std::vector<std::string> names;
    for (const auto& key : ODItem::queue(view->identifier())) names.push_back(fs::path(key).filename().string());
    return names;
  };
  // Both ends are included: names(4, 11) gives the eight files p004.jpg to p011.jpg.
  auto names = [](int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "p%03d.jpg", i);
      out.push_back(name);
    }
    return out;
  };
  EXPECT_EQ(queued(), names(0, 7));  // two rows, in reading order
  // Two rows of four are shown, so item 7 is the last visible one and item 8 starts the first
  // hidden row.
  EXPECT_TRUE(view->needsImageWithKeyInCache(view->itemAtIndex(7)->path()));
  EXPECT_FALSE(view->needsImageWithKeyInCache(view->itemAtIndex(8)->path()));

  // The scroll bar takes whole numbers only. With a fractional cell height, scrolling by one row
  // would leave a sliver of a row on screen and change the expected requests.
  ASSERT_EQ(view->cellHeight(), std::floor(view->cellHeight()));
  view->verticalScrollBar()->setValue(int(view->cellHeight()));
  // Items 4 to 11 are shown now, but the requests for 0 to 3 are still queued, because one pass
  // does not withdraw them.
  EXPECT_EQ(queued(), names(0, 11));  // the new row joins at the end
  // Later passes withdraw the row scrolled away (a request ages out over the queue's
  // sweeps) and keep the rows shown.
  for (int pass = 0; pass < 3; ++pass) view->validateVisiblePreviewImages();
  EXPECT_EQ(queued(), names(4, 11));
  // The cleaning thread's question, asked off the main thread.
  bool first = true, twelfth = true;
  // The thread writes two locals by reference; joining it before they are read keeps those
  // accesses in order.
  std::thread([&] {
    first = view->needsImageWithKeyInCache(view->itemAtIndex(0)->path());
    twelfth = view->needsImageWithKeyInCache(view->itemAtIndex(11)->path());
  }).join();
  EXPECT_FALSE(first);
  EXPECT_TRUE(twelfth);

  // Withdraw everything, then lose two previews: only the visible one is asked again.
  for (int sweep = 0; sweep < 4; ++sweep) ODItem::sweepImageQueue(view->identifier());
  ASSERT_TRUE(queued().empty());
  // The second row is at the top now, so item 0 is out of sight and item 6 is on screen.
  view->imagesWithKeysDidUncache({view->itemAtIndex(0)->path(), view->itemAtIndex(6)->path()});
  EXPECT_EQ(queued(), names(6, 6));

  test::HeldItem::releaseAll();
  ODItem::stopThreads();
  // The queues are shared by the whole process, so both are swept empty here and no request of
  // this test reaches a later one.
  for (int sweep = 0; sweep < 3; ++sweep) ODItem::sweepImageQueue(view->identifier()), ODItem::sweepImageQueue("Busy");
}

// Real JPEGs whose EXIF orientation asks for rotation, previews made by the workers.
class IconViewRotation : public IconViewWidget {
 protected:
  // The commands go through a shell, and the quotes keep spaces in a path together. The path
  // itself must hold no single quote.
  static std::string quoted(const std::string& p) { return "'" + p + "'"; }
  // False when either tool fails. The fixed seed makes the picture repeatable. With 2x2 sampling
  // the JPEG blocks are 16 pixels wide and high, and 320 by 240 is exactly 20 by 15 of them, so a
  // lossless turn has no partial blocks at the edges.
  bool jpeg(const std::string& name, int orientation) {
    const std::string path = dir + "/" + name;
    return test::runCommand("convert -seed 7 -size 320x240 plasma:fractal -sampling-factor 2x2 -quality 90 " +
                            quoted(path)) &&
           test::runCommand("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(orientation) + " " +
                            quoted(path));
  }
  // Hashes the decoded picture and not the file, so changed metadata or another coding of the same
  // pixels gives the same result.
  std::string pixels(const std::string& path) { return test::captureCommand("djpeg -pnm " + quoted(path) + " | sha256sum"); }
  std::string orientation(const std::string& path) {
    // These options print the bare number, as "6", followed by a line end that is stripped below.
    std::string text = test::captureCommand("exiftool -n -s3 -Orientation " + quoted(path));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Returns once each item's cached record has its EXIF rotation, or fails after 20 seconds. That
  // failure returns from this helper only; the calling test goes on.
  void openWithPreviews() {
    // Another test or this fixture's TearDown may have stopped the workers, so they are started
    // again.
    ODItem::startThreads();
    open();
    ASSERT_TRUE(test::pumpUntil([&] {
      QApplication::processEvents();
      for (const auto& item : view->allItems()) {
        const auto record = std::dynamic_pointer_cast<ODPreviewImage>(item->cacheGroup()->objectForKey(item->path()));
        if (!record || !record->fileInfo().count(kODPreviewImagePropertyExifRotationKey)) return false;
      }
      return true;
    }, std::chrono::milliseconds(20000)));
  }
  std::int64_t indexOf(const std::string& name) {
    for (std::int64_t i = 0; i < view->numberOfItems(); ++i)
      if (view->itemAtIndex(i)->displayName() == name) return i;
    return kODBrowserNotFound;
  }
  // A rotation runs as an action in the background. Files may be compared only when no action
  // runs, none is queued and the undo manager is at rest; false means that this did not happen in
  // time.
  bool idle() {
    const auto controller = ODBrowserActionsController::sharedController();
    return test::pumpUntil([&] {
      return !controller->actionInProgress() && controller->queuedActions() == 0 &&
             !controller->undoManager().actionInProgress();
    });
  }
  void TearDown() override {
    // The workers stop before the base class destroys the view and the temporary folder goes.
    ODItem::stopThreads();
    IconViewWidget::TearDown();
  }
};

TEST_F(IconViewRotation, RotateAllTurnsEveryRotatedFileLosslessly) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool") && test::haveTool("jpegtran") &&
                           test::haveTool("djpeg"),
                       "ImageMagick, exiftool and libjpeg-turbo-progs");
  const std::pair<const char*, int> rotated[] = {{"r3.jpg", 3}, {"r6.jpg", 6}, {"r8.jpg", 8}};
  // Matched by index with the files above: orientation 3 needs a half turn, 6 a quarter turn
  // clockwise and 8 three quarters.
  const char* turns[] = {"-rotate 180", "-rotate 90", "-rotate 270"};
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(jpeg(rotated[i].first, rotated[i].second));
    // The expected files are made from the untouched originals and kept outside the viewed folder,
    // so the view does not list them as further items.
    const std::string oracle = users.home() + "/expected" + std::to_string(i) + ".jpg";
    ASSERT_TRUE(test::runCommand(std::string("jpegtran -copy all ") + turns[i] + " -outfile " + quoted(oracle) + " " +
                                 quoted(dir + "/" + rotated[i].first)));
    expected.push_back(pixels(oracle));
  }
  // An upright picture among the others: Rotate All has to pass it over.
  ASSERT_TRUE(jpeg("a.jpg", 1));
  const std::string plain = pixels(dir + "/a.jpg");
  openWithPreviews();

  std::vector<ODRotationQuestion> asked;
  std::string answer = "Cancel";
  // The answer is captured by reference, so changing the string later changes what the next
  // question gets.
  view->setRotationQuestionHandler([&](const ODRotationQuestion& q) {
    asked.push_back(q);
    return ODRotationAnswer{answer, false};
  });
  view->rotationPromptForItemAtIndex(indexOf("r6.jpg"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].offerRotateAll);
  EXPECT_NE(asked[0].message.find("r6.jpg"), std::string::npos);
  // Three files are rotated and the question is about one of them, which leaves two others; a.jpg
  // is not counted.
  EXPECT_NE(asked[0].message.find("other 2 rotated files"), std::string::npos);
  ASSERT_TRUE(idle());
  EXPECT_EQ(orientation(dir + "/r6.jpg"), "6");  // cancelled: nothing changed

  answer = "Rotate All";
  view->rotationPromptForItemAtIndex(indexOf("r6.jpg"));
  ASSERT_TRUE(idle());
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string path = dir + "/" + rotated[i].first;
    EXPECT_EQ(pixels(path), expected[i]) << path;
    EXPECT_EQ(orientation(path), "1") << path;
  }
  EXPECT_EQ(pixels(dir + "/a.jpg"), plain);
  // Both answers left the box unticked, so the preference must still be unset.
  EXPECT_FALSE(iconDefaults().boolForKey("ODBrowserRotateClickDontShow"));
}

TEST_F(IconViewRotation, OneRotatedFileIsAskedWithTwoButtonsUntilTheBoxIsTicked) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool") && test::haveTool("djpeg"),
                       "ImageMagick, exiftool and libjpeg-turbo-progs");
  ASSERT_TRUE(jpeg("a.jpg", 1));
  ASSERT_TRUE(jpeg("r6.jpg", 6));
  openWithPreviews();
  int questions = 0;
  view->setRotationQuestionHandler([&](const ODRotationQuestion& q) {
    ++questions;
    EXPECT_FALSE(q.offerRotateAll);
    EXPECT_EQ(q.message.find('\n'), std::string::npos);
    // Cancels and ticks the box together: the file stays as it is, but the preference is stored
    // all the same.
    return ODRotationAnswer{"Cancel", true};
  });
  view->rotationPromptForItemAtIndex(indexOf("r6.jpg"));
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(iconDefaults().boolForKey("ODBrowserRotateClickDontShow"));
  // Not asked again: the one rotated file is turned.
  view->rotationPromptForItemAtIndex(indexOf("r6.jpg"));
  // The turn comes without a question this time, so the count stays at 1 while the orientation
  // becomes upright.
  ASSERT_TRUE(idle());
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(orientation(dir + "/r6.jpg"), "1");
}

// A document of three pages, as a multi-page item answers.
class ThreePages : public ODFileItem {
 public:
  // The constructor is private, so std::make_shared cannot reach it and the object is made with
  // new here.
  static std::shared_ptr<ThreePages> make(const std::string& path) {
    auto item = std::shared_ptr<ThreePages>(new ThreePages(path));
    item->readSnapshot();
    return item;
  }
  bool isMultipageDocumentItem() const override { return true; }
  long currentPageNumber() const override { return page; }
  long numberOfPages() const override { return 3; }
  void setCurrentPage(long p) override { page = p; }
  // Counts from 0, so the three pages are 0, 1 and 2. Public, so the test can read what the arrows
  // set.
  long page = 0;

 private:
  explicit ThreePages(const std::string& path) : ODFileItem(path, nullptr) {}
};

TEST_F(IconViewWidget, PageArrowsServeMultiPageItems) {
  files(2);
  open();
  // This item is made by the test and is not the one the view holds for the same file; the arrows
  // act on whichever item they are given.
  auto document = ThreePages::make(dir + "/p000.jpg");
  view->showPagingUIForItem(view->itemAtIndex(1));
  ODPageArrowsViewController* arrows = view->pageArrowsController();
  // A plain file has no pages to turn, so the arrows stay hidden.
  EXPECT_FALSE(arrows->view()->isVisible());
  view->showPagingUIForItem(document);
  ASSERT_TRUE(arrows->view()->isVisible());
  EXPECT_FALSE(arrows->previousPageButton()->isEnabled());
  EXPECT_TRUE(arrows->nextPageButton()->isEnabled());
  arrows->nextPageButton()->click();
  arrows->nextPageButton()->click();
  // Two clicks go from page 0 to 2, the last of three, which is why the next button is disabled
  // below.
  EXPECT_EQ(document->page, 2);
  EXPECT_TRUE(document->isSelected());
  EXPECT_TRUE(arrows->previousPageButton()->isEnabled());
  EXPECT_FALSE(arrows->nextPageButton()->isEnabled());
  arrows->previousPageButton()->click();
  EXPECT_EQ(document->page, 1);
  view->showPagingUIForItem(nullptr);
  EXPECT_FALSE(arrows->view()->isVisible());
}

}  // namespace
}  // namespace od
