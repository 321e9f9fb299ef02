/*
 * Checks the pop-up, text field, label and colour well drawing classes. Geometry and picture
 * choice are asked of the cells and widgets directly, with states set by hand, while the last test
 * renders whole widgets at pixel ratios 1 and 2 and compares them with pictures placed at
 * worked-out positions. The text field test also needs a real active window, since its editing
 * look follows keyboard focus. The fixture sets up the application before each test body runs.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Views/Kit/Drawn/ODDrawnFields.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnFieldCells : public ::testing::Test {
 protected:
  // Qt allows no widget to be built before the application object exists, so this has to come
  // ahead of the test body.
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(ODDrawnFieldCells, PopUpBezelAndArrowsPlaces) {
  const ODCommonPopUpButtonCell common;
  ODPopUpState state;
  // "bttn" is 22 high, the arrows 7 x 10: in a 40-high frame the bezel keeps its height.
  const QRectF frame(0, 0, 120, 40);
  // The spare height is split evenly: (40 - 22) / 2 = 9 above the bezel and (40 - 10) / 2 = 15
  // above the arrows. The arrows start 14 in from the right edge, which leaves 7 beyond their own
  // width of 7.
  EXPECT_EQ(common.bezelRect(frame, state), QRectF(0, 9, 120, 22));
  EXPECT_EQ(common.arrowsRect(frame, state), QRectF(120 - 14, 15, 7, 10));
  // Addresses are compared rather than pixels, so the check holds only while drawnImage gives the
  // same object each time it is asked for a name.
  EXPECT_EQ(&common.currentImage(state), &drawnImage("bttn"));
  state.highlighted = true;
  EXPECT_EQ(&common.currentImage(state), &drawnImage("bttn_pressed"));
  // The state is still highlighted here, so this also shows that disabled wins over pressed.
  state.enabled = false;
  EXPECT_EQ(&common.currentImage(state), &drawnImage("bttn_inact"));
  EXPECT_EQ(&common.currentArrowsImage(state), &drawnImage("arws_list_inact"));

  const ODGrayPopupCell gray;
  ODPopUpState pull;
  pull.pullsDown = true;
  // A pull-down takes its right piece from the GrayCombo family in each of the four enabled and
  // highlighted combinations; a plain pop-up takes it from GrayPopup.
  for (bool enabled : {true, false})
    for (bool highlighted : {true, false}) {
      pull.enabled = enabled;
      pull.highlighted = highlighted;
      const std::string right = gray.pieceNames(pull)[2];
      // rfind with start position 0 can match only at the beginning, which makes this a test for
      // the prefix.
      EXPECT_EQ(right.rfind("GrayCombo_Small_Right_", 0), 0u) << right;
    }
  pull.pullsDown = false;
  pull.enabled = true;
  pull.highlighted = false;
  EXPECT_EQ(gray.pieceNames(pull)[2], "GrayPopup_Small_Right_Normal");
  // The small bezel sits 3 in from each side (100 - 2 * 3 = 94) and is 19 high from y = 1, so 2
  // points stay free below it.
  EXPECT_EQ(gray.bezelRect(QRectF(0, 0, 100, 22), pull), QRectF(3, 1, 94, 19));
  pull.size = ODControlSize::regular;
  EXPECT_TRUE(gray.bezelRect(QRectF(0, 0, 100, 22), pull).isEmpty());
}

TEST_F(ODDrawnFieldCells, TextFieldsBezelsAndEditingColour) {
  EXPECT_EQ(ODGrayTextFieldCell::leftCapWidth(ODControlSize::small),
            drawnImage("GrayTextField_Small_Left_Disable").size.width());
  {
    // The regular size draws no bezel.
    ODGrayTextField regular;
    regular.setControlSize(ODControlSize::regular);
    regular.resize(60, 19);
    EXPECT_TRUE(drawntest::allTransparent(kittest::renderWidget(&regular)));
  }
  // Declared before the field so that it is destroyed after it: the field then leaves its parent
  // first, and the window never tries to delete an object that lives on the stack.
  QWidget window;
  ODDrawnTextField field(std::make_unique<ODCommonTextFieldCell>());
  field.resize(80, 19);
  field.setText("12");
  // The cast fits because the field was built with this cell type just above. The field owns the
  // cell, so the pointer is good only as long as the field lives.
  const auto* cell = static_cast<const ODCommonTextFieldCell*>(field.cell());
  EXPECT_EQ(&cell->currentImage(field.fieldState()), &drawnImage("txtfield"));
  EXPECT_EQ(field.palette().color(QPalette::Text), ODCommonTextFieldCell::normalTextColor());
  // Parented before the window is shown, so that the field appears together with it; a child added
  // to a visible window would need a show() of its own.
  field.setParent(&window);
  window.show();
  window.activateWindow();
  // Focus takes effect only in an active window, so the test stops here if activation fails
  // instead of reporting misleading colour errors below.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  field.setFocus();
  EXPECT_TRUE(field.fieldState().isEditing);
  EXPECT_EQ(&cell->currentImage(field.fieldState()), &drawnImage("txtfield_act"));
  EXPECT_EQ(field.palette().color(QPalette::Text), QColor::fromRgbF(0.137f, 0.137f, 0.137f));
  // Losing focus has to undo the palette change as well as the editing flag, or the field would
  // keep the editing colour.
  field.clearFocus();
  EXPECT_FALSE(field.fieldState().isEditing);
  EXPECT_EQ(field.palette().color(QPalette::Text), ODCommonTextFieldCell::normalTextColor());
}

TEST_F(ODDrawnFieldCells, LabelsTruncateInOneLineAndWrapOtherwise) {
  ODGrayTextLabel label;
  label.setText("A label with rather more words than its width can hold");
  label.resize(120, 80);
  // Neither the mode nor truncation was set, so single-line with a cut tail is what a new label
  // starts with.
  EXPECT_TRUE(label.labelAttributes().truncatesTail);
  const QStringList one = label.shownLines();
  // An assertion that ends the test, because the next line indexes the list. The character looked
  // for there, U+2026, is the ellipsis.
  ASSERT_EQ(one.size(), 1);
  EXPECT_TRUE(one[0].endsWith(QChar(0x2026))) << one[0].toStdString();
  label.setSingleLineMode(false);
  const QStringList wrapped = label.shownLines();
  EXPECT_GT(wrapped.size(), 1);
  EXPECT_EQ(wrapped.join(' '), label.text());  // wrapped at words, nothing lost
  const ODGroupHeaderLabelCell header;
  // Only the colour is compared: the header must give the same one whichever way the flag is
  // passed.
  EXPECT_EQ(header.attributesForLabelWithFont(QFont(), false).style.color,
            header.attributesForLabelWithFont(QFont(), true).style.color);
}

TEST_F(ODDrawnFieldCells, ColourWellFrameAndHighlight) {
  ODGrayColorWell well;
  well.resize(44, 22);
  const auto pieces = well.framePieces();
  // Stops the test on a wrong count, since the checks below index up to piece 7.
  ASSERT_EQ(pieces.size(), 8u);
  // Corners 3 x 3 at the four corners; with Qt's y downward the bottom pieces are at the
  // bottom edge.
  EXPECT_EQ(pieces[0], std::make_pair(std::string("GrayColorWell_Bottom_Left"), QRectF(0, 19, 3, 3)));
  EXPECT_EQ(pieces[2], std::make_pair(std::string("GrayColorWell_Top_Left"), QRectF(0, 0, 3, 3)));
  // Index 4 is the top right corner, at x = 44 - 3 = 41. Index 7 is the bottom edge between the
  // corners: 44 - 2 * 3 = 38 wide, at y = 22 - 3 = 19.
  EXPECT_EQ(pieces[4].second, QRectF(41, 0, 3, 3));
  EXPECT_EQ(pieces[7].second, QRectF(3, 19, 38, 3));
  // The plain well shows its highlight when active even if disabled, while the three-part one
  // needs to be both active and enabled.
  struct Case {
    bool threePart, active, enabled, highlight;
  } cases[] = {{false, false, true, false}, {false, true, false, true}, {true, true, false, false},
               {true, true, true, true}};
  for (const Case& c : cases) {
    // Both branches spell out the base pointer type because a conditional expression cannot find a
    // common type for pointers to two different derived classes.
    std::unique_ptr<ODDrawnColorWell> w = c.threePart ? std::unique_ptr<ODDrawnColorWell>(new ODGrayColorWellC)
                                                      : std::unique_ptr<ODDrawnColorWell>(new ODGrayColorWell);
    w->setActive(c.active);
    w->setEnabled(c.enabled);
    EXPECT_EQ(w->showsHighlight(), c.highlight) << c.threePart << c.active << c.enabled;
  }
}

// A mini gray pop-up and a small gray text field against their pictures placed by hand.
TEST_F(ODDrawnFieldCells, PixelsMatchThePlacedPictures) {
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    ODDrawnPopUpButton popup(std::make_unique<ODGrayPopupCell>());
    popup.setControlSize(ODControlSize::mini);
    popup.setPullsDown(true);
    popup.resize(80, 16);
    ExpectedPicture expected(QSize(80, 16), ratio);
    // The caps keep their widths and the middle is stretched from 4 to 59, so that 5 + 59 + 16
    // fills the 80 points.
    expected.place("GrayPopup_Mini_Left_Normal", QRect(0, 0, 5, 16), QRect(0, 0, 5, 16), 1);
    expected.place("GrayPopup_Mini_Middle_Normal", QRect(0, 0, 4, 16), QRect(5, 0, 59, 16), 1);
    expected.place("GrayCombo_Mini_Right_Normal", QRect(0, 0, 16, 16), QRect(64, 0, 16, 16), 1);
    expectDrawnAs(kittest::renderWidget(&popup, ratio), expected);

    // No control size is set, so the small pictures expected below also pin the default size. The
    // widths again add up to the whole: 3 + 54 + 3 = 60.
    ODGrayTextField field;
    field.setEnabled(false);
    field.resize(60, 19);
    ExpectedPicture bezel(QSize(60, 19), ratio);
    bezel.place("GrayTextField_Small_Left_Disable", QRect(0, 0, 3, 19), QRect(0, 0, 3, 19), 1);
    bezel.place("GrayTextField_Small_Middle_Disable", QRect(0, 0, 4, 19), QRect(3, 0, 54, 19), 1);
    bezel.place("GrayTextField_Small_Right_Disable", QRect(0, 0, 3, 19), QRect(57, 0, 3, 19), 1);
    expectDrawnAs(kittest::renderWidget(&field, ratio), bezel);
  }
}

}  // namespace
}  // namespace od
