#include "Browser/Views/ODBrowserCell.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "Backend/Shared/Core/StartCore.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace G = ODBrowserCellGeometry;

class BrowserCellRender : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensureTestApplication();
    startCore();
  }

  // A Pillow gradient of 160 x 120 and Pillow's own resize of it to the fitted size.
  bool makePictures(QSize fitted) {
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.new('RGB', (160, 120))\n"
        "im.putdata([(x, y * 2, (x + y) % 256) for y in range(120) for x in range(160)])\n"
        "im.save(sys.argv[1])\n"
        "im.resize((int(sys.argv[3]), int(sys.argv[4])), Image.BILINEAR).save(sys.argv[2])\n";
    return test::runPython(work.path(), script,
                           "'" + work.file("p.png") + "' '" + work.file("fit.png") + "' " +
                               std::to_string(fitted.width()) + " " + std::to_string(fitted.height()));
  }

  std::shared_ptr<ODPreviewImage> preview(const QImage& picture) {
    auto p = std::make_shared<ODPreviewImage>();
    p->setName("sea.jpg");
    CGPtr<CGImage> cg(newCGImageFromQImage(picture));
    p->setImage(cg.get());
    return p;
  }

  static QColor at(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

  test::ScratchFolder work;
};

// The picture is the record's own pixels, not a copy, and lives with the record; each
// fitted size is scaled once.
TEST_F(BrowserCellRender, PictureCacheWrapsWithoutCopy) {
  QImage source(40, 30, QImage::Format_RGBA8888_Premultiplied);
  source.fill(QColor(10, 200, 30));
  auto record = preview(source);
  EXPECT_EQ(ODBrowserCellImageCache::imageFor(*record).constBits(), CGImageGetBytePtr(record->browserImage()));
  const QImage a = ODBrowserCellImageCache::scaledImageFor(*record, {20, 15});
  const QImage b = ODBrowserCellImageCache::scaledImageFor(*record, {80, 60});
  EXPECT_EQ(a.size(), QSize(20, 15));
  EXPECT_EQ(ODBrowserCellImageCache::scaledImageFor(*record, {20, 15}).constBits(), a.constBits());
  EXPECT_EQ(ODBrowserCellImageCache::scaledImageFor(*record, {80, 60}).constBits(), b.constBits());
  const std::weak_ptr<void> kept = record->drawingCache();
  EXPECT_FALSE(kept.expired());
  ODPreviewImage empty;
  EXPECT_TRUE(ODBrowserCellImageCache::imageFor(empty).isNull());
  // A layout Qt cannot read in place is converted once.
  CGPtr<CGImage> grey(newCGImageFromQImage(QImage(8, 8, QImage::Format_Grayscale8)));
  EXPECT_FALSE(ODBrowserCellImageCache::wrap(grey.get()).isNull());
  record.reset();
  EXPECT_TRUE(kept.expired());
}

// A selected, red-labelled, three-star item drawn by the icon cell: the picture inside its
// fitted rectangle equals Pillow's resize of it, the selection fill around it, the label's
// ring around the title and three stars 14 points apart under it.
TEST_F(BrowserCellRender, IconCellDrawsWhereTheLayoutSays) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const QRectF frame(0, 0, 208, 270);
  ASSERT_TRUE(makePictures(QSize(200, 150)));
  const QImage picture(QString::fromStdString(work.file("p.png")));
  const QImage expected = QImage(QString::fromStdString(work.file("fit.png"))).convertToFormat(QImage::Format_RGB888);
  ASSERT_FALSE(picture.isNull());

  ODIconCell cell;
  auto p = preview(picture);
  p->setRating(3);
  p->setFileLabelColor(6);
  cell.setPreviewImage(p);
  cell.setShowRating(true);
  cell.setSelected(true);
  cell.setSelectionColor(QColor(0, 0, 255));
  cell.setSelectionFrameColor(QColor(0, 0, 255));
  const ODBrowserCellLayout l = G::layout(frame, cell.layoutInput());
  ASSERT_EQ(l.fittedImage, QRectF(4, 29, 200, 150));

  QImage canvas(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    cell.drawWithFrame(painter, frame);
  }
  const QImage drawn = canvas.copy(l.fittedImage.toRect()).convertToFormat(QImage::Format_RGB888);
  std::vector<std::uint8_t> a, b;
  for (int y = 0; y < drawn.height(); ++y) {
    a.insert(a.end(), drawn.constScanLine(y), drawn.constScanLine(y) + drawn.width() * 3);
    b.insert(b.end(), expected.constScanLine(y), expected.constScanLine(y) + expected.width() * 3);
  }
  EXPECT_LE(test::meanDifference(a, b), 2.0);

  EXPECT_EQ(at(canvas, 10, 15), QColor(0, 0, 255));  // selection fill beside the picture
  // The label's ring (lower half: the gradient's second colour) left of the title.
  const QColor ring = at(canvas, l.title.x() - 4 + 1, l.title.y() + l.title.height() / 2 + 1);
  EXPECT_NEAR(ring.red(), 255, 6);
  EXPECT_NEAR(ring.green(), 120, 6);
  EXPECT_NEAR(ring.blue(), 111, 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LT(at(canvas, l.stars.x() + 14 * i + 6, l.stars.y() + 8).red(), 128) << "star " << i;
    EXPECT_EQ(at(canvas, l.stars.x() + 14 * i + 13, l.stars.y() + 8), QColor(Qt::white)) << "gap " << i;
  }
  EXPECT_EQ(at(canvas, l.stars.x() + 14 * 3 + 6, l.stars.y() + 8), QColor(Qt::white));  // no fourth star
}

// Twelve dragged items: the picture at half opacity with the opaque "Star2" count badge at
// its bottom right; a single item shows no badge.
TEST_F(BrowserCellRender, DragImageShowsTheCountBadge) {
  QImage picture(160, 120, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(QColor(0, 200, 0));
  const QRectF frame(0, 0, 208, 240);
  const QImage star2 = imageNamed("Star2");
  ASSERT_FALSE(star2.isNull());
  for (std::int64_t count : {12, 1}) {
    ODDragIconCell cell;
    cell.setPreviewImage(preview(picture));
    cell.setNumberOfItems(count);
    const ODBrowserCellLayout l = G::layout(frame, cell.layoutInput());
    const QRectF badge = G::indexRect(l.fittedImage, star2.deviceIndependentSize());
    QImage canvas(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
      QPainter painter(&canvas);
      cell.drawWithFrame(painter, frame);
    }
    EXPECT_NEAR(at(canvas, 40, l.fittedImage.y() + 20).alpha(), 128, 3) << count;
    const QColor inBadge = at(canvas, badge.x() + 3, badge.y() + badge.height() / 2);
    if (count == 12) {
      EXPECT_EQ(inBadge.alpha(), 255);
      EXPECT_GT(inBadge.red(), 180);
      EXPECT_LT(inBadge.green(), 90);
    } else {
      EXPECT_EQ(inBadge.red(), 0);
      EXPECT_NEAR(inBadge.alpha(), 128, 3);
    }
  }
}

// Hit tests of a real cell follow the item's information: a locked item's lock answers
// the image, its GPS icon the GPS part.
TEST_F(BrowserCellRender, HitTestReadsTheIndicatorsOfTheItem) {
  QImage picture(200, 200, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::gray);
  ODBrowserCell cell;
  auto p = preview(picture);
  ODPreviewInformation info;
  info[kODPreviewImagePropertyLockedKey] = PropertyValue(true);
  info[kODPreviewImagePropertyExifGPSAvailableKey] = PropertyValue(true);
  p->setFileInfo(info);
  cell.setPreviewImage(p);
  const QRectF frame(0, 0, 208, 260);
  EXPECT_EQ(cell.hitTestAtPoint({200, 10}, frame), ODBrowserCellPart::gps);
  EXPECT_EQ(cell.hitTestAtPoint({180, 10}, frame), ODBrowserCellPart::image);
  cell.setShowIndicatorsMask(kODIndicatorLocked);
  EXPECT_EQ(cell.hitTestAtPoint({200, 10}, frame), ODBrowserCellPart::image);
}

}  // namespace
}  // namespace od
