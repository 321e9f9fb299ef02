#include <gtest/gtest.h>

#include <QTest>

#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/Drawn/ODDrawnThreePart.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnThreePart : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

ODButtonState threePartState(bool key, bool enabled, bool highlighted, int column = -1, int columns = 0,
                             int value = 0) {
  ODButtonState s;
  s.windowKey = key;
  s.enabled = enabled;
  s.highlighted = highlighted;
  s.column = column;
  s.columns = columns;
  s.state = value;
  return s;
}

TEST_F(ODDrawnThreePart, ButtonPiecesByWindowStateAndRowPlace) {
  const ODButtonCell cell;
  struct Case {
    ODButtonState state;
    const char *left, *right;
  } cases[] = {
      {threePartState(true, true, false), "Ho_Button_Normal_left", "Ho_Button_Normal_Right"},
      {threePartState(true, false, false), "Ho_Button_Normal_left", "Ho_Button_Normal_Right"},  // disabled: title only
      {threePartState(true, true, true), "Ho_Button_Pressed_left", "Ho_Button_Pressed_Right"},
      {threePartState(false, true, true), "Ho_Button_Inactive_left", "Ho_Button_Inactive_Right"},  // not key wins
      // A row of three: rounded ends outside, separators between.
      {threePartState(true, true, false, 0, 3), "Ho_Button_Normal_left", "Ho_Button_Normal_Separ"},
      {threePartState(true, true, false, 1, 3), "Ho_Button_Normal_Separ", "Ho_Button_Normal_Separ"},
      {threePartState(true, true, false, 2, 3), "Ho_Button_Normal_Separ", "Ho_Button_Normal_Right"},
      {threePartState(true, true, false, 1, 3, 1), "Ho_Button_Pressed_Separ", "Ho_Button_Pressed_Separ"},  // chosen
      {threePartState(true, true, false, -1, 0, 1), "Ho_Button_Normal_left", "Ho_Button_Normal_Right"},   // alone, on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(&cell.leftImage(c.state), &drawnImage(c.left)) << c.left;
    EXPECT_EQ(&cell.rightImage(c.state), &drawnImage(c.right)) << c.right;
  }
}

// A shown button takes its normal pieces while its window is active and its inactive
// ones as soon as another window is.
TEST_F(ODDrawnThreePart, ButtonFollowsItsWindowsActiveState) {
  ODButton button;
  button.resize(40, 22);
  QWidget other;
  button.show();
  button.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
  ExpectedPicture normal(QSize(40, 22), 1), inactive(QSize(40, 22), 1);
  for (auto [picture, word] : {std::pair{&normal, "Normal"}, std::pair{&inactive, "Inactive"}}) {
    picture->place(std::string("Ho_Button_") + word + "_left", QRect(0, 0, 4, 22), QRect(0, 0, 4, 22));
    picture->place(std::string("Ho_Button_") + word + "_Center", QRect(0, 0, 4, 22), QRect(4, 0, 32, 22));
    picture->place(std::string("Ho_Button_") + word + "_Right", QRect(0, 0, 4, 22), QRect(36, 0, 4, 22));
  }
  expectDrawnAs(kittest::renderWidget(&button), normal);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_FALSE(button.buttonState().windowKey);
  expectDrawnAs(kittest::renderWidget(&button), inactive);
}

// Three segments of 30 points with the middle one chosen: a rounded left end on the
// first, a rounded right end on the last, pressed fill in the middle, a separator after
// each of the first two; one segment alone has both rounded ends.
TEST_F(ODDrawnThreePart, SegmentedPixelsMatchThePlacedPictures) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    for (int count : {3, 1}) {
      ODSegmentedControl control(std::make_unique<ODSegmentedCell>());
      control.setSegmentCount(count);
      for (int i = 0; i < count; ++i) control.setWidth(i, 30);
      control.setSelectedSegment(count - 2);  // the middle one, or none for one segment
      const int width = count * 30 + count - 1;
      control.resize(width, 22);
      static_cast<ODSegmentedCell*>(control.cell())->setWindowKey(true);
      ExpectedPicture expected(QSize(width, 22), ratio);
      const QRect piece(0, 0, 4, 22);
      expected.place("Ho_Button_Normal_left", piece, QRect(0, 0, 4, 22));
      if (count == 1) {
        expected.place("Ho_Button_Normal_Center", piece, QRect(4, 0, 22, 22));
        expected.place("Ho_Button_Normal_Right", piece, QRect(26, 0, 4, 22));
      } else {
        expected.place("Ho_Button_Normal_Center", piece, QRect(4, 0, 26, 22));
        expected.place("Ho_Button_Pressed_Center", piece, QRect(31, 0, 30, 22));
        expected.place("Ho_Button_Normal_Center", piece, QRect(62, 0, 26, 22));
        expected.place("Ho_Button_Normal_Right", piece, QRect(88, 0, 4, 22));
        expected.place("Ho_Button_Normal_Separ", QRect(0, 0, 1, 22), QRect(30, 0, 1, 22));
        expected.place("Ho_Button_Normal_Separ", QRect(0, 0, 1, 22), QRect(61, 0, 1, 22));
      }
      // The control is not shown, so its window is not active: draw with its cell told
      // that it is.
      QImage drawn(control.size() * ratio, QImage::Format_ARGB32_Premultiplied);
      drawn.setDevicePixelRatio(ratio);
      drawn.fill(Qt::transparent);
      QPainter painter(&drawn);
      control.cell()->draw(painter, QRectF(control.rect()), control.segments(), true);
      painter.end();
      expectDrawnAs(drawn, expected);
    }
  }
  // Outside the active window every segment is inactive, selected or not.
  ODSegmentedCell cell;
  std::vector<ODSegment> segments(2);
  segments[0].selected = true;
  segments[1].enabled = false;
  cell.setWindowKey(true);
  EXPECT_EQ(&cell.leftImageForSegment(0, segments), &drawnImage("Ho_Button_Pressed_left"));
  EXPECT_EQ(&cell.rightImageForSegment(1, segments), &drawnImage("Ho_Button_Inactive_Right"));
  EXPECT_TRUE(cell.rightImageForSegment(0, segments).isNull());
  EXPECT_EQ(&cell.separatorImageBetweenSegments(0, 1, segments), &drawnImage("Ho_Button_Normal_Separ"));
  cell.setWindowKey(false);
  EXPECT_EQ(&cell.leftImageForSegment(0, segments), &drawnImage("Ho_Button_Inactive_left"));
  EXPECT_EQ(&cell.separatorImageBetweenSegments(0, 1, segments), &drawnImage("Ho_Button_Inactive_Separ"));
}

// A 100 × 20 track: caps of 3, a fill 5 high, a 9 × 11 knob. The bar runs from 3 to 97
// at y 7; the knob at the middle of the range sits at x ceil(45.5) = 46, y trunc(4.5) = 4.
TEST_F(ODDrawnThreePart, ZoomSliderBarAndKnobRounding) {
  const ODZoomSliderCell cell;
  EXPECT_EQ(cell.barRect(QRectF(0, 0, 100, 20)), QRectF(3, 7, 94, 5));
  EXPECT_EQ(cell.barRect(QRectF(0.5, 0.25, 100.4, 20)), QRectF(3, 7, 95, 5));
  ODSliderState pressed;
  pressed.highlighted = true;
  EXPECT_EQ(cell.knobImageRect(QRectF(45.2, 0.9, 9, 20), pressed), QRectF(46, 5, 9, 11));
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ODZoomSlider slider;
    slider.resize(100, 20);
    slider.setRange(0, 2);
    slider.setValue(1);
    ExpectedPicture expected(QSize(100, 20), ratio);
    expected.place("Zoom_slider_L", QRect(0, 0, 3, 5), QRect(3, 7, 3, 5));
    expected.place("Zoom_slider_center", QRect(0, 0, 4, 5), QRect(6, 7, 88, 5));
    expected.place("Zoom_slider_R", QRect(0, 0, 3, 5), QRect(94, 7, 3, 5));
    expected.place("Zoom_slider_toddler", QRect(0, 0, 9, 11), QRect(46, 4, 9, 11));
    expectDrawnAs(kittest::renderWidget(&slider, ratio), expected);
  }
}

TEST_F(ODDrawnThreePart, PopUpPiecesTakeTheNormalWidths) {
  const ODPopUpButtonCell cell;
  using Names = std::array<std::string, 3>;
  EXPECT_EQ(cell.pieceNames({false, true, false, ODControlSize::small}),
            (Names{"R_Popup_Inactive_Separ", "H_SC_Inactive_Center", "R_Popup_Inactive_Right"}));
  EXPECT_EQ(cell.pieceNames({true, true, false, ODControlSize::small}),
            (Names{"R_Popup_Pressed_Separ", "R_Popup_Pressed_Center", "R_Popup_Pressed_Right"}));
  for (double ratio : {1.0, 2.0}) {
    ODPopUpButton popUp;
    popUp.resize(60, 22);
    popUp.setEnabled(false);
    ExpectedPicture expected(QSize(60, 22), ratio);
    expected.place("R_Popup_Inactive_Separ", QRect(0, 0, 2, 22), QRect(0, 0, 2, 22));
    expected.place("H_SC_Inactive_Center", QRect(0, 0, 4, 22), QRect(2, 0, 42, 22));
    expected.place("R_Popup_Inactive_Right", QRect(0, 0, 16, 22), QRect(44, 0, 16, 22));
    expectDrawnAs(kittest::renderWidget(&popUp, ratio), expected);
  }
}

}  // namespace
}  // namespace od
