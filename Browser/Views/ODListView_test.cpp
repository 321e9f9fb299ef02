#include "Browser/Views/ODListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/HeldItemTestSupport.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODBrowserPaintTestSupport.h"
#include "Browser/Views/ODTitleEditorView.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

#include "Backend/Utils/HostServices.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class BrowserListView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    // The renames are taken back one step at a time: the shared list of steps starts
    // empty, whatever an earlier suite of this process left in it.
    ODBrowserActionsController::sharedController()->undoManager().removeAllActions();
    dir = users.home() + "/List";
    fs::create_directories(dir);
    for (const char* name : {"IMG_1.jpg", "IMG_1.xmp", "IMG_2.jpg", "README", "archive.tar.gz", "z1.png", "z2.png",
                             "z3.png"})
      std::ofstream(dir + "/" + name) << "x";
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    view = new ODListView("ODListView", &ODBrowserDisplayModeProvider::fileBrowserColor);
    other = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(other);
    view->setDataSource(source);
    window->resize(700, 420);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    view->reloadData();
  }
  void TearDown() override {
    window.reset();
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserAutomaticVolumesDiscovery");
    UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserEditFilenameSelectionBehaviour");
    drainMainQueue();
  }
  std::int64_t indexOf(const std::string& name) {
    for (std::int64_t i = 0; i < view->numberOfItems(); ++i)
      if (view->itemAtIndex(i)->fileName() == name) return i;
    return kODBrowserNotFound;
  }
  bool exists(const std::string& name) const { return fs::exists(dir + "/" + name); }
  ODTitleEditorView* editor() { return view->currentEditor(); }
  // Starts an edit on the named item, replaces the text and presses the key.
  void edit(const std::string& name, const QString& text, Qt::Key key) {
    ASSERT_TRUE(view->startNameEditingForItemAtIndex(indexOf(name))) << name;
    editor()->setPlainText(text);
    QTest::keyClick(editor(), key);
  }

  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  std::unique_ptr<QWidget> window;
  ODListView* view = nullptr;
  QLineEdit* other = nullptr;
};

// Full-width rows, 128 × zoom − 1 apart, each reaching a point into its neighbours; the
// frame is the rows' height or the viewport's; a narrow view still has one column.
TEST_F(BrowserListView, RowsOneBelowAnother) {
  const std::int64_t n = view->numberOfItems();
  ASSERT_GE(n, 7);
  struct Case {
    double zoom, pitch, iconSide;
  } cases[] = {{1, 127, 128}, {0.5, 63, 64}, {2, 255, 256}, {0.2, 63, 64}};
  for (const Case& c : cases) {
    view->setZoom(c.zoom);
    EXPECT_EQ(view->rectForItemWithIndex(2).y() - view->rectForItemWithIndex(1).y(), c.pitch) << c.zoom;
    EXPECT_EQ(view->rectForItemWithIndex(1).height(), std::trunc(c.pitch) + 2);
    EXPECT_EQ(view->rectForItemWithIndex(0).y(), 0);  // trimmed at the top
    EXPECT_EQ(view->frameSize().height(), std::max(std::ceil(double(n) * c.pitch), double(view->viewport()->height())));
    EXPECT_EQ(view->getIconSize(), QSizeF(c.iconSide, c.iconSide));
  }
  view->setZoom(1);
  EXPECT_EQ(view->rectForItemWithIndex(3).width(), view->viewport()->width());
  EXPECT_EQ(view->indexForPoint(QPointF(5, 3 * 127 + 60)), 3);
  EXPECT_EQ(view->indexForPoint(QPointF(5, double(n) * 127 + 10)), kODBrowserNotFound);
  window->resize(60, 420);
  QApplication::processEvents();
  EXPECT_EQ(view->indexForPoint(QPointF(5, 3 * 127 + 60)), 3);
  EXPECT_EQ(view->rectForItemWithIndex(3).width(), view->viewport()->width());
}

// Every size change balances the cell's columns for the new width.
TEST_F(BrowserListView, ColumnsFollowTheWidth) {
  window->resize(1100, 420);
  QApplication::processEvents();
  const std::size_t wide = view->browserCell().columnCount();
  window->resize(400, 420);
  QApplication::processEvents();
  EXPECT_GT(wide, view->browserCell().columnCount());
  EXPECT_EQ(view->browserCell().columnCount(), 1u);
}

// Even rows take the first fill, odd rows the second; below the last item the
// background shows.
TEST_F(BrowserListView, AlternatingRowFills) {
  view->setAlternatingRowBackgroundColors({QColor(255, 0, 0), QColor(0, 255, 0)});
  view->setZoom(0.5);
  window->resize(700, 700);
  QApplication::processEvents();
  QImage shot(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  view->viewport()->render(&shot);
  const int x = shot.width() - 3;
  const int n = int(view->numberOfItems());
  ASSERT_LT(n * 63 + 40, shot.height());
  for (int row = 0; row < n; ++row)
    EXPECT_EQ(shot.pixelColor(x, row * 63 + 30), row % 2 ? QColor(0, 255, 0) : QColor(255, 0, 0)) << row;
  EXPECT_NE(shot.pixelColor(x, n * 63 + 40), QColor(0, 255, 0));
  EXPECT_NE(shot.pixelColor(x, n * 63 + 40), QColor(255, 0, 0));
}

// A scroll by one row moves the shown pixels and paints only the uncovered row, not the
// whole viewport again.
TEST_F(BrowserListView, AScrollPaintsOnlyTheUncoveredStrip) {
  QApplication::processEvents();
  view->viewport()->repaint();
  const int height = view->viewport()->height();
  const int step = int(view->cellHeight());
  ASSERT_GT(view->verticalScrollBar()->maximum(), step);
  QRegion painted;
  {
    test::PaintWatch watch(view->viewport());
    view->verticalScrollBar()->setValue(step);
    view->viewport()->repaint(QRect(0, height - 1, 1, 1));  // paints what the scroll left dirty
    painted = watch.painted;
  }
  const QRect strip(0, height - step, view->viewport()->width(), step);
  EXPECT_TRUE(painted.contains(strip)) << painted.boundingRect().y();
  EXPECT_EQ(painted.boundingRect().top(), strip.top());
}

// The name is selected without its extension; the editor starts at the title's left
// edge and grows to the right and then downwards, never past the view's height.
TEST_F(BrowserListView, EditingStartsOverTheTitle) {
  struct Case {
    std::string name;
    QString selected;
  } cases[] = {{"IMG_1.jpg", "IMG_1"}, {"README", "README"}, {"archive.tar.gz", "archive.tar"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(view->startNameEditingForItemAtIndex(indexOf(c.name)));
    EXPECT_EQ(editor()->textCursor().selectedText(), c.selected);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_FALSE(view->startNameEditingForItemAtIndex(indexOf("IMG_2.jpg")));  // one edit at a time
    view->cancelNameEditing();
    EXPECT_FALSE(editor()->isVisible());
  }
  EXPECT_FALSE(view->startNameEditingForItemAtIndex(kODBrowserNotFound));

  const std::int64_t index = indexOf("IMG_2.jpg");
  view->browserCell().setPreviewImage(view->previewImageAtIndex(index));
  const QRectF title = view->browserCell().titleRectForBounds(view->rectForItemWithIndex(index));
  view->browserCell().setPreviewImage(nullptr);
  ASSERT_TRUE(view->startNameEditingForItemAtIndex(index));
  const QRect start = editor()->geometry();
  // 5 points left of the title and 2 more for the editor's own margin.
  EXPECT_EQ(start.left(), int(title.x()) - 7);
  EXPECT_EQ(start.top(), int(title.y() - view->verticalScrollBar()->value()) + 1 - 2);
  editor()->setPlainText(QString(30, 'w'));
  const QRect longer = editor()->geometry();
  EXPECT_EQ(longer.left(), start.left());
  EXPECT_GT(longer.width(), start.width());
  editor()->setPlainText(QString(3000, 'w'));
  const QRect wrapped = editor()->geometry();
  EXPECT_EQ(wrapped.left(), start.left());
  EXPECT_GT(wrapped.height(), longer.height());
  EXPECT_LE(wrapped.height(), view->frameSize().height() - 4 + 4);
  EXPECT_LE(wrapped.right(), view->viewport()->width());
  view->cancelNameEditing();
}

// A click on the title of an unselected row selects it; on a selected row's title it
// edits the name.
TEST_F(BrowserListView, ClickOnASelectedTitleEdits) {
  const std::int64_t index = indexOf("IMG_2.jpg");
  view->browserCell().setPreviewImage(view->previewImageAtIndex(index));
  const QRectF title = view->browserCell().titleRectForBounds(view->rectForItemWithIndex(index));
  view->browserCell().setPreviewImage(nullptr);
  const QPoint at = (title.center() - QPointF(0, view->verticalScrollBar()->value())).toPoint();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(index + 1));
  EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_EQ(view->editingItemIndex(), index);
  EXPECT_EQ(editor()->editText(), "IMG_2.jpg");
  // A click elsewhere ends the edit, keeping the name.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound);
  EXPECT_TRUE(exists("IMG_2.jpg"));
}

// A selected row of a view without the focus is filled with the inactive selection
// colour; with the focus, with the selection colour.
TEST_F(BrowserListView, SelectedRowFill) {
  view->browserCell().setSelectionColor(QColor(0, 0, 255));
  view->browserCell().setInactiveSelectionColor(QColor(255, 0, 255));
  view->selectItemAtIndex(1, false, false);
  auto fillOfRow1 = [&] {
    QImage shot(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view->viewport()->render(&shot);
    const QRectF r = view->rectForItemWithIndex(1);
    return shot.pixelColor(int(r.right()) - 12, int(r.center().y()));
  };
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(fillOfRow1(), QColor(255, 0, 255));
  view->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(fillOfRow1(), QColor(0, 0, 255));
}

// Return renames, a slash standing for a colon; a sidecar of the same base name goes
// first, and each rename is its own undo step.
TEST_F(BrowserListView, ReturnRenamesTheFileAndItsSidecar) {
  edit("IMG_2.jpg", "a/b.jpg", Qt::Key_Return);
  EXPECT_TRUE(exists("a:b.jpg"));
  EXPECT_FALSE(exists("IMG_2.jpg"));
  EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound);
  EXPECT_FALSE(editor()->isVisible());

  edit("IMG_1.jpg", "Holiday.jpg", Qt::Key_Return);
  drainMainQueue();
  EXPECT_TRUE(exists("Holiday.jpg"));
  EXPECT_TRUE(exists("Holiday.xmp"));
  EXPECT_FALSE(exists("IMG_1.xmp"));
  ODBrowserUndoManager& undo = ODBrowserActionsController::sharedController()->undoManager();
  undo.undo();
  drainMainQueue();
  EXPECT_TRUE(exists("IMG_1.jpg"));
  EXPECT_TRUE(exists("Holiday.xmp"));
  undo.undo();
  drainMainQueue();
  EXPECT_TRUE(exists("IMG_1.xmp"));
  EXPECT_FALSE(exists("Holiday.xmp"));
}

// Escape, an empty name, the names of the folder itself or its parent and the name of
// another file end the edit and leave every file as it was, the sidecar too (it would
// otherwise have been renamed while its image kept its name).
TEST_F(BrowserListView, EditsThatRenameNothing) {
  struct Case {
    QString text;
    Qt::Key key;
  } cases[] = {{"x.jpg", Qt::Key_Escape}, {"", Qt::Key_Return}, {".", Qt::Key_Return}, {"..", Qt::Key_Return},
                 {"IMG_2.jpg", Qt::Key_Return}};
  const auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
  std::vector<std::string> alerts;
  const HostServices kept = hostServices();
  HostServices host = kept;
  host.alert = [&alerts](const HostAlert& a) { return alerts.push_back(a.message), 0; };
  installHostServices(std::move(host));
  for (const Case& c : cases) {
    edit("IMG_1.jpg", c.text, c.key);
    drainMainQueue();
    EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound) << c.text.toStdString();
    EXPECT_FALSE(editor()->isVisible());
    EXPECT_TRUE(exists("IMG_1.jpg"));
    EXPECT_TRUE(exists("IMG_1.xmp"));
    EXPECT_TRUE(fs::exists(users.home() + "/List"));
  }
  installHostServices(kept);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
  // The name of another file is refused in words, not by going back silently.
  EXPECT_EQ(alerts, std::vector<std::string>{"The name \u201CIMG_2.jpg\u201D is already taken. Please choose a "
                                             "different name."});
}

// Tab commits and selects the next item without editing it; the focus leaving the
// editor commits too.
TEST_F(BrowserListView, TabAndFocusLossCommit) {
  const std::int64_t readme = indexOf("README");
  view->selectItemAtIndex(readme, false, false);
  edit("README", "NOTES", Qt::Key_Tab);
  EXPECT_TRUE(exists("NOTES"));
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(readme + 2));
  EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound);
  EXPECT_FALSE(editor()->isVisible());

  ASSERT_TRUE(view->startNameEditingForItemAtIndex(indexOf("z1.png")));
  ASSERT_TRUE(editor()->hasFocus());
  editor()->setPlainText("z9.png");
  other->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(exists("z9.png"));
  EXPECT_EQ(view->editingItemIndex(), kODBrowserNotFound);
}

// With the selection moving on commit, the next item is selected; on the last item the
// selection stays.
TEST_F(BrowserListView, CommitMovesTheSelectionWhenAsked) {
  UserDefaults::standardUserDefaults().setInteger(1, "ODBrowserEditFilenameSelectionBehaviour");
  const std::int64_t z2 = indexOf("z2.png"), last = view->numberOfItems() - 1;
  view->selectItemAtIndex(z2, false, false);
  edit("z2.png", "z2b.png", Qt::Key_Return);
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(z2 + 2));
  const std::string lastName = view->itemAtIndex(last)->fileName();
  view->selectItemAtIndex(last, false, false);
  edit(lastName, "zz.png", Qt::Key_Return);
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(last + 1));
}

// A new folder is selected and its name edited at once.
TEST_F(BrowserListView, NewFolderGoesStraightIntoEditing) {
  const auto path = view->makeNewFolder();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir + "/untitled folder");
  EXPECT_TRUE(fs::is_directory(*path));
  const std::int64_t index = indexOf("untitled folder");
  ASSERT_NE(index, kODBrowserNotFound);
  EXPECT_EQ(view->editingItemIndex(), index);
  EXPECT_TRUE(view->itemAtIndex(index)->isSelected());
  EXPECT_TRUE(editor()->isVisible());
  EXPECT_EQ(editor()->editText(), "untitled folder");
  EXPECT_EQ(editor()->textCursor().selectedText(), "untitled folder");
  const QRectF row = view->rectForItemWithIndex(index).translated(0, -view->verticalScrollBar()->value());
  EXPECT_TRUE(row.intersects(QRectF(editor()->geometry())));
  QTest::keyClick(editor(), Qt::Key_Escape);
  EXPECT_TRUE(fs::is_directory(*path));
}

// The list takes the icon view's keys, clicks and preview requests: the arrows move by
// one row and the first row wraps to the last, Shift-click selects the rows between, and
// only the rows shown are asked for, a row scrolled into view at the end.
TEST_F(BrowserListView, RowsTakeKeysClicksAndPreviewRequests) {
  const std::int64_t n = view->numberOfItems();
  view->selectItemAlone(view->itemAtIndex(0));
  QTest::keyClick(view, Qt::Key_Down);
  EXPECT_EQ(view->selectedItemsVerbose(), "2");
  QTest::keyClick(view, Qt::Key_Up);
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(n));
  QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(view->selectedItemsVerbose(), std::to_string(n - 1) + "-" + std::to_string(n));

  view->verticalScrollBar()->setValue(0);
  auto clickRow = [&](std::int64_t index, Qt::KeyboardModifiers mods) {
    const QRectF r = view->rectForItemWithIndex(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, QPoint(int(r.right()) - 5, int(r.center().y())));
  };
  clickRow(2, Qt::NoModifier);
  clickRow(0, Qt::ShiftModifier);
  EXPECT_EQ(view->selectedItemsVerbose(), "1-3");
  view->deselectAll();

  // The workers are kept busy, so that the view's requests wait in its queue.
  const auto busy = test::HeldItem::holdEveryWorker(users.home());
  ASSERT_FALSE(busy.empty());
  auto queued = [&] {
    std::lock_guard held(ODItem::globalQueue());
    const auto& keys = ODItem::queue(view->identifier());
    return std::vector<std::string>(keys.begin(), keys.end());
  };
  auto paths = [&](std::int64_t from, std::int64_t to) {
    std::vector<std::string> out;
    for (std::int64_t i = from; i <= to; ++i) out.push_back(view->itemAtIndex(i)->path());
    return out;
  };
  const int shown = view->viewport()->height();
  ASSERT_GT(shown, 2 * 127);
  ASSERT_LT(shown, 3 * 127 - 1);  // rows 0 to 2 meet the viewport
  view->setViewVisible(true);
  EXPECT_EQ(queued(), paths(0, 2));
  EXPECT_TRUE(view->needsImageWithKeyInCache(view->itemAtIndex(2)->path()));
  EXPECT_FALSE(view->needsImageWithKeyInCache(view->itemAtIndex(3)->path()));
  view->verticalScrollBar()->setValue(127);
  EXPECT_EQ(queued(), paths(0, 3));

  test::HeldItem::releaseAll();
  ODItem::stopThreads();
  for (int sweep = 0; sweep < 3; ++sweep) ODItem::sweepImageQueue(view->identifier()), ODItem::sweepImageQueue("Busy");
}

}  // namespace
}  // namespace od
