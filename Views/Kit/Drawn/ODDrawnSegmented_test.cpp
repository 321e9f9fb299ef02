/*
 * Checks the drawn segmented cells at three levels: which segment a press picks, which picture
 * each state chooses, and which pixels a rendered control ends up with. The cell tests call
 * startTracking directly with a point, bounds and a segment vector, then read the pressed index
 * and chosen pictures without painting. Pictures are compared by address, so these checks rely on
 * drawnImage returning the same object for the same name. The last test renders whole widgets and
 * compares them with pictures assembled piece by piece.
 */
#include <gtest/gtest.h>

#include "Views/Kit/Drawn/ODDrawnSegmented.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnSegmentedCells : public ::testing::Test {
 protected:
  // Qt needs an application object before a QWidget can be built, and some of the tests build
  // controls.
  void SetUp() override { ensureTestApplication(); }
};

// The segments start enabled, unselected and unlabelled. The count must not be negative, because
// the cast would turn it into a huge size.
std::vector<ODSegment> segmentsOf(int count, double width) {
  std::vector<ODSegment> made(static_cast<std::size_t>(count));
  for (ODSegment& s : made) s.width = width;
  return made;
}

// Segments are 40 wide with one point between them, so in the four-segment rows x = 100 falls in
// the third (82 to 122) and x = 140 in the fourth (123 to 163), yet both expect 2. With two
// segments, 2 matches no index, so no segment shows the pressed picture.
TEST_F(ODDrawnSegmentedCells, PressedSegmentOfTheFixedRegions) {
  const QRectF bounds(0, 0, 200, 20);
  struct Case {
    int count;
    double x;
    int pressed;
  } cases[] = {
      {2, 10, 0}, {2, 60, 1},
      {2, 40, 2},  // the one-point border between the two: no segment
      {2, 0, 2},   // the outer border
      {4, 100, 2}, {4, 140, 2},  // third and fourth both press the third
  };
  for (const Case& c : cases) {
    ODGraySegmentedControlCell cell;
    std::vector<ODSegment> segments = segmentsOf(c.count, 40);
    cell.startTracking(QPointF(c.x, 10), bounds, segments);
    EXPECT_EQ(cell.pressedSegment(), c.pressed) << c.count << " at " << c.x;
    // Only a pressed segment that exists shows its pressed picture.
    for (int s = 0; s < c.count; ++s)
      EXPECT_EQ(&cell.fillImageForSegment(s, segments) == &drawnImage("GraySegmentedControl_Middle_Pressed"),
                s == c.pressed);
    cell.stopTracking();
    EXPECT_EQ(cell.pressedSegment(), -1);
  }
}

TEST_F(ODDrawnSegmentedCells, StateImagesOfTheLooks) {
  ODGraySegmentedControlCell gray;
  ODBlackSlideShowSegmentedControlCell black;
  std::vector<ODSegment> segments = segmentsOf(3, 40);
  segments[0].selected = true;
  segments[2].enabled = false;
  segments[2].selected = true;
  gray.startTracking(QPointF(100, 10), QRectF(0, 0, 200, 20), segments);  // presses "2"
  EXPECT_EQ(&gray.leftImageForSegment(0, segments), &drawnImage("GraySegmentedControl_Left_Active"));
  // An inner segment has no outer cap, so its left edge comes from the middle picture.
  EXPECT_EQ(&gray.leftImageForSegment(1, segments), &drawnImage("GraySegmentedControl_Middle_Normal"));
  // Disabled wins over pressed and selected.
  EXPECT_EQ(&gray.rightImageForSegment(2, segments), &drawnImage("GraySegmentedControl_Right_Disable"));
  EXPECT_EQ(&black.leftImageForSegment(0, segments), &drawnImage("BlackSCNormal"));  // no active look

  ODCommonSegmentedCell common;
  std::vector<ODSegment> two = segmentsOf(2, 40);
  // The bounds are 40 + 1 + 40 = 81 wide, and x = 50 lies in segment 1, which spans 41 to 81.
  common.startTracking(QPointF(50, 10), QRectF(0, 0, 81, 20), two);
  ASSERT_EQ(common.pressedSegment(), 1);
  EXPECT_EQ(&common.currentImageForSegment(1, two), &drawnImage("dbl_rght_hover"));  // pressed, unselected
  EXPECT_EQ(&common.currentImageForSegment(0, two), &drawnImage("dbl_left"));
  two[0].enabled = false;
  two[0].selected = true;
  EXPECT_EQ(&common.currentImageForSegment(0, two), &drawnImage("dbl_left_pressed_inact"));
  common.stopTracking();
  EXPECT_FALSE(common.pressedSegment().has_value());
}

TEST_F(ODDrawnSegmentedCells, FixedSegmentWidthsFollowTheWidestLabel) {
  EXPECT_EQ(fixedSegmentWidth({31.2, 50}), 70);
  // Without labels the width is 0, not the bare padding of 20.
  EXPECT_EQ(fixedSegmentWidth({}), 0);
  ODGraySegmentedControlC control;
  control.setSegmentCount(2);
  control.setLabel(0, "A");
  control.setLabel(1, "A much longer label");
  control.updateFixedSegmentWidths();
  EXPECT_EQ(control.widthForSegment(0), control.widthForSegment(1));
  EXPECT_EQ(control.widthForSegment(1), std::ceil(ODCommonSegmentedCell::customeLabelWidth("A much longer label") + 20));
  EXPECT_EQ(control.sizeHint().height(), 20);
}

// A two-segment common control: "dbl_left" for segment 0 with its 2-point outer cap,
// "dbl_rght" for segment 1 with its own, and one 1-point separator between them; and a
// one-segment gray control without a separator.
TEST_F(ODDrawnSegmentedCells, PixelsMatchThePlacedPictures) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    // This control draws with the "dbl" pictures of the common look, not with the gray ones used
    // further down.
    ODGraySegmentedControlC common;
    common.resize(81, 20);
    common.setSegmentCount(2);
    common.setWidth(0, 40);
    common.setWidth(1, 40);
    ExpectedPicture expected(QSize(81, 20), ratio);
    expected.place("dbl_left", QRect(19, 0, 1, 20), QRect(40, 0, 1, 20), 1);     // separator
    expected.place("dbl_left", QRect(0, 0, 2, 20), QRect(0, 0, 2, 20), 1);       // outer cap
    // The 16 columns between the cap and column 18 stretch to 38 points, so cap and fill together
    // make the segment's 40.
    expected.place("dbl_left", QRect(2, 0, 16, 20), QRect(2, 0, 38, 20), 1);     // fill
    expected.place("dbl_rght", QRect(0, 0, 18, 20), QRect(41, 0, 38, 20), 1);    // fill
    expected.place("dbl_rght", QRect(18, 0, 2, 20), QRect(79, 0, 2, 20), 1);     // outer cap
    expectDrawnAs(kittest::renderWidget(&common, ratio), expected);

    ODSegmentedControl one(std::make_unique<ODGraySegmentedControlCell>());
    // The control is one point taller than the 20-point pictures, so the expected picture leaves
    // its bottom row empty. The only segment is both first and last and gets both caps: 4 + 52 + 4
    // = 60.
    one.resize(60, 21);
    one.setSegmentCount(1);
    one.setWidth(0, 60);
    ExpectedPicture single(QSize(60, 21), ratio);
    single.place("GraySegmentedControl_Left_Normal", QRect(0, 0, 4, 20), QRect(0, 0, 4, 20), 1);
    single.place("GraySegmentedControl_Middle_Normal", QRect(0, 0, 4, 20), QRect(4, 0, 52, 20), 1);
    single.place("GraySegmentedControl_Right_Normal", QRect(0, 0, 4, 20), QRect(56, 0, 4, 20), 1);
    expectDrawnAs(kittest::renderWidget(&one, ratio), single);
  }
}

}  // namespace
}  // namespace od
