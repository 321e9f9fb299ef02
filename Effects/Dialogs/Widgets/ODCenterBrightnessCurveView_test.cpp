#include "Effects/Dialogs/Widgets/ODCenterBrightnessCurveView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "Effects/CurvesStore.h"
#include "Effects/ODCurvesBridge.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

using Points = std::vector<CGPoint>;

void drag(QWidget* view, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, modifiers);
  QCoreApplication::sendEvent(view, &move);
}

// Synthetic events through the widget: the store follows the drag live (not only at
// mouse-up), Option moves the whole curve and stops at 255, and the grab shows the
// curve and the selected knob where the state puts them.
TEST(ODCenterBrightnessCurveView, DragsWriteTheCurveLiveAndTheGrabShowsIt) {
  ensureTestApplication();
  ODCurvesBridge::setSingleCurve({{0, 0}, {255, 50}});
  ODCenterBrightnessCurveView view;
  int updates = 0;
  view.state().didUpdate = [&] { ++updates; };

  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, view.widgetPointOfGridPoint({128, 200}).toPoint());
  ASSERT_EQ(view.state().points().size(), 3u);  // away from both points: added where clicked
  EXPECT_EQ(view.state().selectedPointIndex(), 1);
  drag(&view, view.widgetPointOfGridPoint({100, 120}));
  EXPECT_EQ(ODCurvesBridge::singleCurvePoints(), (Points{{0, 0}, {100, 120}, {255, 50}}));
  const int duringDrag = updates;
  EXPECT_GE(duringDrag, 2);  // the press and the drag, each committed
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, view.widgetPointOfGridPoint({100, 120}).toPoint());
  EXPECT_EQ(updates, duringDrag + 1);

  const QImage shot = view.grab().toImage();
  const double r = shot.devicePixelRatio();
  auto pixel = [&](QPointF p) { return shot.pixel(int(p.x() * r), int(p.y() * r)); };
  const QPointF knob = view.widgetPointOfGridPoint({100, 120});
  EXPECT_LT(qRed(pixel(knob)), 40);                         // selected: filled with black
  EXPECT_GT(qRed(pixel(knob + QPointF(-4.5, 0))), 200);     // framed in white
  EXPECT_GT(qRed(pixel(view.widgetPointOfGridPoint({255, 50}))), 200);  // the others white
  // The curve itself at x 50, in black; 30 levels above it the widget's own background.
  CGPoint onCurve{};
  for (CGPoint p : view.state().splinePath())
    if (p.x == 50) onCurve = p;
  ASSERT_EQ(onCurve.x, 50);
  EXPECT_LT(qGray(pixel(view.widgetPointOfGridPoint(onCurve))), 60);
  EXPECT_GT(qGray(pixel(view.widgetPointOfGridPoint({50, onCurve.y + 30}))), 100);

  // Option-drag upward by far more than the grid: every point stops at 255.
  QTest::mousePress(&view, Qt::LeftButton, Qt::AltModifier, view.widgetPointOfGridPoint({255, 50}).toPoint());
  EXPECT_EQ(view.state().points()[2], (CGPoint{255, 50}));  // the press alone moves nothing
  drag(&view, view.widgetPointOfGridPoint({255, 50}) - QPointF(0, 400), Qt::AltModifier);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::AltModifier, view.widgetPointOfGridPoint({255, 255}).toPoint());
  for (CGPoint p : ODCurvesBridge::singleCurvePoints()) EXPECT_EQ(p.y, 255);

  view.state().reset();
  EXPECT_EQ(ODCurvesBridge::singleCurvePoints(), (Points{{0, 0}, {255, 50}}));
  resetSingleCurveToDefault();
}

}  // namespace
}  // namespace od
