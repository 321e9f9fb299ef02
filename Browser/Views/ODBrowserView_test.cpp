/*
 * Drives the browser's grid view through real Qt mouse and context-menu events and through
 * rendering into images, in a folder made for the test. The fixture connects a data source to a
 * view, and the tests read the selection, single pixels or the delegate back from that view. The
 * last test goes through the process-wide thumbnail database: it stores thumbnails made by Pillow,
 * renders the view, and gives the picture and the layout's numbers to a Python script that
 * compares them. User defaults, the database manager and its location provider outlive a test, so
 * they are put back at its end.
 */
#include "Browser/Views/ODBrowserView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh view of 700 by 400 over a folder of eight files. Members are destroyed
// in reverse order of declaration, so the data source goes before the user folders it reads from.
class BrowserItemView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is made, so this comes ahead of
    // everything else.
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    dir = users.home() + "/Grid";
    fs::create_directories(dir);
    // The single letter is no JPEG data, so the cells have only placeholders to draw. Each stream
    // is a temporary closed at the end of its statement, which puts the files on disk before the
    // data source is pointed at the folder.
    for (int i = 1; i <= 8; ++i) std::ofstream(dir + "/p" + std::to_string(i) + ".jpg") << "x";
    source = ODItemDataSource::make();
    source->setCurrentPath(dir);
    view = std::make_unique<ODBrowserView>("ODIconView", &ODBrowserDisplayModeProvider::fileBrowserColor);
    view->setDataSource(source);
    // The size is fixed because the click test aims at (699, 399), the last point of the area, and
    // needs it free of cells.
    view->resize(700, 400);
    view->reloadData();
  }
  void TearDown() override {
    // The view goes while the default it was built under still stands, and before the main queue
    // is drained.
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
  // Asks the view for the cell's rectangle instead of assuming columns and sizes. QTest delivers
  // the click synchronously, so the selection can be read right after the call.
  auto click = [&](std::int64_t index, Qt::KeyboardModifiers mods) {
    const QPoint centre = view->rectForItemWithIndex(index).center().toPoint();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, centre);
  };
  click(1, Qt::NoModifier);
  // The verbose text counts from one, so index 1 reads as "2".
  EXPECT_EQ(view->selectedItemsVerbose(), "2");
  click(3, Qt::ControlModifier);
  EXPECT_EQ(view->selectedItemsVerbose(), "2, 4");
  click(6, Qt::ShiftModifier);
  // The range runs from the last click at index 3 to index 6, which reads as "4-7"; index 1,
  // chosen first, drops out.
  EXPECT_EQ(view->selectedItemsVerbose(), "4-7");
  click(6, Qt::ShiftModifier);  // no change, no notice
  // The plain, the Ctrl and the first Shift click make the three. The count is read before the
  // click on empty space, which changes the selection too.
  EXPECT_EQ(notices, 3);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(699, 399));
  EXPECT_EQ(view->selectedItemsVerbose(), "");
  // Confirms that the point really lies outside the cells, so that it was a click on empty space
  // that cleared the selection.
  EXPECT_EQ(view->indexAtViewportPoint(QPoint(699, 399)), kODBrowserNotFound);
}

// Painting draws the items' placeholders where the grid puts them and the selection
// behind the selected one.
TEST_F(BrowserItemView, PaintsTheVisibleCells) {
  view->cell().setSelectionColor(QColor(0, 0, 255));
  view->selectItemAtIndex(0, false, false);
  // QImage leaves its pixels uninitialised, so the probes below mean something only where render
  // has painted.
  QImage shot(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  view->viewport()->render(&shot);
  const QRectF first = view->rectForItemWithIndex(0);
  // Three points in from the corner lies inside the selection fill and clear of the picture.
  EXPECT_EQ(shot.pixelColor(int(first.x()) + 3, int(first.y()) + 3), QColor(0, 0, 255));
  const QRectF second = view->rectForItemWithIndex(1);
  // The same spot in an unselected cell: without it, a view painted blue all over would pass.
  EXPECT_NE(shot.pixelColor(int(second.x()) + 3, int(second.y()) + 3), QColor(0, 0, 255));
}

// A context menu over an item selects it alone; without a delegate's menu none shows.
TEST_F(BrowserItemView, ContextMenuSelectsTheItemUnderThePointer) {
  // A different item is selected first, so "3" at the end shows that the event replaced the
  // selection; adding to it would give "1, 3".
  view->selectItemAtIndex(0, false, false);
  const QPoint centre = view->rectForItemWithIndex(2).center().toPoint();
  // The event carries its point twice, in the viewport's coordinates and in the screen's.
  QContextMenuEvent event(QContextMenuEvent::Mouse, centre, view->viewport()->mapToGlobal(centre));
  QApplication::sendEvent(view->viewport(), &event);
  EXPECT_EQ(view->selectedItemsVerbose(), "3");
}

// A view leaving its window reports to no delegate until it is connected again.
TEST_F(BrowserItemView, LeavingTheWindowDropsTheDelegate) {
  // The window would delete a child view that the fixture's unique_ptr owns as well;
  // setParent(nullptr) below takes the view out before the window is destroyed.
  QWidget window;
  view->setParent(&window);
  auto delegate = std::make_shared<ODBrowserViewDelegate>();
  view->setDelegate(delegate);
  EXPECT_EQ(view->delegate(), delegate);
  view->setParent(nullptr);
  EXPECT_FALSE(view->delegate());
  EXPECT_EQ(view->previewQueueIdentifier(), view->identifier());
}

// Six Pillow JPEGs whose thumbnails (Pillow's own) sit in the thumbnail database: the view
// fills its records from the database (and keeps them), and draws each picture in its
// fitted rectangle as Pillow's resize of the thumbnail to it; the selection fill, the red
// and blue labels and three stars 14 points apart sit where the layout says. numpy checks
// the drawing.
TEST_F(BrowserItemView, DrawsTheDatabaseThumbnailsWhereTheLayoutSays) {
  // Checked before the shared defaults and the database are touched, so leaving here leaves
  // nothing to put back.
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "python3-pil python3-numpy");
  test::ScratchFolder work;
  const std::string shots = users.home() + "/Shots";
  fs::create_directories(shots);
  // Each picture gets its own colour offset, so a thumbnail drawn in the wrong cell differs from
  // the expected one. The full picture is saved first because thumbnail() shrinks the image in
  // place.
  const std::string make =
      "import sys\nfrom PIL import Image\n"
      "for i in range(6):\n"
      "    im = Image.new('RGB', (320, 240))\n"
      "    im.putdata([(x * 5 // 8 + 20 * i, y + 10 * i, (x + y) // 3) for y in range(240) for x in range(320)])\n"
      "    im.save(sys.argv[1] + '/img%d.jpg' % i, quality=95)\n"
      "    im.thumbnail((128, 128))\n"
      "    im.save(sys.argv[2] + '/thumb%d.png' % i)\n";
  ASSERT_TRUE(test::runPython(work.path(), make, "'" + shots + "' '" + work.path() + "'"));

  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  const std::string store = users.home() + "/ThumbnailStore";
  fs::create_directories(store);
  // The lambda holds its own copy of the path, since the provider is kept outside this function
  // until it is cleared at the end.
  ODDatabaseManager::setCustomLocationProvider([store] { return std::optional<std::string>(store); });
  defaults.setBool(true, "ODBrowserUsesCustomCacheLocation");
  defaults.setBool(true, "ODBrowserCacheOnDisk");
  ODDatabaseManager* database = ODDatabaseManager::sharedManager();
  ASSERT_TRUE(database);
  // The process's one manager may have been opened by an earlier test elsewhere.
  if (database->location() != store) database->updateLocation();

  source->setCurrentPath(shots);
  view->setIconSize({96, 96});
  view->reloadData();
  ASSERT_EQ(view->numberOfItems(), 6);
  for (std::int64_t i = 0; i < 6; ++i) {
    const auto item = view->itemAtIndex(i);
    // "img3.jpg" gives "3", which pairs item and thumbnail by name, so the order in which the grid
    // lists the files does not matter.
    const std::string name = item->displayName();
    const QImage thumb(QString::fromStdString(work.file("thumb" + name.substr(3, 1) + ".png")));
    // 320 by 240 fitted into 128 by 128 is scaled by 0.4, which gives 128 by 96.
    ASSERT_EQ(thumb.size(), QSize(128, 96));
    CGPtr<CGImage> cg(newCGImageFromQImage(thumb.convertToFormat(QImage::Format_RGBA8888_Premultiplied)));
    database->addCachedImage(cg.get(), item->databaseItem(), {128, 128}, 2, 0);
  }
  database->saveChanges();
  // Selected first, red second, blue third, three stars on the fourth.
  view->cell().setSelectionColor(QColor(0, 0, 255));
  view->cell().setSelectionFrameColor(QColor(0, 0, 255));
  view->selectItemAtIndex(0, false, false);
  for (std::int64_t i = 0; i < 6; ++i) {
    const auto record = view->previewImageAtIndex(i);
    ASSERT_TRUE(record && record->image()) << i;
    EXPECT_EQ(view->previewImageAtIndex(i), record) << "kept in the cache group";
  }
  // The marks are put on the cached records. They show in the painting only because the view hands
  // out the same record again, as the loop above has checked.
  view->previewImageAtIndex(1)->setFileLabelColor(6);
  view->previewImageAtIndex(2)->setFileLabelColor(4);
  view->previewImageAtIndex(3)->setRating(3);

  QImage shot(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  view->viewport()->render(&shot);
  ASSERT_TRUE(shot.save(QString::fromStdString(work.file("shot.png"))));
  std::ostringstream geometry;
  for (std::int64_t i = 0; i < 6; ++i) {
    // The view has one cell object for all items, so it is given each record in turn before its
    // layout is asked for, and is emptied after the loop.
    ODIconCell& cell = view->cell();
    cell.setPreviewImage(view->previewImageAtIndex(i));
    const QRectF frame = view->rectForItemWithIndex(i);
    const ODBrowserCellLayout l = ODBrowserCellGeometry::layout(frame, cell.layoutInput(frame));
    // The script cuts the picture out at whole pixels; a fractional place would compare shifted
    // pixels.
    ASSERT_EQ(l.fittedImage, QRectF(l.fittedImage.toRect())) << "whole pixels";
    // The 128 by 96 thumbnail fitted to a width of 96 is scaled by 0.75, so its height is 72.
    ASSERT_EQ(l.fittedImage.size(), QSizeF(96, 72));
    // One row for each item, in the order in which the script unpacks it: the picture's digit,
    // then nine numbers. A change here needs the same change there.
    geometry << view->itemAtIndex(i)->displayName().substr(3, 1) << ' ' << frame.x() << ' ' << frame.y() << ' '
             << l.fittedImage.x() << ' ' << l.fittedImage.y() << ' ' << l.title.x() << ' ' << l.title.y() << ' '
             << l.title.height() << ' ' << l.stars.x() << ' ' << l.stars.y() << '\n';
  }
  view->cell().setPreviewImage(nullptr);
  std::ofstream(work.file("geometry.txt")) << geometry.str();

  // Pictures are looked up by name, marks by row number. A mean difference of up to 2 levels
  // allows for rounding between the two scalers. Stars are probed at sx + 6, 20 and 34 and the
  // gaps at sx + 13, 27 and 41; sx + 48, where a fourth star would be, must be light and gives the
  // colour the gaps have to match. Findings are printed and make the exit code 1.
  const std::string check =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "w = sys.argv[1]\n"
      "shot = np.asarray(Image.open(w + '/shot.png').convert('RGB')).astype(int)\n"
      "rows = [l.split() for l in open(w + '/geometry.txt')]\n"
      "bad = []\n"
      "def px(x, y): return shot[int(y), int(x)]\n"
      "for n, (name, fx, fy, ix, iy, tx, ty, th, sx, sy) in enumerate(rows):\n"
      "    fx, fy, ix, iy, tx, ty, th, sx, sy = map(float, (fx, fy, ix, iy, tx, ty, th, sx, sy))\n"
      "    want = Image.open(w + '/thumb%s.png' % name).convert('RGB').resize((96, 72), Image.BILINEAR)\n"
      "    got = shot[int(iy):int(iy) + 72, int(ix):int(ix) + 96]\n"
      "    mean = np.abs(got - np.asarray(want).astype(int)).mean()\n"
      "    if mean > 2: bad.append('item %d: picture differs by %.2f' % (n, mean))\n"
      "    background = px(fx + 3, fy + 3)\n"
      "    if n == 0 and list(background) != [0, 0, 255]: bad.append('selection fill %s' % background)\n"
      "    if n == 5 and list(background) == [0, 0, 255]: bad.append('unselected item filled')\n"
      "    ring = px(tx - 3, ty + th / 2 + 1)\n"
      "    for k, colour in ((1, (255, 120, 111)), (2, (105, 178, 255))):\n"
      "        if n == k and np.abs(ring - np.array(colour)).max() > 6: bad.append('label %d: %s' % (k, ring))\n"
      "    if n == 3:\n"
      "        empty = px(sx + 14 * 3 + 6, sy + 8)\n"
      "        for s in range(3):\n"
      "            if px(sx + 14 * s + 6, sy + 8)[0] >= 128: bad.append('star %d missing' % s)\n"
      "            if list(px(sx + 14 * s + 13, sy + 8)) != list(empty): bad.append('gap %d drawn' % s)\n"
      "        if empty[0] < 128: bad.append('a fourth star')\n"
      "print('\\n'.join(bad))\n"
      "sys.exit(1 if bad else 0)\n";
  // The script's output is read back from the log in the work folder, so a failure names the item
  // and the colour found.
  const bool ok = test::runPython(work.path(), check, "'" + work.path() + "'");
  std::ifstream log(work.file("python.log"));
  EXPECT_TRUE(ok) << std::string(std::istreambuf_iterator<char>(log), {});

  ODDatabaseManager::setCustomLocationProvider(nullptr);
  for (const char* key : {"ODBrowserUsesCustomCacheLocation", "ODBrowserCacheOnDisk"}) defaults.removeObjectForKey(key);
}

}  // namespace
}  // namespace od
