/*
 * Tests the cursors, the Qt image, path and colour conversions, and the interface fonts, inside a
 * Qt application that a global test environment sets up first. Cursors are compared as shared
 * pointers, so equality means the kept object was returned and inequality that a new one was made.
 * Drawing is checked by reading single pixels, with one odd-coloured corner or row to show which
 * way up the image came out.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <fstream>
#include <iterator>

#include "Extensions/Graphics/ODCursorExtensions.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/FontconfigLeakSuppression.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Pixmaps and cursors need the application object (on the offscreen platform here).
class QtApplication : public ::testing::Environment {
 public:
  // QGuiApplication keeps referring to argc and argv for its whole life, so they are static and
  // not locals of this method. An application that already exists is used as it is and is not
  // destroyed in TearDown.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "od_Graphics_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};
// GoogleTest takes ownership of the environment. Registering it from a global's initialiser puts
// it in place before main runs the tests.
const auto* const kApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// One short side is enough: 4.9 x 20 falls back although it is tall. The limit itself, 5 x 5,
// still gets a drawn cursor.
TEST(ODCursors, SmallToolSizesGiveTheOneDotCursor) {
  EXPECT_EQ(eraserToolCursorForSize(QSizeF(4.9, 20), true), oneDotCursor());
  EXPECT_NE(eraserToolCursorForSize(QSizeF(5, 5), true), oneDotCursor());
  EXPECT_EQ(stampToolCursorForSize(QSizeF(7.9, 30)), oneDotCursor());
  EXPECT_EQ(stampSetStampSourcePointCursorForSize(QSizeF(30, 7)), oneDotCursor());
}

// There is one slot, so the rectangle pushes out e1 and the third call has to draw again. Holding
// all three references keeps their addresses distinct, which makes the inequality checks
// meaningful.
TEST(ODCursors, DrawnCursorsAreKeptForTheirParameters) {
  const ODCursorRef e1 = eraserToolCursorForSize(QSizeF(20, 20), true);
  const ODCursorRef r = eraserToolCursorForSize(QSizeF(20, 20), false);
  const ODCursorRef e2 = eraserToolCursorForSize(QSizeF(20, 20), true);
  EXPECT_NE(e1, r);
  EXPECT_NE(e1, e2);
  EXPECT_NE(r, e2);
  EXPECT_EQ(eraserToolCursorForSize(QSizeF(20, 20), true), e2);
  EXPECT_EQ(e2->hotSpot, QPointF(10, 10));
  // The elliptic outline leaves the corners clear; the rectangle draws them.
  EXPECT_EQ(qAlpha(e2->image.scale1.pixel(1, 1)), 0);
  EXPECT_NE(qAlpha(r->image.scale1.pixel(1, 1)), 0);

  // 10.2 rounds up to 11, which puts the centre at 5.5 and makes the 2x image 22 pixels wide.
  const ODCursorRef stamp = stampToolCursorForSize(QSizeF(10.2, 10.2));
  EXPECT_EQ(stamp->image.size, QSizeF(11, 11));
  EXPECT_EQ(stamp->hotSpot, QPointF(5.5, 5.5));
  EXPECT_EQ(stampToolCursorForSize(QSizeF(10.7, 10.7)), stamp);
  EXPECT_EQ(stamp->image.scale2.size(), QSize(22, 22));
}

TEST(ODCursors, PaletteLabelsAndImageCursors) {
  EXPECT_EQ(paletteCursorLabel(7), "007");
  EXPECT_EQ(paletteCursorLabel(1234), "1234");
  const ODCursorRef seven = paletteCursorWithIndex(7);
  EXPECT_EQ(paletteCursorWithIndex(7), seven);
  EXPECT_NE(paletteCursorWithIndex(8), seven);
  EXPECT_EQ(seven->image.size, QSizeF(38, 25));
  // The label box is light yellow (its centre is covered by digits; one of its inner
  // edges is not).
  EXPECT_EQ(QColor(seven->image.scale1.pixel(11, 10)).blue(), 202);

  EXPECT_EQ(handDragingToolCursor(), closedHandExtendedCursor());
  EXPECT_EQ(zoomInToolCursor(), zoomInToolCursor());
  EXPECT_EQ(lassoCursor()->hotSpot, QPointF(1, 14));
  EXPECT_FALSE(lassoCursor()->image.scale2.isNull());
  EXPECT_EQ(lassoCursor()->image.scale2.width(), 2 * lassoCursor()->image.scale1.width());
}

// The handler gets the same 10 x 6 rectangle in points at both scales, though the second image has
// 20 x 12 pixels. Unflipped drawing has y running up, so the strip at y = 0 lands in pixel row 5,
// the last of six.
TEST(ODQtGraphics, MultiResolutionImageDrawsAtScaleOneThenTwo) {
  std::vector<double> scales;
  std::vector<QRectF> rects;
  auto image = imageWithSize(QSizeF(10, 6), cursorImageRepCreator, false, [&](QPainter& p, double scale, QRectF r) {
    scales.push_back(scale);
    rects.push_back(r);
    p.fillRect(QRectF(0, 0, 10, 1), Qt::black);  // the bottom row, y up
    return true;
  });
  ASSERT_TRUE(image);
  EXPECT_EQ(scales, (std::vector<double>{1, 2}));
  EXPECT_EQ(rects, (std::vector<QRectF>{QRectF(0, 0, 10, 6), QRectF(0, 0, 10, 6)}));
  EXPECT_EQ(image->scale2.size(), QSize(20, 12));
  EXPECT_EQ(qAlpha(image->scale1.pixel(0, 5)), 255);
  EXPECT_EQ(qAlpha(image->scale1.pixel(0, 0)), 0);
  // A creator that returns a null image gives no result, even though the handler reports success.
  EXPECT_FALSE(imageWithSize(QSizeF(4, 4), [](double, double, double) { return QImage(); }, false,
                             [](QPainter&, double, QRectF) { return true; }));
}

TEST(ODQtGraphics, ColoursPathsAndImagesConvert) {
  const QColor q = toQColor(*unskewLineColor());
  EXPECT_EQ(q.name(), "#f20884");
  // 18, 52 and 86 are 12, 34 and 56 in hexadecimal; the alpha of 128 does not appear in the text.
  EXPECT_EQ(htmlRepresentation(*colorFromQColor(QColor(18, 52, 86, 128))), "#123456");

  auto path = ODBezierPath::bezierPath();
  path->moveToPoint({0, 0});
  path->curveToPoint({10, 0}, {2, 5}, {8, 5});
  path->closePath();
  const auto back = bezierPathWithQPainterPath(toQPainterPath(*path));
  ASSERT_GE(back->elementCount(), 2u);
  // Element 0 is the move and element 1 the curve, whose points are the two control points
  // followed by the end point.
  EXPECT_EQ(back->elements()[1].points[0], (CGPoint{2, 5}));
  EXPECT_EQ(back->elements()[1].points[2], (CGPoint{10, 0}));

  QImage img(4, 2, QImage::Format_ARGB32);
  img.fill(QColor(255, 0, 0));
  img.setPixelColor(0, 0, QColor(0, 0, 255));
  CGPtr<CGImage> cg(newCGImageFromQImage(img));
  ASSERT_TRUE(cg);
  const QImage again = imageWithCGImage(cg.get());
  EXPECT_EQ(again.pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(again.pixelColor(3, 1), QColor(255, 0, 0));
  // Fitting 4 x 2 into 100 x 100 keeps the proportions: the smaller factor, 100 / 4 = 25, gives
  // 100 x 50. Without interpolation the corner colours stay exact.
  const QImage fitted = NSImageFromCGImage(cg.get(), CGSize{100, 100}, kCGInterpolationNone, true);
  EXPECT_EQ(fitted.size(), QSize(100, 50));
  EXPECT_EQ(fitted.pixelColor(0, 49), QColor(0, 0, 255));  // flipped: the top row went to the bottom
  // Pattern colours tile their picture; the others paint plainly.
  EXPECT_EQ(brushForColor(*chessboardColor()).style(), Qt::TexturePattern);
  EXPECT_EQ(brushForColor(*dividerColor()).style(), Qt::SolidPattern);
}

// PICT data from ImageMagick becomes an image of the picture's pixels, scaled to the
// size asked for; no data, or data that is no picture, gives none.
TEST(ODQtGraphics, ImageFromPICTDrawsThePicture) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "imagemagick");
  test::ScratchFolder folder;
  // The single blue pixel at the top left shows up a mirrored or upside-down picture, which plain
  // red would hide.
  ASSERT_TRUE(test::runCommand("convert -size 4x2 xc:red -fill blue -draw 'point 0,0' " + folder.file("p.pict")));
  std::ifstream in(folder.file("p.pict"), std::ios::binary);
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  // A default QSizeF is invalid, and the picture then keeps its own size of 4 x 2.
  const QImage same = imageFromPICT(&data, QSizeF());
  ASSERT_EQ(same.size(), QSize(4, 2));
  EXPECT_EQ(same.pixelColor(0, 0), QColor(0, 0, 255));
  EXPECT_EQ(same.pixelColor(3, 1), QColor(255, 0, 0));
  EXPECT_EQ(imageFromPICT(&data, QSizeF(8, 4)).size(), QSize(8, 4));
  EXPECT_TRUE(imageFromPICT(nullptr, QSizeF(10, 10)).isNull());
  const std::vector<std::uint8_t> noPicture(600, 0);
  EXPECT_TRUE(imageFromPICT(&noPicture, QSizeF(10, 10)).isNull());
}

TEST(ODFonts, KnownFamiliesAndTheLabelFontFallback) {
  EXPECT_FALSE(fontFamilyNameForNumber(20).empty());
  EXPECT_TRUE(fontFamilyNameForNumber(31337).empty());
  const QFont unknown = fontWithFamily(31337, 17);
  EXPECT_EQ(unknown.pointSize(), 17);
  EXPECT_EQ(unknown.family(), labelFontOfSize(17).family());
  // Holds whether or not this family is installed, since the fallback font takes the requested
  // size too.
  EXPECT_EQ(fontWithFamily(22, 11).pointSize(), 11);
  EXPECT_GT(browserViewsFontSize(), 0);
}

}  // namespace
}  // namespace od
