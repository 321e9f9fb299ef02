#include "Effects/Dialogs/Widgets/ODCurvesView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "Effects/ODCurvesBridge.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Synthetic events through the widget: a click on the curve adds a point, a drag moves
// it, the store sees it at mouse-up; the grab shows the knob where the point is.
TEST(ODCurvesView, MouseEditsThroughTheWidgetAndTheGrabShowsTheKnob) {
  ensureTestApplication();
  ODCurvesBridge::resetRGBCurves();
  ODCurvesView view;
  int updates = 0;
  view.state().didUpdate = [&] { ++updates; };
  const QPoint onCurve = view.widgetPointOfGridPoint({128, 128}).toPoint();
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, onCurve);
  ASSERT_TRUE(view.state().tracking());
  QMouseEvent move(QEvent::MouseMove, view.widgetPointOfGridPoint({100, 180}), view.mapToGlobal(QPointF(0, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &move);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, view.widgetPointOfGridPoint({100, 180}).toPoint());
  EXPECT_EQ(updates, 1);
  const std::vector<CGPoint> stored = ODCurvesBridge::pointsOfCurve(1);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[1].x, 100);
  EXPECT_EQ(stored[1].y, 180);

  const QImage shot = view.grab().toImage();
  const double r = shot.devicePixelRatio();
  const QPointF knob = view.widgetPointOfGridPoint({100, 180});
  // The selected knob: filled with the background (black), framed in white.
  const QRgb centre = shot.pixel(int(knob.x() * r), int(knob.y() * r));
  EXPECT_LT(qRed(centre), 40);
  EXPECT_GT(qRed(shot.pixel(int((knob.x() - 4.5) * r), int(knob.y() * r))), 200);
  ODCurvesBridge::resetRGBCurves();
}

}  // namespace
}  // namespace od
