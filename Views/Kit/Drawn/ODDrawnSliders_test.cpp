/*
 * Checks the drawn sliders at two levels: cells are asked directly for rectangles, pictures and
 * angles from a hand-filled state, and whole widgets are rendered to pixels or driven by synthetic
 * mouse, key and hover events. The cell checks need no widget, since a cell is given its bounds
 * and state as arguments. Many expected numbers follow from the sizes of the named pictures, so a
 * picture of another size changes them. Picture choice is checked by address, which relies on
 * drawnImage answering the same object for the same name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <cmath>
#include <numbers>

#include "Views/Kit/Drawn/ODDrawnSliders.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnSliderCells : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(ODDrawnSliderCells, BarSpansTheControlLessHalfAKnobAndTheKnobFollowsTheTickMarks) {
  // Drop knob 11 x 14, plain bar 5 high: bounds 200 x 20.
  const ODGrayAdjustSliderCell cell;
  const QRectF bounds(0, 0, 200, 20);
  ODSliderState state;
  // Half way puts the knob's centre in the middle of the control: 94.5 + 11 / 2 = 100.
  state.value = 0.5;
  EXPECT_EQ(cell.knobThickness(state), 11);
  EXPECT_EQ(cell.barRect(bounds, state), QRectF(5, 7, 190, 5));  // 5.5 in from each end, made whole
  struct Case {
    int ticks;
    QRectF knob;
  } cases[] = {
      {0, QRectF(94.5, 0, 11, 20)},  // the framework's rectangle
      {3, QRectF(94.5, 5, 11, 11)},  // level with the bar, 2 points towards the marks, as tall as wide
  };
  for (const Case& c : cases) {
    // The last case leaves three marks set, and the bar and the three mark origins below are
    // worked out from that state.
    state.numberOfTickMarks = c.ticks;
    EXPECT_EQ(cell.knobRect(bounds, state), c.knob) << c.ticks;
  }
  // Marks stand on the bar, the first and last flush with its ends; a single mark stands
  // in the middle instead of dividing by zero.
  const QRectF bar = cell.barRect(bounds, state);
  EXPECT_EQ(cell.tickMarkOrigin(0, bar, state), QPointF(5, 2));
  EXPECT_EQ(cell.tickMarkOrigin(1, bar, state), QPointF(5 + 95, 4));
  // The last mark starts at 194 and is flush with the bar's end at 195, so a mark is 1 point wide.
  // The two end marks also start 2 points higher than the middle one.
  EXPECT_EQ(cell.tickMarkOrigin(2, bar, state), QPointF(5 + 189, 2));
  state.numberOfTickMarks = 1;
  // A lone mark takes the height of an end mark, y 2, though it stands at the middle x.
  EXPECT_EQ(cell.tickMarkOrigin(0, bar, state), QPointF(5 + 95, 2));
}

TEST_F(ODDrawnSliderCells, ClassTableAndKnobImageByState) {
  const ODCustomSliderCell base;
  const ODHueSliderCell hue;
  const ODGrayAdjustSliderCell adjust;
  const ODCyanRedSliderCell cyanRed;
  EXPECT_TRUE(base.barImage().isNull());
  EXPECT_EQ(base.knobThickness({}), 0);
  // Comparing addresses tells which named picture the cell picked; equal pixels under another name
  // would not pass.
  EXPECT_EQ(&cyanRed.barImage(), &drawnImage("clrline_blnc_2"));
  EXPECT_EQ(&hue.barBorderImage(), &drawnImage("colorbar_mask"));
  EXPECT_TRUE(hue.isDrawBarBorder());
  EXPECT_FALSE(adjust.isDrawBarBorder());
  EXPECT_EQ(adjust.sideWidth(), 2);
  // The border reaches 1 point past the bar at the left, right and top but 2 below it: the bottom
  // goes from 16 to 18.
  EXPECT_EQ(hue.rectForBorderImageFromBarBounds(QRectF(10, 10, 100, 6)), QRectF(9, 9, 102, 9));
  struct Case {
    bool enabled, highlighted;
    const char* circle;
  } cases[] = {{true, false, "hndl_crcl"}, {true, true, "hndl_crcl_pressed"}, {false, true, "hndl_crcl_inact"}};
  // The third case sets highlighted on a disabled slider, so it shows that disabled wins over
  // pressed.
  for (const Case& c : cases) {
    ODSliderState state;
    state.enabled = c.enabled;
    state.highlighted = c.highlighted;
    EXPECT_EQ(&hue.currentKnobImage(state), &drawnImage(c.circle)) << c.circle;
  }
}

// The slider drawn as a user sees it, against the pictures placed by hand at the
// rectangles the look gives, at both device pixel ratios: enabled, and disabled with the
// bar at half opacity and the inactive knob at full opacity.
TEST_F(ODDrawnSliderCells, AdjustSliderPixelsMatchThePlacedPictures) {
  for (double ratio : {1.0, 2.0}) {
    for (bool enabled : {true, false}) {
      ODDrawnSlider slider(nullptr, std::make_unique<ODGrayAdjustSliderCell>());
      slider.resize(60, 20);
      slider.setRange(0, 10);
      slider.setValue(0);
      slider.setEnabled(enabled);
      // The expected picture is composed at the same ratio as the rendering; the rectangles placed
      // on it stay in points.
      ExpectedPicture expected(QSize(60, 20), ratio);
      const double alpha = enabled ? 1.0 : 0.5;
      // Bar 5 x 7 .. 55 x 12: 2-point caps and the middle stretched.
      expected.place("plainbar", QRect(0, 0, 2, 5), QRect(5, 7, 2, 5), alpha);
      // The caps keep their 2 points and the middle takes up the rest: 36 points of picture are
      // stretched over 50 - 4 = 46.
      expected.place("plainbar", QRect(2, 0, 36, 5), QRect(7, 7, 46, 5), alpha);
      expected.place("plainbar", QRect(38, 0, 2, 5), QRect(53, 7, 2, 5), alpha);
      // The knob is placed last because it spans x 0 to 11 while the bar begins at 5, so it has to
      // cover the bar's left end.
      expected.place(enabled ? "hndl_drop" : "hndl_drop_inact", QRect(0, 0, 11, 14), QRect(0, 3, 11, 14), 1.0);
      expectDrawnAs(kittest::renderWidget(&slider, ratio), expected);
    }
  }
}

TEST_F(ODDrawnSliderCells, GraySliderGeometryBySizeAndTickMarks) {
  const ODGraySliderCell cell;
  const QRectF bounds(0, 0, 100, 21);
  ODSliderState state;
  state.size = ODControlSize::regular;
  // Regular size has neither bar nor knob picture in this look, and the cell answers with empty
  // ones.
  EXPECT_TRUE(cell.barRect(bounds, state).isEmpty());
  EXPECT_TRUE(cell.knobImage(state).isNull());
  state.size = ODControlSize::small;
  // A 5-point bar in 21 points of height starts at (21 - 5) / 2 = 8.
  EXPECT_EQ(cell.barRect(bounds, state), QRectF(0, 8, 100, 5));
  // Taken before any marks are set, for the comparison at the end of the test.
  const QRectF plainKnob = cell.knobRect(bounds, state);
  state.numberOfTickMarks = 5;
  EXPECT_EQ(cell.barRect(bounds, state), QRectF(0, 4, 100, 5));  // 4 points nearer the top
  EXPECT_EQ(&cell.knobImage(state), &drawnImage("GraySliderSmallKnoobDeterminedNormal"));
  const QRectF knob = cell.knobRect(bounds, state);
  EXPECT_EQ(knob.height(), 21);
  // 11 x 14 knob in a 21-high rectangle: centred at 3, then 2 points nearer the top.
  EXPECT_EQ(cell.knobImageOrigin(knob, state).y(), 1);
  state.size = ODControlSize::mini;
  EXPECT_TRUE(cell.knobImage(state).isNull());  // the mini size has no knob with marks
  state.numberOfTickMarks = 0;
  EXPECT_EQ(&cell.knobImage(state), &drawnImage("GraySliderMiniKnoobNormal"));
  // With and without marks the knob's rectangle has the full height; the marks move the picture
  // inside it.
  EXPECT_EQ(plainKnob.height(), 21);
}

TEST_F(ODDrawnSliderCells, CircularAngles) {
  const double pi = std::numbers::pi;
  struct Case {
    // The range is one full turn that starts a quarter turn back: 90 of 360 gives pi / 2 - pi / 2
    // = 0, and 360 gives 2 pi - pi / 2 = 3 pi / 2.
    double value, angle;
  } cases[] = {{0, -pi / 2}, {360, 3 * pi / 2}, {180, pi / 2}, {90, 0}};
  for (const Case& c : cases) EXPECT_NEAR(circularSliderAngle(c.value, 0, 360), c.angle, 1e-6) << c.value;
  // The minimum and the maximum put the indicator at the same place: the top of the dial.
  const ODGrayCircularSliderCCell cell;
  ODSliderState low, high;
  low.maximum = high.maximum = 360;
  high.value = 360;
  const QPointF a = cell.indicatorOrigin(QPointF(), low), b = cell.indicatorOrigin(QPointF(), high);
  // The two angles differ by a whole turn, so sine and cosine agree only up to rounding, hence the
  // tolerance.
  EXPECT_NEAR(a.x(), b.x(), 1e-4);
  EXPECT_NEAR(a.y(), b.y(), 1e-4);
  // Qt's y grows downward, so a small y means the top of the dial.
  EXPECT_LT(a.y(), 6);
}

TEST_F(ODDrawnSliderCells, DragMapsThePointerThroughTheKnobGeometry) {
  ODDrawnSlider slider(nullptr, std::make_unique<ODGrayAdjustSliderCell>());
  slider.resize(111, 20);  // 100 points of travel between the knob's centres
  slider.setRange(0, 200);
  // The knob's centre at the minimum is at 5.5, so a press at 5 falls just short of the travel and
  // is held at 0.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_EQ(slider.value(), 0);
  EXPECT_TRUE(slider.isSliderDown());
  QTest::mouseMove(&slider, QPoint(30, 10));
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(80, 10));
  // The value comes from the release point: (80 - 5.5) / 100 * 200 = 149. The earlier move to 30
  // alone would have left 49.
  EXPECT_EQ(slider.value(), 149);
  EXPECT_FALSE(slider.isSliderDown());
}

// What the delegate was asked, in order: '+' for increase or '-' for decrease, with the amount.
struct ArrowCalls {
  std::vector<std::pair<char, int>> calls;
};

TEST_F(ODDrawnSliderCells, ArrowManagedSliderTakesFocusOnHoverAndHandsArrowsToItsDelegate) {
  QWidget window;
  window.resize(200, 60);
  // A second widget that accepts focus, so that the check for no focus widget after leaving shows
  // focus was dropped and not passed on.
  auto* other = new QWidget(&window);
  other->setFocusPolicy(Qt::StrongFocus);
  auto* slider = new ODArrowManagedSlider(&window);
  slider->setGeometry(10, 10, 150, 20);
  window.show();
  window.activateWindow();
  // hasFocus() is true only in the active window, so without activation the focus checks below
  // would mean nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ArrowCalls record;
  struct Case {
    bool increase, decrease;
    std::vector<std::pair<char, int>> expected;
  } cases[] = {
      {true, true, {{'+', 10}, {'+', 1}, {'-', 10}, {'-', 1}}},
      {false, true, {{'-', 10}, {'-', 1}}},  // only decrease: up and right do nothing
  };
  for (const Case& c : cases) {
    // The owner lives for one pass of the loop. After the last pass the slider is left with a
    // delegate whose owner is destroyed, which the end of the test relies on.
    QObject delegateOwner;
    ODArrowManagedSliderDelegate d;
    d.owner = &delegateOwner;
    // A callback left unset is how a delegate declines that direction.
    if (c.increase) d.sliderAskEncreaseValue = [&](ODArrowManagedSlider*, int n) { record.calls.push_back({'+', n}); };
    if (c.decrease) d.sliderAskDecreaseValue = [&](ODArrowManagedSlider*, int n) { record.calls.push_back({'-', n}); };
    slider->setArrowDelegate(std::move(d));
    EXPECT_EQ(slider->isDelegateRespondsToEncrease(), c.increase);
    record.calls.clear();
    const int before = slider->value();
    // The same point in three coordinate systems: the slider sits at (10, 10), so its (5, 5) is
    // (15, 15) in the window.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), slider->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(slider, &enter);
    EXPECT_TRUE(slider->hasFocus());
    // The order of the keys fixes the order of the expected calls: up and down ask for 10, right
    // and left for 1.
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left}) QTest::keyClick(slider, key);
    EXPECT_EQ(record.calls, c.expected);
    EXPECT_EQ(slider->value(), before);  // the slider's own stepping is not used
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(slider, &leave);
    EXPECT_FALSE(slider->hasFocus());
    EXPECT_EQ(window.focusWidget(), nullptr);
  }
  // A delegate that has gone reaches nobody.
  record.calls.clear();
  // keyClick delivers to the widget it is given, so the lack of focus is not what keeps the record
  // empty. The last delegate did handle decrease; only its owner is gone.
  QTest::keyClick(slider, Qt::Key_Left);
  EXPECT_TRUE(record.calls.empty());
}

TEST_F(ODDrawnSliderCells, GraySliderTellsItsDelegateOnceAboutADrag) {
  ODGraySlider slider;
  slider.resize(120, 20);
  slider.setRange(0, 100);
  QObject owner;
  int starts = 0, finishes = 0, changes = 0;
  // The fields are the owner, then the start callback, then the finish callback.
  ODGraySliderDelegate d{&owner, [&](ODGraySlider*) { ++starts; }, [&](ODGraySlider*) { ++finishes; }};
  slider.setDelegate(d);
  QObject::connect(&slider, &QSlider::valueChanged, [&] { ++changes; });
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(6, 10));
  // Fifteen moves, from x 10 to 108. The counts are checked after each one, so a second start or
  // an early finish shows at the move that caused it.
  for (int x = 10; x < 110; x += 7) {
    QTest::mouseMove(&slider, QPoint(x, 10));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(finishes, 0);
  }
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(110, 10));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(finishes, 1);
  // Only a lower bound: how many of the moves change the value depends on how positions round to
  // whole values.
  EXPECT_GT(changes, 5);
}

TEST_F(ODDrawnSliderCells, GeneratedRampsCarryTheirColours) {
  const QImage hue = drawnImage("clrline_hue").scale1.convertToFormat(QImage::Format_ARGB32);
  // Stops here on a null image, whose width of 0 would make the pixel positions below invalid.
  ASSERT_FALSE(hue.isNull());
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
           std::abs(qBlue(a) - qBlue(b)) <= 2;
  };
  EXPECT_TRUE(near(hue.pixel(0, 2), qRgb(255, 0, 0)));
  // The ramp goes once round the hue circle, so it ends on the red it began with, and its middle,
  // 180 degrees on, is cyan.
  EXPECT_TRUE(near(hue.pixel(hue.width() - 1, 2), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(hue.pixel(hue.width() / 2, 2), qRgb(0, 255, 255)));
  const QImage hue2 = drawnImage("clrline_hue").scale2;
  EXPECT_EQ(hue2.width(), 2 * hue.width());
}

TEST_F(ODDrawnSliderCells, AMissingPictureDrawsNothingAndIsLoggedOnce) {
  // Capturing has to begin before the first lookup. The name must also not be looked up earlier in
  // the run, or its single log line would already have been written.
  testing::internal::CaptureStderr();
  const ODKitImage& first = drawnImage("no_such_control_picture");
  drawnImage("no_such_control_picture");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(log, "[OD] the control picture \"no_such_control_picture\" is missing or cannot be read\n");
  QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so it must be cleared before it can show that nothing
  // was drawn.
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  drawThreePart(painter, first, first, first, QRectF(0, 0, 10, 10));
  painter.end();
  EXPECT_TRUE(drawntest::allTransparent(canvas));
}

}  // namespace
}  // namespace od
