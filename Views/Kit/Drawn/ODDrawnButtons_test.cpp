/*
 * Checks the drawn button looks at two levels. Some tests hand a cell a made-up state and compare
 * the picture, title style or rectangle it chooses; others build real widgets, render or click
 * them and compare the outcome. Where pictures are compared by address, the test relies on
 * drawnImage returning the same object for the same name. States come from one helper, and a test
 * sets further fields itself.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <functional>
#include <QTest>

#include "Views/Kit/Drawn/ODDrawnButtons.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnButtonCells : public ::testing::Test {
 protected:
  // Qt cannot create a widget without an application object, so this runs before each test body
  // and has to bear repeated calls.
  void SetUp() override { ensureTestApplication(); }
};

// The value is 1 for on, 0 for off and -1 for mixed. Size, column, column count and
// showsStateByContents keep the defaults of ODButtonState, so a test that depends on them sets
// them on the returned copy.
ODButtonState buttonState(bool enabled, bool highlighted, bool over, int value = 0, bool byBackground = false) {
  ODButtonState s;
  s.enabled = enabled;
  s.highlighted = highlighted;
  s.mouseOver = over;
  s.state = value;
  s.showsStateByBackground = byBackground;
  return s;
}

TEST_F(ODDrawnButtonCells, StateImagesOfTheAdjustmentsLook) {
  const ODCommonButtonCell common;
  const ODRevertButtonCell revert;
  const ODLockButtonCell lock;
  const ODCustomButtonCell base;
  struct Case {
    const ODCustomButtonCell* cell;
    ODButtonState state;
    const char* image;
  } cases[] = {
      {&common, buttonState(true, false, false), "bttn"},
      {&common, buttonState(true, false, true), "bttn_hover"},     // hover on an enabled, unpressed button
      {&common, buttonState(true, true, true), "bttn_pressed"},    // pressing wins over hover
      {&common, buttonState(false, true, true), "bttn_inact"},     // disabled wins over everything
      {&common, buttonState(true, false, false, 1, true), "bttn_pressed"},  // a background toggle while on
      {&common, buttonState(true, false, false, 1, false), "bttn"},
      {&revert, buttonState(true, true, false), "rvrt"},           // alike pressed and not
      {&lock, buttonState(true, true, false, 1), "lock_shut"},     // no pressed look
      {&lock, buttonState(true, false, true, 0), "lock_opn_hover"},
  };
  // Equal addresses mean that the cell returned the very picture held under that name, not merely
  // one that looks the same. Printing the name identifies the failing row.
  for (const Case& c : cases) EXPECT_EQ(&c.cell->currentImage(c.state), &drawnImage(c.image)) << c.image;
  EXPECT_TRUE(base.currentImage(buttonState(true, false, false)).isNull());
  EXPECT_FALSE(base.titleStyle(buttonState(true, false, false)).has_value());  // the title keeps its own look
}

TEST_F(ODDrawnButtonCells, TitlePresetsAndPlacement) {
  const ODCommonButtonCell common;
  const ODApplyAdjustButtonCell apply;
  // The common look switches to its disabled colour; the apply look does not.
  EXPECT_NE(common.titleStyle(buttonState(false, false, false))->color,
            common.titleStyle(buttonState(true, false, false))->color);
  EXPECT_EQ(apply.titleStyle(buttonState(false, false, false))->color,
            apply.titleStyle(buttonState(true, false, false))->color);
  const QRectF frame(0, 0, 120, 30);
  const QRectF centred = common.titleRect("Apply", frame, buttonState(true, false, false));
  EXPECT_NEAR(centred.center().x(), 60, 1e-9);
  EXPECT_NEAR(centred.center().y(), 15, 1e-9);
  EXPECT_EQ(apply.titleRect("Apply", frame, buttonState(true, false, false)), frame);
}

TEST_F(ODDrawnButtonCells, GrayRowStripAndBoxImages) {
  const ODGrayButtonCell gray;
  ODButtonState alone = buttonState(true, false, false);
  ODButtonState one = alone, middle = alone;
  // Columns count from zero. Column 0 of 1 is first and last at once and gets both end caps, while
  // column 1 of 3 has a neighbour on each side and gets separators instead.
  one.column = 0, one.columns = 1;
  middle.column = 1, middle.columns = 3;
  EXPECT_EQ(&gray.leftImage(one), &drawnImage("GraySegmentedControl_Left_Normal"));
  EXPECT_EQ(&gray.rightImage(one), &drawnImage("GraySegmentedControl_Right_Normal"));
  EXPECT_EQ(&gray.leftImage(middle), &drawnImage("GraySegmentedControl_Separator"));
  EXPECT_EQ(&gray.rightImage(middle), &drawnImage("GraySegmentedControl_Separator"));
  middle.enabled = false;  // disabled in a row still draws the normal separator
  EXPECT_EQ(&gray.separatorImage(middle), &drawnImage("GraySegmentedControl_Separator"));
  // This state stays disabled from here on, and the title check at the end of the test relies on
  // that when it expects alpha 0.6.
  alone.enabled = false;
  EXPECT_EQ(&gray.separatorImage(alone), &drawnImage("GraySegmentedControl_Separator_Disable"));
  EXPECT_EQ(&gray.leftImage(alone), &drawnImage("GraySegmentedControl_Left_Disable"));

  // A square button that is on shows Active only when it shows its state by its contents.
  const ODGraySquareButtonCell square;
  ODButtonState on = buttonState(true, true, false, 1);
  EXPECT_EQ(&square.currentImage(on), &drawnImage("GraySquareButton_Pressed"));
  on.showsStateByContents = true;
  EXPECT_EQ(&square.currentImage(on), &drawnImage("GraySquareButton_Active"));

  const ODGrayCheckboxCell checkbox;
  const ODGrayRadioCell radio;
  const ODGrayCheckboxCCell checkboxC;
  const ODCustomCheckboxCell custom;
  // Takes the state by value, so the caller's copy keeps its size. Rows without this helper use
  // the default size.
  const auto sized = [](ODButtonState s, ODControlSize size) {
    s.size = size;
    return s;
  };
  // Disabled and pressed do not rank alike in all looks: a gray checkbox that is both shows its
  // Pressed picture, while the custom one shows its inact picture. An empty name means that no box
  // is drawn.
  struct Case {
    const ODBoxButtonCell* cell;
    ODButtonState state;
    std::string image;
  } cases[] = {
      {&checkbox, buttonState(true, false, false, -1), "CB_Small_Normal_Mixed"},
      {&checkbox, sized(buttonState(true, false, false, 1), ODControlSize::regular), "CB_Small_Normal_On"},
      {&checkbox, sized(buttonState(false, true, false, 0), ODControlSize::mini), "CB_Mini_Pressed_Off"},
      {&radio, buttonState(true, false, false, -1), "RB_Small_Normal_Off"},  // mixed shows Off
      {&radio, buttonState(false, false, false, 1), "RB_Small_Disable_On"},
      {&checkboxC, buttonState(true, false, false, -1), ""},  // no box when mixed
      {&checkboxC, sized(buttonState(true, false, false, 1), ODControlSize::regular), ""},
      {&checkboxC, buttonState(true, true, false, 1), "Checkmark-prsd-on"},
      {&custom, buttonState(true, false, false, -1), "chckbox"},  // mixed looks unchecked
      {&custom, buttonState(false, true, false, 1), "chckbox_chckd_inact"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cell->boxImageName(c.state), c.image) << c.image;
  // The regular size takes the small frame adjustment.
  const QRectF frame(0, 0, 80, 20);
  EXPECT_EQ(checkbox.boxRect(frame, sized(alone, ODControlSize::regular)), QRectF(2, 2, 14, 14));
  EXPECT_EQ(checkbox.boxRect(frame, sized(alone, ODControlSize::mini)), QRectF(2, 5, 11, 11));
  // Disabled titles white at 0.6, enabled opaque white.
  EXPECT_DOUBLE_EQ(checkbox.titleStyle(alone)->color.alphaF(), 0.6f);
  EXPECT_DOUBLE_EQ(checkbox.titleStyle(buttonState(true, false, false))->color.alphaF(), 1.0);
}

TEST_F(ODDrawnButtonCells, AccentButtonsChoices) {
  const ODBlueButtonCell blue;
  // Disabled beats hover, and a button that is on and shows this by its background borrows the
  // pressed pieces without being pressed.
  EXPECT_EQ(blue.currentImages(buttonState(false, false, true)).start, &drawnImage("Button-Blue-Dsbl-Left"));
  EXPECT_EQ(blue.currentImages(buttonState(true, false, false, 1, true)).fill, &drawnImage("Button-Blue-Prsd-Center"));
  EXPECT_EQ(blue.currentImages(buttonState(true, false, true)).end, &drawnImage("Button-Blue-Over-Right"));
  const ODDarkFlatButtonCell flat;
  // The enabled button dims to half when pressed, while a disabled one stays at full opacity even
  // with the highlight set.
  EXPECT_EQ(flat.opacity(buttonState(true, true, false)), 0.5);
  EXPECT_EQ(flat.opacity(buttonState(false, true, false)), 1.0);
  const ODPushConstraintButtonCell push;
  EXPECT_EQ(push.iconName(buttonState(true, false, true, 1)), "Icon_Srap_Pressed");
  EXPECT_EQ(push.iconName(buttonState(true, false, true, 0)), "Icon_Srap_Over");
  EXPECT_EQ(push.iconName(buttonState(true, false, false, -1)), "");
  ODTransparentButtonCell transparent;
  transparent.image = "Prefs_pressed";
  transparent.disabledImage = "Icon_Srap_Normal";
  EXPECT_EQ(transparent.chosenImage(buttonState(false, true, false)), "Icon_Srap_Normal");
}

// Buttons drawn as a user sees them against their pictures placed by hand, at both
// device pixel ratios, over the states of each look.
TEST_F(ODDrawnButtonCells, PixelsMatchThePlacedPictures) {
  struct Case {
    const char* what;
    int height;
    // Builds a new button for each pixel ratio, so a hover, check or disabled state set in one
    // round cannot leak into the next. The loop's unique_ptr owns the raw pointer.
    std::function<ODDrawnButton*()> make;
    std::function<void(ODDrawnButton&)> set;
    // Places pieces by source rectangle, then target rectangle. An empty function expects nothing
    // to be drawn, as for the mixed checkbox C, whose box name is empty.
    std::function<void(ExpectedPicture&)> expect;
  } cases[] = {
      {"common normal", 22, [] { return new ODDrawnButton(std::make_unique<ODCommonButtonCell>()); },
       [](ODDrawnButton&) {},
       [](ExpectedPicture& e) {
         // The picture is cut into widths of 2, 16 and 2. The caps keep their width and the middle
         // stretches to 56, so 2 + 56 + 2 fills the 60 wide button.
         e.place("bttn", QRect(0, 0, 2, 22), QRect(0, 0, 2, 22), 1);
         e.place("bttn", QRect(2, 0, 16, 22), QRect(2, 0, 56, 22), 1);
         e.place("bttn", QRect(18, 0, 2, 22), QRect(58, 0, 2, 22), 1);
       }},
      {"common hover", 22, [] { return new ODDrawnButton(std::make_unique<ODCommonButtonCell>()); },
       [](ODDrawnButton& b) {
         // Hover comes from a synthetic enter event, as no real pointer is involved. sendEvent
         // delivers it before returning, so the button has handled it by the time it is rendered.
         QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
         QCoreApplication::sendEvent(&b, &enter);
       },
       [](ExpectedPicture& e) {
         e.place("bttn_hover", QRect(0, 0, 2, 22), QRect(0, 0, 2, 22), 1);
         e.place("bttn_hover", QRect(2, 0, 16, 22), QRect(2, 0, 56, 22), 1);
         e.place("bttn_hover", QRect(18, 0, 2, 22), QRect(58, 0, 2, 22), 1);
       }},
      {"gray strip middle disabled", 20, [] { return new ODDrawnButton(std::make_unique<ODGrayButtonCell>()); },
       [](ODDrawnButton& b) {
         b.setMatrixPosition(1, 3);
         b.setEnabled(false);
       },
       [](ExpectedPicture& e) {
         // The widths add up as 1 + 58 + 1 = 60. Disabling changes the middle piece, while both
         // separators keep their normal picture.
         e.place("GraySegmentedControl_Separator", QRect(0, 0, 1, 20), QRect(0, 0, 1, 20), 1);
         e.place("GraySegmentedControl_Middle_Disable", QRect(0, 0, 4, 20), QRect(1, 0, 58, 20), 1);
         e.place("GraySegmentedControl_Separator", QRect(0, 0, 1, 20), QRect(59, 0, 1, 20), 1);
       }},
      {"gray checkbox mixed", 22, [] { return new ODGrayCheckbox; },
       [](ODDrawnButton& b) { b.setCheckState(Qt::PartiallyChecked); },
       [](ExpectedPicture& e) { e.place("CB_Small_Normal_Mixed", QRect(0, 0, 14, 14), QRect(2, 3, 14, 14), 1); }},
      {"gray checkbox C mixed", 22, [] { return new ODGrayCheckboxC; },
       [](ODDrawnButton& b) { b.setCheckState(Qt::PartiallyChecked); }, [](ExpectedPicture&) {}},
      {"gray radio C on", 22, [] { return new ODGrayRadioC; }, [](ODDrawnButton& b) { b.setChecked(true); },
       [](ExpectedPicture& e) { e.place("Radio-bttn-active-on", QRect(0, 0, 14, 14), QRect(2, 4, 14, 14), 1); }},
  };
  for (const Case& c : cases) {
    for (double ratio : {1.0, 2.0}) {
      std::unique_ptr<ODDrawnButton> button(c.make());
      // The target rectangles above are laid out for a width of 60, so the two have to change
      // together.
      button->resize(60, c.height);
      c.set(*button);
      ExpectedPicture expected(QSize(60, c.height), ratio);
      c.expect(expected);
      SCOPED_TRACE(std::string(c.what) + (ratio > 1 ? " @2x" : ""));
      expectDrawnAs(kittest::renderWidget(button.get(), ratio), expected);
      // A second paint looks up no picture again.
      const std::size_t loaded = drawnImagesLoaded();
      kittest::renderWidget(button.get(), ratio);
      EXPECT_EQ(drawnImagesLoaded(), loaded);
    }
  }
}

TEST_F(ODDrawnButtonCells, GreenButtonShowsItsAlternateTitleWhileOn) {
  const auto green = [](const QString& title, const QString& alternate, bool on) {
    auto cell = std::make_unique<ODGreenButtonCell>();
    // Has to come before the cell is moved into the button, since the local pointer is null
    // afterwards.
    cell->setAlternateTitle(alternate);
    ODDrawnButton button(std::move(cell));
    // Qt ignores setChecked(true) on a button that is not checkable, so this goes first.
    button.setCheckable(true);
    button.setChecked(on);
    button.setText(title);
    button.resize(80, 22);
    return kittest::renderWidget(&button);
  };
  const QImage alternateWhileOn = green("Start", "Stop", true);
  // Equality with an unchecked button titled Stop shows that being on changes the title and
  // nothing else in the picture.
  EXPECT_EQ(alternateWhileOn, green("Stop", "", false));
  // Guards the check above: if no title were painted, that one could pass for the wrong reason.
  EXPECT_NE(alternateWhileOn, green("Start", "", false));
}

TEST_F(ODDrawnButtonCells, MixedCheckboxClickedBecomesOn) {
  ODGrayCheckbox box;
  box.resize(80, 20);
  box.setCheckState(Qt::PartiallyChecked);
  EXPECT_EQ(box.buttonState().state, -1);
  // The point lies in the box near the left edge. The mixed state goes straight to on and the next
  // click to off, so these clicks do not lead back to mixed.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_EQ(box.checkState(), Qt::Checked);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
  EXPECT_EQ(box.checkState(), Qt::Unchecked);
}

}  // namespace
}  // namespace od
