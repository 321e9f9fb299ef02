#include "Effects/Dialogs/Widgets/ODImageNavigatorPreviewView.h"

#include <gtest/gtest.h>

#include <QTest>

#include "Backend/Utils/ODQContexts.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Through the widget: a click outside the frame centres it on the click's pixel and the
// delegate hears of it; a drag past the right edge stops one pixel short of it.
TEST(ODImageNavigatorPreviewView, ClickCentresAndDragsStopShortOfTheEdge) {
  ensureTestApplication();
  CGContextRef c = ODQCreateXRGBBitmapContext(200, 100);
  CGImageRef image = CGBitmapContextCreateImage(c);
  ODImageNavigatorPreviewView view;
  view.resize(200, 100);
  view.setImage(image);
  view.setOriginalImageSize(CGSizeMake(200, 100));
  view.setVisibleImageRect(CGRectMake(0, 0, 20, 20));
  std::vector<CGRect> told;
  view.didChangeVisibleImageRect = [&](CGRect r) { told.push_back(r); };
  const CGRect placed = view.imageRect();
  ASSERT_GT(placed.size.width, 0);
  const double sx = placed.size.width / 200;
  const QPoint click(int(placed.origin.x + 100 * sx), int(view.height() - placed.origin.y - 50 * sx));
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, click);
  ASSERT_EQ(told.size(), 1u);
  const CGPoint pixel = view.imagePointFromViewPoint({double(click.x()), double(view.height() - click.y())});
  EXPECT_EQ(view.visibleImageRect().origin.x, pixel.x - 10);
  QTest::mouseMove(&view, QPoint(click.x() + 500, click.y()));
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(click.x() + 500, click.y()));
  EXPECT_EQ(view.visibleImageRect().origin.x + view.visibleImageRect().size.width, 199);
  view.grab();  // paints the frame
  CGImageRelease(image);
  CGContextRelease(c);
}

}  // namespace
}  // namespace od
