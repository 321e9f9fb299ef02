/*
 * Tests a folder tree widget against real folders on disk, checking that it and its data source
 * agree on one current folder. The fixture builds folders under a test home, joins tree and data
 * source and makes one folder current. The tests then drive the widget by selection, keys, mouse,
 * drops and preferences, and read the outcome from the data source, the model, the disk or grabbed
 * pixels. Work posted to the main queue needs a drain or a pump before its result can be read.
 * Preferences are shared by the process, so those a test sets are removed again.
 */
#include "Browser/Views/ODFolderTreeView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Each test starts with its own home folders, data source and tree, and with Day 1 as the current
// folder. Tests name folders by paths relative to that home.
class FolderTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    defaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    defaults().setBool(false, "ODMapKitEnabled");
    for (const char* sub : {"Pictures/Trip/Day 1", "Pictures/Trip/Day 2", "Pictures/Empty", "Other"})
      fs::create_directories(home(sub));
    // The tree is built on the data source and then registered with it as its outline view. The
    // path is set last, when both sides exist, so the tree takes part in the first change of the
    // current folder.
    dataSource = ODItemDataSource::make();
    tree = std::make_shared<ODFolderTreeView>(dataSource);
    tree->resize(300, 600);
    dataSource->setOutlineView(tree);
    dataSource->setCurrentPath(home("Pictures/Trip/Day 1"));
  }
  // The tree goes before the data source it was built on. The final drain runs what they left on
  // the main queue while the home folders still exist, since users is destroyed only after
  // TearDown.
  void TearDown() override {
    tree.reset();
    dataSource.reset();
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODMapKitEnabled", "ODBrowserCheckFolderForSubfolders"})
      defaults().removeObjectForKey(key);
    drainMainQueue();
  }
  std::string home(const std::string& relative) const { return users.home() + "/" + relative; }
  // Looks the item up by its path on each call, so the index is a current one even after a reload
  // that made new items or moved rows.
  QModelIndex indexOf(const std::string& relative) {
    return tree->folderModel()->indexForItem(dataSource->browserViewLocateObjectByPath(home(relative)));
  }

  // Declared first and therefore destroyed last, after the data source and the tree that read
  // these folders.
  test::OwnUserFolders users;
  ODItemDataSource::Ptr dataSource;
  std::shared_ptr<ODFolderTreeView> tree;
};

// Follows the link in both directions: setting the path in SetUp has expanded Trip and selected
// Day 1, and selecting or collapsing rows in the tree must move the data source's path.
TEST_F(FolderTree, FollowsTheCurrentFolderAndMakesTheSelectedOneCurrent) {
  const QModelIndex day1 = indexOf("Pictures/Trip/Day 1");
  ASSERT_TRUE(day1.isValid());
  EXPECT_EQ(tree->model()->data(day1, Qt::DisplayRole).toString(), QStringLiteral("Day 1"));
  EXPECT_TRUE(tree->isExpanded(indexOf("Pictures/Trip")));
  EXPECT_EQ(tree->itemAtRow(tree->selectedRow()), dataSource->currentItem());

  tree->selectionModel()->select(indexOf("Pictures/Trip/Day 2"),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 2"));

  // Collapsing an unrelated folder changes nothing; collapsing an ancestor of the
  // current folder makes it current.
  tree->expand(indexOf("Pictures"));
  tree->collapse(indexOf("Other"));
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 2"));
  // Trip holds the current Day 2, whose row disappears with the collapse, so the current folder
  // moves up to Trip.
  tree->collapse(indexOf("Pictures/Trip"));
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip"));
}

TEST_F(FolderTree, AReloadKeepsTheShownFolderAndTheOpenFolders) {
  fs::create_directories(home("Other/Inner"));
  tree->expand(indexOf("Other"));
  ASSERT_TRUE(tree->isExpanded(indexOf("Other")));

  // Folders come and go under the shown folder's parent; each change reads the tree anew.
  auto trip = std::dynamic_pointer_cast<ODFolderItem>(dataSource->browserViewLocateObjectByPath(home("Pictures/Trip")));
  ASSERT_TRUE(trip);
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(home("Pictures/Trip/New " + std::to_string(i)));
    // The new folder is taken in, the change is announced, and the drain lets the tree's reaction
    // run. Three rounds show that the state survives repeated reloads, not just the first.
    trip->refresh();
    trip->noteFolderDidChange(trip);
    drainMainQueue();
  }
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 1"));
  EXPECT_TRUE(tree->isExpanded(indexOf("Other")));
  EXPECT_TRUE(tree->isExpanded(indexOf("Pictures/Trip")));
  EXPECT_EQ(tree->itemAtRow(tree->selectedRow()), dataSource->currentItem());

  // The parent read anew makes a new item of the shown folder: the browser follows it.
  auto pictures = std::dynamic_pointer_cast<ODFolderItem>(dataSource->browserViewLocateObjectByPath(home("Pictures")));
  ASSERT_TRUE(pictures);
  pictures->reloadContents();
  pictures->noteFolderDidChange(pictures);
  drainMainQueue();
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 1"));

  // A selection emptied (by a click beside the rows, a reset) moves the browser nowhere.
  tree->selectionModel()->clearSelection();
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 1"));
}

TEST_F(FolderTree, KeysMoveFromTheShownFolderAndNowhereWithoutOne) {
  // The keyboard's place is the shown folder's row at every change of the shown folder.
  EXPECT_EQ(tree->currentIndex(), indexOf("Pictures/Trip/Day 1"));
  // keyClick sends press and release straight to the widget, so this works although the tree was
  // not shown. Day 2 is the next row below Day 1.
  QTest::keyClick(tree.get(), Qt::Key_Down);
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 2"));
  dataSource->setCurrentPath(home("Other"));
  EXPECT_EQ(tree->currentIndex(), indexOf("Other"));

  // With no folder highlighted (the flat view's folder is none of the tree's, a
  // selection cleared) End and Down move nowhere: never to the root file system.
  const ODItem::Ptr flat = dataSource->rootItem()->flatFolderItem();
  ASSERT_TRUE(flat);
  dataSource->setCurrentItem(flat);
  // Two ways of having no highlighted row: the flat folder, which has none in the tree, and Other,
  // whose row exists but has its selection cleared. The same keys must do nothing in both cases.
  for (const ODItem::Ptr& shown : {flat, dataSource->browserViewLocateObjectByPath(home("Other"))}) {
    if (shown != flat) {
      dataSource->setCurrentItem(shown);
      tree->selectionModel()->clearSelection();
    }
    ASSERT_EQ(dataSource->currentItem(), shown);
    for (Qt::Key key : {Qt::Key_End, Qt::Key_Down, Qt::Key_Home, Qt::Key_Up, Qt::Key_PageDown}) {
      QTest::keyClick(tree.get(), key);
      EXPECT_EQ(dataSource->currentItem(), shown) << key;
      EXPECT_TRUE(tree->selectionModel()->selectedRows().isEmpty()) << key;
    }
  }
  // The window takes such a key to the item view's grid; with a folder shown the tree
  // moves as before.
  std::vector<int> handed;
  // Collects the keys that arrive with no folder highlighted. End is handed over once; Down with
  // Day 1 shown moves the tree instead, so the count stays at 1.
  tree->setKeysWithoutFolder([&handed](QKeyEvent* event) { handed.push_back(event->key()); });
  QTest::keyClick(tree.get(), Qt::Key_End);
  EXPECT_EQ(handed, std::vector<int>{Qt::Key_End});
  dataSource->setCurrentPath(home("Pictures/Trip/Day 1"));
  QTest::keyClick(tree.get(), Qt::Key_Down);
  EXPECT_EQ(dataSource->currentPath(), home("Pictures/Trip/Day 2"));
  EXPECT_EQ(handed.size(), 1u);
}

TEST_F(FolderTree, AnIndexOutlivesTheReloadThatDropsItsFolder) {
  // The view keeps indices (selection, hover, paint) across a reload of the folder
  // above; the folder an index names must still answer, even once it left the disk.
  QModelIndex day2 = indexOf("Pictures/Trip/Day 2");
  // A plain QModelIndex rather than a persistent one: Qt does not update it on a reload, which is
  // the condition this test needs.
  ASSERT_TRUE(day2.isValid());
  const QModelIndex trip = indexOf("Pictures/Trip");
  fs::remove_all(home("Pictures/Trip/Day 2"));
  auto folder = std::dynamic_pointer_cast<ODFolderItem>(dataSource->browserViewLocateObjectByPath(home("Pictures/Trip")));
  ASSERT_TRUE(folder);
  folder->reloadContents();
  drainMainQueue();
  EXPECT_EQ(tree->model()->rowCount(trip), 1);
  const QModelIndex above = tree->model()->parent(day2);
  // Two answers are accepted from the old index: no parent at all, or Trip, recognised by its
  // internal pointer.
  EXPECT_TRUE(!above.isValid() || above.internalPointer() == trip.internalPointer());
}

TEST_F(FolderTree, DoubleClicksAndDragsOnTrianglesOpenFolders) {
  tree->show();
  QApplication::processEvents();
  const QModelIndex trip = indexOf("Pictures/Trip");
  tree->collapse(trip);
  drainMainQueue();
  QApplication::processEvents();
  ASSERT_FALSE(tree->isExpanded(trip));
  // Taken once for all the clicks and drags: opening or closing Trip changes the rows below it,
  // not its own rectangle.
  const QRect row = tree->visualRect(trip);
  const auto doubleClick = [&] {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    drainMainQueue();
    QApplication::processEvents();
  };
  doubleClick();
  EXPECT_TRUE(tree->isExpanded(trip));
  doubleClick();
  EXPECT_FALSE(tree->isExpanded(trip));

  // A drag passing over the row's name leaves it closed; one resting on its triangle
  // opens it.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(home("Other")))});
  const auto drag = [&](QPoint at) {
    // The event holds just a pointer to the mime data, which is why files lives in the test
    // function, outside the lambda, for the whole series of drags.
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
  };
  drag(row.center());
  // Waits 200 ms beyond the expand delay, so that a timer started by the drag over the name would
  // have opened the folder by now.
  QTest::qWait(ODFolderTreeView::kDragExpandDelay + 200);
  EXPECT_FALSE(tree->isExpanded(trip));
  // The triangle sits in the indentation to the left of the row's rectangle. With a left edge of
  // 40 and an indentation of 20 the point lies at x = 30, the middle of that strip.
  const QPoint triangle(row.left() - tree->indentation() / 2, row.center().y());
  EXPECT_TRUE(tree->isOverDisclosureTriangle(triangle));
  drag(triangle);
  QTRY_VERIFY_WITH_TIMEOUT(tree->isExpanded(trip), 3000);
}

TEST_F(FolderTree, TrianglesFollowTheSubfolderCheck) {
  const QModelIndex empty = indexOf("Pictures/Empty");
  const QModelIndex trip = indexOf("Pictures/Trip");
  ASSERT_TRUE(empty.isValid() && trip.isValid());
  // With the check off both folders offer a triangle, even Pictures/Empty; with it on, the empty
  // one loses it. No reload lies between, so the preference must count at the moment of asking.
  defaults().setBool(false, "ODBrowserCheckFolderForSubfolders");
  EXPECT_TRUE(tree->model()->hasChildren(empty));
  EXPECT_TRUE(tree->model()->hasChildren(trip));
  defaults().setBool(true, "ODBrowserCheckFolderForSubfolders");
  EXPECT_FALSE(tree->model()->hasChildren(empty));
  EXPECT_TRUE(tree->model()->hasChildren(trip));
}

TEST_F(FolderTree, ASubfolderCheckRereadsOnlyItsRowInALargeFolder) {
  // A folder of hundreds of subfolders (as /tmp often is) above the current one: each
  // subfolder's check answering later updates its own row; the tree is not read anew.
  constexpr int kSiblings = 400;
  // Numbers from 1000 to 1399 have equal length, so sorting by name keeps them in order and
  // siblings[i] is folder i. Odd ones get a subfolder: i = 3 makes Sibling 1003/Inner, i = 4 an
  // empty Sibling 1004.
  for (int i = 0; i < kSiblings; ++i)
    fs::create_directories(home("Pictures/Sibling " + std::to_string(1000 + i) + (i % 2 ? "/Inner" : "")));
  defaults().setBool(true, "ODBrowserCheckFolderForSubfolders");
  dataSource = ODItemDataSource::make();
  tree = std::make_shared<ODFolderTreeView>(dataSource);
  tree->resize(300, 600);
  dataSource->setOutlineView(tree);
  dataSource->setCurrentPath(home("Pictures/Trip/Day 1"));
  int resets = 0;
  // Connected after the current path is set, so that resets of the initial load are not counted.
  QObject::connect(tree->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
  test::PostCounter answers(kODFolderHasSubfoldersNotification, dataSource->rootItem().get());

  // The siblings' rows, as the tree meets them (asking for a row's triangle starts its check).
  const QModelIndex pictures = indexOf("Pictures");
  // Persistent indexes follow their rows when others are inserted or moved, but a model reset
  // invalidates them. Their validity at the end therefore also speaks for updates made row by row.
  std::vector<QPersistentModelIndex> siblings;
  for (int row = 0; row < tree->model()->rowCount(pictures); ++row) {
    const QModelIndex at = tree->model()->index(row, 0, pictures);
    if (at.data().toString().startsWith(QStringLiteral("Sibling "))) siblings.emplace_back(at);
  }
  ASSERT_EQ(siblings.size(), std::size_t(kSiblings));
  for (const QPersistentModelIndex& at : siblings) tree->model()->hasChildren(at);
  // The count takes in every folder's answer, the tree's other rows' too, so it is no
  // sign that each sibling has its own: wait for the rows themselves.
  const auto allAnswered = [&] {
    // Expects true for odd i and false for even i. An index that became invalid counts as
    // unanswered, so the wait fails instead of reading from it.
    for (int i = 0; i < kSiblings; ++i)
      if (!siblings[i].isValid() || tree->model()->hasChildren(siblings[i]) != (i % 2 == 1)) return false;
    return true;
  };
  ASSERT_TRUE(test::pumpUntil([&] { return answers.count >= kSiblings && allAnswered(); }));

  EXPECT_EQ(resets, 0);
  for (int i = 0; i < kSiblings; ++i) {
    ASSERT_TRUE(siblings[i].isValid()) << i;
    EXPECT_EQ(tree->model()->hasChildren(siblings[i]), i % 2 == 1) << i;
  }
  EXPECT_TRUE(tree->isExpanded(indexOf("Pictures/Trip")));
  EXPECT_EQ(tree->itemAtRow(tree->selectedRow()), dataSource->currentItem());
}

TEST_F(FolderTree, DragsOutAsFileURLs) {
  // mimeData() hands a new object to its caller, hence the unique_ptr. The URLs come in the order
  // of the indexes, so the first one must be Trip.
  std::unique_ptr<QMimeData> data(tree->model()->mimeData({indexOf("Pictures/Trip"), indexOf("Other")}));
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
  ASSERT_EQ(data->urls().size(), 2);
  EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), home("Pictures/Trip"));
}

TEST_F(FolderTree, DropsMoveCopyOrLinkByTheirTable) {
  const std::string target = home("Other");
  // Sources here are to lie on another file system than the home folder; the process id keeps
  // parallel runs apart.
  const std::string shm = "/dev/shm/od-tree-" + std::to_string(getpid());
  fs::create_directories(shm);
  // Writes the file and returns its path, so that building the table below also creates the files
  // on disk.
  auto make = [](const std::string& path) {
    std::ofstream(path) << "picture";
    return path;
  };
  // One row of the table. Without modifiers the place of the source decides: far.jpg copies,
  // near.jpg moves. Control alone forces a move, Alt alone a copy, and both together a link.
  struct Case {
    std::string file;
    bool control, alt;
    ODFolderTreeDrop operation;
  } cases[] = {
      {make(shm + "/far.jpg"), false, false, ODFolderTreeDrop::copy},
      {make(home("Pictures/near.jpg")), false, false, ODFolderTreeDrop::move},
      {make(shm + "/forced.jpg"), true, false, ODFolderTreeDrop::move},
      {make(home("Pictures/linked.jpg")), true, true, ODFolderTreeDrop::link},
      {make(home("Pictures/copied.jpg")), false, true, ODFolderTreeDrop::copy},
  };
  for (const Case& c : cases) {
    const ODFolderTreeDrop operation = folderTreeDropOperation(true, c.control, c.alt, {c.file}, target, true, true);
    EXPECT_EQ(operation, c.operation) << c.file;
    ASSERT_TRUE(performFolderTreeDrop(operation, {c.file}, target));
    const std::string landed = target + "/" + fs::path(c.file).filename().string();
    // symlink_status looks at the link itself and does not follow it, so a link counts as landed
    // by its own existence.
    EXPECT_TRUE(test::pumpUntil([&] { return fs::exists(fs::symlink_status(landed)); })) << landed;
    // The source may go after the target appears, so a move waits until the file is gone. For copy
    // and link the condition holds as long as the source exists.
    test::pumpUntil([&] { return (operation == ODFolderTreeDrop::move) != fs::exists(c.file); });
    EXPECT_EQ(fs::exists(c.file), operation != ODFolderTreeDrop::move) << c.file;
    if (operation == ODFolderTreeDrop::link) {
      ASSERT_TRUE(fs::is_symlink(landed));
      EXPECT_EQ(fs::read_symlink(landed), c.file);
    }
  }
  EXPECT_EQ(folderTreeDropOperation(false, false, false, {cases[0].file}, target, true, true), ODFolderTreeDrop::none);
  EXPECT_EQ(folderTreeDropOperation(true, false, false, {}, target, true, true), ODFolderTreeDrop::none);
  fs::remove_all(shm);
}

TEST_F(FolderTree, ADropBetweenRowsIsRefused) {
  const std::string file = home("Pictures/between.jpg");
  std::ofstream(file) << "picture";
  tree->show();
  const QRect row = tree->visualRect(indexOf("Other"));
  ASSERT_FALSE(row.isEmpty());
  auto drop = [&](QPoint at) {
    return tree->acceptDrop(at, {file}, Qt::NoModifier, Qt::CopyAction | Qt::MoveAction);
  };
  // The row's top edge counts as between two rows and must be refused, with the file left in
  // place; the same call at the row's centre must be accepted.
  EXPECT_FALSE(drop(QPoint(row.center().x(), row.top())));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(drop(row.center()));
  EXPECT_TRUE(test::pumpUntil([&] { return fs::exists(home("Other/between.jpg")); }));
  tree->hide();
}

TEST_F(FolderTree, CountColumnsShowByTheirKeysAndKeepTheirWidths) {
  using V = ODFolderTreeView;
  EXPECT_TRUE(tree->isColumnHidden(1) && tree->isColumnHidden(2) && tree->isHeaderHidden());
  // No count shown: a resize keeps no widths.
  tree->setColumnWidth(0, 240);
  EXPECT_TRUE(defaults().objectForKey(V::kImageWidthKey).isNull());
  const QModelIndex trip = indexOf("Pictures/Trip");
  // The counts share the folder's row and parent and differ by column. Trip holds Day 1 and Day 2
  // and no files, so 2 and 0.
  EXPECT_EQ(tree->model()->data(tree->model()->index(trip.row(), 1, trip.parent())).toLongLong(), 2);
  EXPECT_EQ(tree->model()->data(tree->model()->index(trip.row(), 2, trip.parent())).toLongLong(), 0);
  for (auto [width, after] : {std::pair{500, 150}, {499, 499}}) {
    // The key goes off before the width is set, so that switching it on is a change again in the
    // second round and starts from the new width.
    defaults().setBool(false, V::kShowFoldersCountKey);
    tree->setColumnWidth(0, width);
    defaults().setBool(true, V::kShowFoldersCountKey);
    EXPECT_EQ(tree->columnWidth(0), after) << width;
    EXPECT_FALSE(tree->isColumnHidden(1));
    EXPECT_TRUE(tree->isColumnHidden(2));
    EXPECT_FALSE(tree->isHeaderHidden());
  }
  tree->setColumnWidth(1, 60);
  EXPECT_EQ(defaults().integerForKey(V::kFoldersWidthKey), 60);
  // The first column's width is now kept as well, at the 499 left by the second round, whereas the
  // 240 set with no count shown was not.
  EXPECT_EQ(defaults().integerForKey(V::kImageWidthKey), 499);
  // TearDown removes its own three keys and not these, so they would carry over into later tests
  // of the process.
  for (const char* key : {V::kShowFoldersCountKey, V::kImageWidthKey, V::kFoldersWidthKey, V::kFilesWidthKey})
    defaults().removeObjectForKey(key);
}

TEST_F(FolderTree, TheSelectedRowTakesTheActiveGradientOnlyWithTheKeyboard) {
  tree->show();
  const QModelIndex day1 = indexOf("Pictures/Trip/Day 1");
  ASSERT_TRUE(tree->selectionModel()->isSelected(day1));
  // Right of the name, where the row shows only its background.
  const auto rowColour = [&] {
    const QRect r = tree->visualRect(day1);
    return tree->viewport()->grab().toImage().pixelColor(tree->viewport()->width() - 3, r.center().y());
  };
  const QColor inactive = rowColour();
  EXPECT_EQ(inactive.red(), inactive.blue());  // the grey gradient, not the style's highlight
  // The grey has to lie between the gradient's ends with one step of rounding: int(173.4) - 1 =
  // 172 up to int(216.75) + 1 = 217.
  EXPECT_GE(inactive.red(), int(0.68 * 255) - 1);
  EXPECT_LE(inactive.red(), int(0.85 * 255) + 1);
  tree->activateWindow();
  tree->setFocus();
  if (!QTest::qWaitForWindowActive(tree.get())) GTEST_SKIP() << "the platform activates no window";
  const QColor active = rowColour();
  EXPECT_LT(active.red(), active.blue());  // the blue gradient
  tree->clearFocus();
  EXPECT_EQ(rowColour(), inactive);
}

// A service folder whose tree cell spins while it loads.
class SpinningFolder : public ODListFolderItem {
 public:
  explicit SpinningFolder(const ODItem::Ptr& parent) : ODListFolderItem("A Service: someone@example.org", parent) {
    url_ = "test-service:/A Service";
  }
  // Returns the address of a member, so the pointer is good as long as the folder lives, and the
  // test can switch the same cell that the tree draws.
  ODBrowserOutlineViewProgressCell* treeViewDataCell() override { return &cell; }
  ODBrowserOutlineViewProgressCell cell;
};

// The maker registered below stays registered after its test, so this flag keeps it from producing
// the folder except while that test asks for it.
bool gMakeSpinningFolder = false;

TEST(FolderTreeProgressCell, AServiceFolderShowsASpinnerAndSaysItLoadsOnlyWhileItDoes) {
  ensureTestApplication();
  test::startCoreAsInstalled();
  ODRootFolderItem::setServiceFolderMaker("TreeTestService", [](const ODItem::Ptr& root) -> std::shared_ptr<ODFolderItem> {
    if (!gMakeSpinningFolder) return nullptr;
    auto folder = std::make_shared<SpinningFolder>(root);
    folder->setFolders({});
    folder->setFiles({});
    return folder;
  });
  gMakeSpinningFolder = true;
  auto dataSource = ODItemDataSource::make();
  auto tree = std::make_shared<ODFolderTreeView>(dataSource);
  tree->resize(300, 600);
  dataSource->setOutlineView(tree);
  auto folder = std::dynamic_pointer_cast<SpinningFolder>(dataSource->rootItem()->serviceFolderItem("TreeTestService"));
  gMakeSpinningFolder = false;
  ASSERT_TRUE(folder);
  tree->reloadOutlineViewAtItem(dataSource->rootItem());
  const QModelIndex row = tree->folderModel()->indexForItem(folder);
  ASSERT_TRUE(row.isValid());
  tree->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
  tree->scrollTo(row);
  const QRect spot = ODFolderTreeProgressDelegate::indicatorRect(tree->visualRect(row));
  // The indicator's square against the row's own background.
  auto inked = [&] {
    QCoreApplication::processEvents();
    const QImage shot = tree->viewport()->grab().toImage();
    // One pixel just right of the square serves as reference; a count of 0 then means that nothing
    // is drawn inside it.
    const QColor background = shot.pixelColor(spot.right() + 1, spot.top());
    int count = 0;
    for (int y = spot.top(); y <= spot.bottom(); ++y)
      for (int x = spot.left(); x <= spot.right(); ++x) count += shot.pixelColor(x, y) != background;
    return count;
  };
  const auto description = [&] { return row.data(Qt::AccessibleDescriptionRole).toString(); };
  EXPECT_EQ(inked(), 0);
  EXPECT_EQ(description(), "");
  folder->cell.setDisplaysProgress(true);
  EXPECT_GT(inked(), 4);
  EXPECT_EQ(description(), "Loading");
  folder->cell.setDisplaysProgress(false);
  EXPECT_EQ(inked(), 0);
  EXPECT_EQ(description(), "");
  // No fixture cleans up here: the view goes first, then its data source, then what they posted.
  tree.reset();
  dataSource.reset();
  drainMainQueue();
}

TEST_F(FolderTree, TheHeaderIsDarkWithWhiteTitlesInTheDarkMode) {
  defaults().setBool(true, ODFolderTreeView::kShowFilesCountKey);
  tree->show();
  QApplication::processEvents();
  ASSERT_FALSE(tree->isHeaderHidden());
  const auto header = [&] { return tree->header()->grab().toImage(); };
  // Returns the lightest grey value of the image and whether more than half of its pixels are
  // darker than 90. For 300 by 20 pixels that takes at least 3001 dark ones.
  const auto darkest = [](const QImage& image) {
    int lightest = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int v = qGray(image.pixel(x, y));
        lightest = std::max(lightest, v);
        dark += v < 90;
      }
    return std::pair(lightest, dark * 2 > image.width() * image.height());
  };
  defaults().setInteger(1, "ODBrowserDisplayMode");
  const auto [lightestDark, mostlyDark] = darkest(header());
  EXPECT_TRUE(mostlyDark);
  EXPECT_EQ(lightestDark, 255);  // the titles in white
  defaults().setInteger(0, "ODBrowserDisplayMode");
  EXPECT_FALSE(darkest(header()).second);
  defaults().removeObjectForKey("ODBrowserDisplayMode");
  defaults().removeObjectForKey(ODFolderTreeView::kShowFilesCountKey);
}

// The limit itself narrows: 500 gives 150, while 499 is kept. With no count shown, 500 and a third
// argument of 300 give 280.
TEST(FolderTreeColumns, TheImageColumnNarrowsFromExactly500) {
  EXPECT_EQ(ODFolderTreeView::imageColumnWidthForCounts(500, true, 300), 150);
  EXPECT_EQ(ODFolderTreeView::imageColumnWidthForCounts(499, true, 300), 499);
  EXPECT_EQ(ODFolderTreeView::imageColumnWidthForCounts(500, false, 300), 280);
}

}  // namespace
}  // namespace od
