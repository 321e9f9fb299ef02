/*
 * Checks the cover flow in two ways. The fixture's tests show a real ODFlowView on a folder of
 * numbered files, drive it with key, wheel and mouse events and read back selection, caption and
 * scroller; open has to run before they touch the view. The last test makes no widget: it builds a
 * strip by hand and paints it with and without clipping, expecting identical pixels.
 */
#include "Browser/Views/ODFlowView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Views/ODFlowViewRules.h"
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
  // The application object has to exist before any widget is made. The queue is drained so that
  // work left by an earlier test does not run into this one.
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
    // The view goes first, while its settings still stand; the queue is drained last, so that work
    // posted meanwhile runs before the next test begins.
    view.reset();
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODBrowserCacheOnDisk"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    drainMainQueue();
  }
  // The files are written before the data source is pointed at the folder. Three digits keep the
  // order of names equal to the index, so p003.jpg is item 3. One byte is no decodable picture:
  // the tests need names and a count.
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
    // The scroller's height and 8 more are added so that the stage itself measures 800 x 500, on
    // which the expected numbers rest.
    view->resize(800, 500 + view->scroller().height() + 8);
    view->show();
    QApplication::processEvents();
    view->setViewVisible(true);
    view->reloadData();
  }
  void key(Qt::Key k) { QTest::keyClick(view.get(), k); }

  // Declared first and so destroyed last, after the view and the data source that use folders
  // below it.
  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  std::unique_ptr<ODFlowView> view;
};

TEST_F(FlowViewWidget, ReloadSelectsTheFirstMarkedItemAndSizesThePictures) {
  open(8);
  EXPECT_EQ(view->viewport()->size(), QSize(800, 500));
  // min(0.75 * 800, 500 - 2 * 32) = 436.
  EXPECT_EQ(view->getIconSize(), QSizeF(436, 436));
  EXPECT_EQ(view->strip().spacing.width(), 48);  // after the first resize
  EXPECT_EQ(view->selectedItemIndex(), 0);
  EXPECT_EQ(view->headerText(), "p000.jpg");
  // Items 3 and 5 are both marked before the reload: the first becomes the selection, and the
  // later mark has to be taken off.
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
  // A notch is 120 units of angle, so -240 takes the selection from 6 to 8.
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
  // The file need not be gone when the key event returns, so the queue is pumped until it is; the
  // neighbours are checked after that.
  ASSERT_TRUE(test::pumpUntil([&] { return !fs::exists(dir + "/p001.jpg"); }));
  EXPECT_TRUE(fs::exists(dir + "/p000.jpg") && fs::exists(dir + "/p002.jpg"));
}

TEST_F(FlowViewWidget, AnEmptyFolderShowsTheWaitingCaption) {
  open(0);
  EXPECT_EQ(view->headerText(), "Loading Images...");
  // The maximum is the count less one, hence -1 without items.
  EXPECT_EQ(view->scroller().model().maxValue(), -1);
  EXPECT_TRUE(view->selectedItems().empty());
  // There is no last item to go to: the index has to stay 0 and not follow the maximum down to -1.
  key(Qt::Key_End);
  EXPECT_EQ(view->selectedItemIndex(), 0);
  EXPECT_EQ(view->rectForItemWithIndex(0), QRectF());
}

}  // namespace
}  // namespace od

namespace od {
namespace {

/// A picture whose pixels differ everywhere (so a wrongly skipped pixel shows), opaque or
/// with a see-through band across its middle.
QImage patterned(QSize size, int seed, bool seeThrough) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // For a height of 342 the clear band is rows 115 to 227. Alpha is 255 or the whole pixel is
      // zero, so the plain values are valid premultiplied ones too.
      const bool clear = seeThrough && y > size.height() / 3 && y < 2 * size.height() / 3;
      row[x] = clear ? qRgba(0, 0, 0, 0) : qRgba((x * 7 + seed * 40) % 256, (y * 5 + seed * 90) % 256, (x ^ y) % 256, 255);
    }
  }
  return image;
}

TEST(FlowStripPainting, ClippingTheCoveredPartsChangesNoPixel) {
  const QSize screen(900, 520);
  // 900 x 520 gives min(675, 456) = 456, so the sizes below are 456 x 342, 228 x 456, 456 x 456
  // and 456 x 152.
  const QSizeF icon = ODFlowViewRules::iconSize(QSizeF(screen));
  ODScrollLayer strip;
  strip.spacing = QSizeF(48, 48);
  strip.imageLayerSize = icon;
  strip.layersCount = 60;
  strip.bounds = QRectF(QPointF(), QSizeF(screen));
  strip.sublayers.resize(60);
  for (std::int64_t i = 0; i < 60; ++i) {
    ODFlowItemLayers& l = strip.sublayers[std::size_t(i)];
    l.container.frame = l.image.frame = QRectF(QPointF(), icon);
    l.image.index = l.reflection.index = i;
  }
  // Landscape, portrait, square and see-through pictures side by side: their covers
  // differ in height and some cover nothing.
  std::vector<ODFlowPicture> pictures;
  const QSize sizes[] = {QSize(int(icon.width()), int(icon.height() * 3 / 4)), QSize(int(icon.width() / 2), int(icon.height())),
                         QSize(int(icon.width()), int(icon.height())), QSize(int(icon.width()), int(icon.height() / 3))};
  // Five pictures share four sizes: the fifth repeats the first one's size, with the see-through
  // band.
  for (int i = 0; i < 5; ++i) {
    const QSize size = sizes[i % 4];
    ODFlowPicture made{nullptr, patterned(size, i, i == 4), patterned(size, i + 7, false), true};
    made.opaque = ODFlowPicture::isOpaque(made.image) && ODFlowPicture::isOpaque(made.reflection);
    pictures.push_back(std::move(made));
  }
  // If this picture counted as opaque, the case where farther items show through a nearer one
  // would go untested.
  ASSERT_FALSE(pictures[4].opaque);
  const QImage shading = ODFlowView::makeShading();
  const ODCoverFlowLayoutManager& manager = ODCoverFlowLayoutManager::layoutManager();
  // Selections in the middle, at both ends, and strips caught mid-glide.
  const std::pair<std::int64_t, double> frames[] = {{30, 0}, {0, 0}, {59, 0}, {30, 17.5}, {12, -31.25}};
  for (const auto& [selected, glide] : frames) {
    strip.selected = selected;
    // Centres the selected item by taking half of 900 off its position, then shifts the strip by
    // the glide. Selection and bounds have to be set before the layout, which reads the strip.
    strip.bounds.moveLeft(manager.positionOfSelectedDesktopImageInLayer(strip) - screen.width() / 2.0 + glide);
    manager.layoutSublayersOfLayer(strip);
    // Both images start with undefined contents, so they match reliably only when paintStrip
    // covers the whole area.
    QImage clipped(screen, QImage::Format_ARGB32_Premultiplied), whole(screen, QImage::Format_ARGB32_Premultiplied);
    for (auto [image, clip] : {std::pair{&clipped, true}, std::pair{&whole, false}}) {
      QPainter p(image);
      ODFlowView::paintStrip(
          p, image->rect(), strip, [&](std::int64_t i) -> const ODFlowPicture& { return pictures[std::size_t(i % 5)]; },
          shading, clip);
    }
    EXPECT_TRUE(clipped == whole) << "selection " << selected << ", glide " << glide;
  }
}

}  // namespace
}  // namespace od
