#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Views/Kit/Drawn/ODDrawnSteppers.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnSteppers : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

// Which arrow a press is on. Qt's y grows downward, so y 0 is the top edge, which the
// looks measure as the bounds' height and count as the top arrow whatever the x.
TEST_F(ODDrawnSteppers, TopOrBottomArrowOfAPress) {
  ODGrayStepperCell gray;
  ODBrightGrayStepperCell bright;
  ODGrayStepperCCell clicker;
  const QRectF small(0, 0, 15, 22), mini(0, 0, 11, 15), tall(0, 0, 15, 23), c(0, 0, 13, 24);
  struct Case {
    ODStepperCell* cell;
    QRectF bounds;
    ODControlSize size;
    QPointF press;
    bool top;
  } cases[] = {
      // Small gray: the top picture spans y 1 to 10, the bottom one 10 to 20.
      {&gray, small, ODControlSize::small, {6, 0}, true},
      {&gray, small, ODControlSize::small, {6, 5}, true},
      {&gray, small, ODControlSize::small, {6, 10}, true},
      {&gray, small, ODControlSize::small, {6, 11}, false},
      {&gray, small, ODControlSize::small, {0, 5}, false},  // left of the drawing rectangle
      {&gray, mini, ODControlSize::mini, {4, 7}, true},
      {&gray, mini, ODControlSize::mini, {4, 8}, false},
      // A regular gray stepper has no arrows: only the top edge counts as the top.
      {&gray, small, ODControlSize::regular, {6, 0}, true},
      {&gray, small, ODControlSize::regular, {6, 5}, false},
      // The bright look splits at half its picture's height (9.5) above its bottom inset.
      {&bright, tall, ODControlSize::small, {6, 11}, true},
      {&bright, tall, ODControlSize::small, {6, 12}, false},
      {&bright, tall, ODControlSize::small, {0, 0}, true},
      {&bright, tall, ODControlSize::small, {0, 5}, false},
      // The C look splits at half its picture's height (12) above the bottom.
      {&clicker, c, ODControlSize::small, {6, 12}, true},
      {&clicker, c, ODControlSize::small, {6, 13}, false},
      {&clicker, c, ODControlSize::small, {6, 0}, true},
  };
  for (const Case& k : cases) {
    k.cell->setTopArrowPressed(!k.top);
    k.cell->startTracking(k.press, k.bounds, k.size);
    EXPECT_EQ(k.cell->topArrowPressed(), k.top) << k.press.x() << "," << k.press.y() << " in " << k.bounds.height();
  }
}

TEST_F(ODDrawnSteppers, PicturesForTheState) {
  ODGrayStepperCell gray;
  ODBrightGrayStepperCell bright;
  ODGrayStepperCCell clicker;
  auto state = [](bool enabled, bool highlighted, ODControlSize size = ODControlSize::small) {
    return ODStepperState{enabled, highlighted, size};
  };
  using Names = std::pair<std::string, std::string>;
  gray.setTopArrowPressed(true);
  bright.setTopArrowPressed(true);
  clicker.setTopArrowPressed(true);
  EXPECT_EQ(gray.imageNames(state(true, true)), Names("GrayStepper_Small_Bottom_Normal", "GrayStepper_Small_Top_Pressed"));
  EXPECT_EQ(gray.imageNames(state(false, true, ODControlSize::mini)),
            Names("GrayStepper_Mini_Bottom_Disable", "GrayStepper_Mini_Top_Disable"));
  EXPECT_EQ(gray.imageNames(state(true, false)), Names("GrayStepper_Small_Bottom_Normal", "GrayStepper_Small_Top_Normal"));
  EXPECT_EQ(bright.imageName(state(true, true)), "Stepper_Top");
  EXPECT_EQ(bright.imageName(state(false, true)), "Stepper_Normal");  // disabled looks enabled at rest
  EXPECT_EQ(clicker.imageName(state(true, true)), "Clicker-nrml-up");
  EXPECT_EQ(clicker.imageName(state(false, true)), "Clicker-dsbl");
  gray.setTopArrowPressed(false);
  bright.setTopArrowPressed(false);
  clicker.setTopArrowPressed(false);
  EXPECT_EQ(gray.imageNames(state(true, true)), Names("GrayStepper_Small_Bottom_Pressed", "GrayStepper_Small_Top_Normal"));
  EXPECT_EQ(bright.imageName(state(true, true)), "Stepper_Bottom");
  EXPECT_EQ(clicker.imageName(state(true, true)), "Clicker-nrml-down");
  EXPECT_EQ(clicker.imageName(state(true, false)), "Clicker-nrml");

  // A regular-size gray stepper has an empty drawing rectangle and draws nothing.
  EXPECT_TRUE(gray.drawingRect(QRectF(0, 0, 15, 22), ODControlSize::regular).isEmpty());
  ODStepper regular(std::make_unique<ODGrayStepperCell>());
  regular.setControlSize(ODControlSize::regular);
  regular.resize(15, 22);
  EXPECT_TRUE(drawntest::allTransparent(kittest::renderWidget(&regular)));
}

// A small gray stepper pressed on its top arrow: the bottom picture in the lower part of
// the inset frame, the pressed top picture above it; the bright and C looks stretch one
// picture over their rectangle.
TEST_F(ODDrawnSteppers, PixelsMatchThePlacedPictures) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ODStepper gray(std::make_unique<ODGrayStepperCell>());
    gray.resize(15, 22);
    kittest::sendMouse(&gray, QEvent::MouseButtonPress, {6, 4}, {6, 4});
    ExpectedPicture pressed(QSize(15, 22), ratio);
    pressed.place("GrayStepper_Small_Bottom_Normal", QRect(0, 0, 11, 10), QRect(2, 10, 11, 10));
    pressed.place("GrayStepper_Small_Top_Pressed", QRect(0, 0, 11, 9), QRect(2, 1, 11, 9));
    expectDrawnAs(kittest::renderWidget(&gray, ratio), pressed);

    ODStepper bright(std::make_unique<ODBrightGrayStepperCell>());
    bright.resize(15, 23);
    kittest::sendMouse(&bright, QEvent::MouseButtonPress, {6, 20}, {6, 20});
    ExpectedPicture lower(QSize(15, 23), ratio);
    lower.place("Stepper_Bottom", QRect(0, 0, 11, 19), QRect(2, 2, 11, 19));
    expectDrawnAs(kittest::renderWidget(&bright, ratio), lower);

    ODGrayStepperC clicker;
    clicker.setEnabled(false);
    ExpectedPicture disabled(QSize(13, 24), ratio);
    disabled.place("Clicker-dsbl", QRect(0, 0, 13, 24), QRect(0, 0, 13, 24));
    expectDrawnAs(kittest::renderWidget(&clicker, ratio), disabled);
  }
}

TEST_F(ODDrawnSteppers, PressesStepTheValueWithinItsRange) {
  ODGrayStepperC stepper;
  EXPECT_EQ(stepper.size(), QSize(13, 24));
  EXPECT_EQ(ODGrayStepperC::alignmentRectInsets(), QMargins(2, 2, 2, 3));
  stepper.setRange(0, 3);
  stepper.setValue(2);
  QSignalSpy changed(&stepper, &ODStepper::valueChanged);
  auto click = [&](QPointF p) {
    kittest::sendMouse(&stepper, QEvent::MouseButtonPress, p, p);
    kittest::sendMouse(&stepper, QEvent::MouseButtonRelease, p, p, Qt::NoButton);
  };
  click({6, 3});
  click({6, 3});  // already at the maximum: no change, no signal
  EXPECT_EQ(stepper.value(), 3);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toDouble(), 3);
  stepper.setValueWraps(true);
  click({6, 3});
  EXPECT_EQ(stepper.value(), 0);
  click({6, 20});
  EXPECT_EQ(stepper.value(), 3);
  EXPECT_EQ(changed.count(), 3);
}

}  // namespace
}  // namespace od
