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

// The composer's editor: points come from its delegate and go back only to it (the curve
// store never changes), a new curve index asks the delegate again, reset reaches the
// delegate as index 0, and the grab shows the dark look.
TEST(ODImageAdjustmentCurvesView, TheDelegateHoldsTheCurvesAndTheLookIsDark) {
  ensureTestApplication();
  ODCurvesBridge::resetRGBCurves();
  ODImageAdjustmentCurvesView view;
  std::vector<CGPoint> curves[4] = {{{0, 0}, {255, 255}}, {{0, 0}, {128, 100}, {255, 255}}, {{0, 40}, {255, 200}},
                                    {{0, 0}, {255, 255}}};
  std::vector<std::pair<int, std::vector<CGPoint>>> told;
  view.state().updatePoints = [&] { view.state().setPoints(curves[view.state().currentCurveIndex()]); };
  view.state().didUpdate = [&] { told.emplace_back(view.state().currentCurveIndex(), view.state().points()); };
  EXPECT_TRUE(view.state().points().empty());  // nothing until the delegate is there
  view.state().setCurrentCurveIndex(1);
  ASSERT_EQ(view.state().points().size(), 3u);

  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, view.widgetPointOfGridPoint({128, 100}).toPoint());
  ASSERT_TRUE(view.state().tracking());
  QMouseEvent move(QEvent::MouseMove, view.widgetPointOfGridPoint({128, 160}), view.mapToGlobal(QPointF(0, 0)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&view, &move);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, view.widgetPointOfGridPoint({128, 160}).toPoint());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, 1);
  EXPECT_EQ(told[0].second[1], (CGPoint{128, 160}));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(ODCurvesBridge::pointsOfCurve(c).size(), 2u) << c;  // the store untouched

  view.state().setCurrentCurveIndex(2);
  EXPECT_EQ(view.state().points(), curves[2]);
  view.state().reset();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].first, 0);  // reset is a change of all channels
  EXPECT_EQ(view.state().currentCurveIndex(), 2);

  const QImage shot = view.grab().toImage();
  const double r = shot.devicePixelRatio();
  auto pixel = [&](CGPoint g) {
    const QPointF p = view.widgetPointOfGridPoint(g);
    return shot.pixel(int(p.x() * r), int(p.y() * r));
  };
  EXPECT_NEAR(qGray(pixel({70, 180})), 46, 3);   // the dark histogram area (no histogram here)
  int brightest = 0;  // the white identity line after reset, within a pixel of (70, 70)
  for (double dx : {-1, 0, 1}) brightest = std::max(brightest, qGray(pixel({70 + dx, 70})));
  EXPECT_GT(brightest, 200);
  EXPECT_NEAR(qGray(pixel({64, 150})), 64, 3);   // a solid grid line at 64, no dash gaps
  EXPECT_NEAR(qGray(pixel({64, 151})), 64, 3);
  ODCurvesBridge::resetRGBCurves();
}

}  // namespace
}  // namespace od
