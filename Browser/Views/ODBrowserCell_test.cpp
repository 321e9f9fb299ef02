#include "Browser/Views/ODBrowserCell.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// Paging through many items keeps the drawn copies of the cells drawn last (64 MiB of
// them), not one per item seen: a copy drawn long ago goes, and is made again when asked.
TEST_F(BrowserCellRender, OnlyTheLatestDrawnCopiesAreKept) {
  QImage source(64, 48, QImage::Format_RGBA8888_Premultiplied);
  source.fill(QColor(10, 200, 30));
  std::vector<std::shared_ptr<ODPreviewImage>> records;
  for (int i = 0; i < 120; ++i) records.push_back(preview(source));
  // 120 copies of 400 x 400 pixels (625 KiB each) are 75 MiB.
  std::vector<qint64> keys;
  for (const auto& r : records) keys.push_back(ODBrowserCellImageCache::scaledImageFor(*r, {400, 400}).cacheKey());
  EXPECT_EQ(ODBrowserCellImageCache::scaledImageFor(*records.back(), {400, 400}).cacheKey(), keys.back());
  EXPECT_NE(ODBrowserCellImageCache::scaledImageFor(*records.front(), {400, 400}).cacheKey(), keys.front());
  EXPECT_FALSE(ODBrowserCellImageCache::scaledImageFor(*records.front(), {400, 400}).isNull());
}

// The cells' downscale against Qt's smooth scale of the same picture: within two levels
// on average for every pixel layout a record's picture comes in, opaque pictures kept
// opaque, premultiplied values kept valid, a flat colour kept exactly; the copies made
// ahead on the pool are the ones drawn later.
TEST_F(BrowserCellRender, ShrunkPicturesMatchTheSmoothScale) {
  // Smooth gradients with fine stripes and noise, so that each filter's averaging shows;
  // alpha varies too where the layout has it.
  auto picture = [](QSize size, QImage::Format format, bool flat) {
    QImage image(size, QImage::Format_ARGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < size.height(); ++y)
      for (int x = 0; x < size.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 27);  // 0 to 31
        const int a = flat ? 200 : 128 + (x * 127) / std::max(1, size.width() - 1);
        image.setPixel(x, y, flat ? qRgba(30, 140, 250, a)
                                  : qRgba((x * 255) / size.width(), ((x / 3) % 2) * 180 + noise,
                                          (y * 255) / size.height(), a));
      }
    return image.convertToFormat(format);
  };
  const struct {
    QImage::Format format;
    QSize from, to;
  } cases[] = {
      {QImage::Format_RGBA8888_Premultiplied, {256, 192}, {120, 90}},
      {QImage::Format_RGBA8888_Premultiplied, {256, 192}, {248, 186}},
      {QImage::Format_RGBX8888, {256, 256}, {113, 113}},
      {QImage::Format_ARGB32_Premultiplied, {200, 150}, {7, 5}},
      {QImage::Format_RGB32, {256, 171}, {256, 171}},
      {QImage::Format_RGB32, {97, 256}, {13, 32}},
      {QImage::Format_RGB32, {97, 256}, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.format)) + " " + std::to_string(c.from.width()) + "x" +
                 std::to_string(c.from.height()) + " to " + std::to_string(c.to.width()) + "x" +
                 std::to_string(c.to.height()));
    const QImage source = picture(c.from, c.format, false);
    const QImage ours = ODBrowserCellImageCache::shrunk(source, c.to);
    const QImage smooth = source.scaled(c.to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(ours.size(), c.to);
    EXPECT_EQ(ours.format(), source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    double difference = 0;
    for (int y = 0; y < c.to.height(); ++y)
      for (int x = 0; x < c.to.width(); ++x) {
        const QRgb a = ours.pixel(x, y), b = smooth.pixel(x, y);
        difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) +
                      std::abs(qAlpha(a) - qAlpha(b));
        if (ours.format() == QImage::Format_ARGB32_Premultiplied) {
          const QRgb raw = reinterpret_cast<const QRgb*>(ours.constScanLine(y))[x];
          ASSERT_LE(std::max({qRed(raw), qGreen(raw), qBlue(raw)}), qAlpha(raw)) << x << "," << y;
        }
      }
    EXPECT_LE(difference / (4.0 * c.to.width() * c.to.height()), 2.0);
    // A flat colour stays that colour to the level.
    const QImage flat = ODBrowserCellImageCache::shrunk(picture(c.from, c.format, true), c.to);
    const QImage one = picture({1, 1}, c.format, true).convertToFormat(flat.format());
    const QRgb expected = reinterpret_cast<const QRgb*>(one.constScanLine(0))[0];
    for (int y = 0; y < c.to.height(); ++y)
      for (int x = 0; x < c.to.width(); ++x)
        ASSERT_EQ(reinterpret_cast<const QRgb*>(flat.constScanLine(y))[x], expected) << x << "," << y;
  }
  // Made ahead on the pool, then drawn: the same copy, equal to the one made in place.
  QImage source = picture({256, 192}, QImage::Format_RGBA8888_Premultiplied, false);
  auto first = preview(source), second = preview(source.mirrored(true, false));
  ODBrowserCellImageCache::prepareScaledImages({{first, {120, 90}}, {second, {120, 90}}, {first, {60, 45}}});
  const QImage made = ODBrowserCellImageCache::scaledImageFor(*first, {120, 90});
  EXPECT_EQ(ODBrowserCellImageCache::scaledImageFor(*first, {120, 90}).constBits(), made.constBits());
  EXPECT_EQ(made, ODBrowserCellImageCache::shrunk(ODBrowserCellImageCache::imageFor(*first), {120, 90}));
  EXPECT_EQ(ODBrowserCellImageCache::scaledImageFor(*second, {120, 90}),
            ODBrowserCellImageCache::shrunk(ODBrowserCellImageCache::imageFor(*second), {120, 90}));
}

// The cells' kept line layouts put lines that fit their width on the very pixels
// QPainter::drawText gives them, at fractional positions and for every text size.
TEST_F(BrowserCellRender, KeptLinesDrawAsDrawTextDoes) {
  const QStringList lines{"Date Created: 20 Dec 2026 00:03", "File Size: 1.2 MB", "Maker: Canon",
                          "1200 x 900 @ 72 dpi", "Keywords: sea, sky"};
  for (const double size : {9.0, 11.0, 13.0, 15.0})
    for (const QPointF at : {QPointF(10, 20), QPointF(10.3, 20.25), QPointF(10.7, 20.6)}) {
      SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
      QFont font = QGuiApplication::font();
      font.setPointSizeF(size);
      const QString block = lines.join('\n');
      const QSizeF measured = ODBrowserCellText::measure(block, font);
      QImage expected(600, 200, QImage::Format_ARGB32_Premultiplied), drawn = expected;
      expected.fill(Qt::white);
      drawn.fill(Qt::white);
      {
        QPainter p(&expected);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(at, measured), Qt::AlignLeft | Qt::AlignTop, block);
      }
      {
        QPainter p(&drawn);
        p.setPen(Qt::black);
        ODBrowserCellText::drawLines(p, at, lines, font);
      }
      EXPECT_EQ(drawn, expected);
    }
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
  const ODBrowserCellLayout l = G::layout(frame, cell.layoutInput(frame));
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
    const ODBrowserCellLayout l = G::layout(frame, cell.layoutInput(frame));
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

// The kept measurements follow the font: through more title sizes than the cells keep
// fonts for, twice round, and after the application's font changes, a title measures as
// the font measures it afresh.
TEST_F(BrowserCellRender, TitleSizesFollowTheFont) {
  ODBrowserCell cell(preview(QImage(4, 4, QImage::Format_RGB32)));
  const auto direct = [&] {
    return QFontMetricsF(cell.titleFont())
        .boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, "sea.jpg")
        .size();
  };
  for (int round = 0; round < 2; ++round)
    for (int size = 6; size < 30; ++size) {
      cell.setTitleFontSize(size);
      EXPECT_EQ(cell.titleFont().pointSizeF(), size);
      EXPECT_EQ(cell.titleSize(), direct()) << size;
    }
  const QFont before = QGuiApplication::font();
  QFont bold = before;
  bold.setBold(true);
  QGuiApplication::setFont(bold);
  EXPECT_TRUE(cell.titleFont().bold());
  EXPECT_EQ(cell.titleSize(), direct());
  QGuiApplication::setFont(before);
  EXPECT_FALSE(cell.titleFont().bold());
}

// Long names wrap under a thumbnail instead of losing their middle: at most two lines,
// each within the width, the name's start kept whole and a cut only at the second
// line's end.
TEST_F(BrowserCellRender, TitlesWrapToTwoLinesAndCutAtTheEnd) {
  const QFont font = QGuiApplication::font();
  const QFontMetricsF metrics(font);
  const double width = metrics.horizontalAdvance("20240131_2359") + 1;
  struct Case {
    QString name;
    int lines;
    bool cut;
  } cases[] = {
      {"sea.jpg", 1, false},
      {"20240131_235959_trip.jpg", 2, false},
      {"trip to the sea 01.jpg", 2, false},
      {"20240131_235959_trip_001_and_much_more_after_it.jpg", 2, true},
      {"huge_claim_1.png", 2, false},
  };
  for (const Case& c : cases) {
    const QStringList lines = ODBrowserCellText::wrapped(c.name, font, width, 2);
    ASSERT_EQ(lines.size(), c.lines) << c.name.toStdString() << ": " << lines.join('|').toStdString();
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    EXPECT_TRUE(c.name.startsWith(lines[0])) << lines[0].toStdString();
    EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << lines.last().toStdString();
    if (!c.cut) {
      EXPECT_EQ(lines.join("").remove(' '), QString(c.name).remove(' ')) << c.name.toStdString();
    }
  }
  // A name breaks at a word, an underscore or before its extension's full stop, never
  // inside a word when such a place fits.
  const double narrow = metrics.horizontalAdvance("huge_claim_1") + 1;
  EXPECT_EQ(ODBrowserCellText::wrapped("huge_claim_1.png", font, narrow, 2), (QStringList{"huge_claim_1", ".png"}));
  EXPECT_EQ(ODBrowserCellText::wrapped("trip to the sea 01.jpg", font, metrics.horizontalAdvance("trip to the se") + 1, 2),
            (QStringList{"trip to the", "sea 01.jpg"}));
  // One line allowed: the name is cut at its end, as before only in list rows.
  EXPECT_EQ(ODBrowserCellText::wrapped(cases[3].name, font, width, 1).size(), 1);
}

// The icon cell leaves room for two title lines and draws both inside its title box;
// a plain cell keeps one.
TEST_F(BrowserCellRender, IconCellTitleTakesTwoLines) {
  QImage picture(80, 60, QImage::Format_RGBA8888_Premultiplied);
  picture.fill(Qt::gray);
  auto p = preview(picture);
  p->setName("20240131_235959_trip_001.jpg");
  ODIconCell icon(p);
  ODBrowserCell plain(p);
  EXPECT_GT(icon.titleHeight(), 1.5 * plain.titleHeight());
  const QSizeF cell = icon.cellSizeForImageSize({150, 150});
  const QRectF frame(0, 0, cell.width(), cell.height());
  const QStringList lines = icon.titleLines(frame.width());
  ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
  EXPECT_EQ(lines.join(""), "20240131_235959_trip_001.jpg");
  const ODBrowserCellLayout l = G::layout(frame, icon.layoutInput(frame));
  EXPECT_LE(l.title.height(), icon.titleHeight());
  EXPECT_GT(l.title.height(), 1.5 * plain.titleHeight());
  EXPECT_LE(l.info.y() + l.info.height(), frame.height());

  // Ink in both line bands of the title box.
  QImage canvas(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    icon.setNotSelectedTitleColor(Qt::black);
    icon.drawWithFrame(painter, frame);
  }
  const auto inkIn = [&](double top, double bottom) {
    for (int y = int(top); y < int(bottom); ++y)
      for (int x = int(l.title.x()); x < int(l.title.x() + l.title.width()); ++x)
        if (qGray(canvas.pixel(x, y)) < 128) return true;
    return false;
  };
  const double mid = l.title.y() + l.title.height() / 2;
  EXPECT_TRUE(inkIn(l.title.y(), mid));
  EXPECT_TRUE(inkIn(mid, l.title.y() + l.title.height()));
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
