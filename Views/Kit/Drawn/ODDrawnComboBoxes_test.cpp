/*
 * Checks the combo box cells and widgets against known picture names, rectangles and colours.
 * Cells are called directly with hand-built states, while widgets are either rendered and compared
 * with an expected picture or driven through a shown window with mouse and focus changes. The
 * tests that use a window wait for it to become active first, since their later steps depend on
 * it. The fixture sets up the application before each test, as Qt widgets need one.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "Views/Kit/Drawn/ODDrawnComboBoxes.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnComboBoxes : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(ODDrawnComboBoxes, PiecesByLookAndWindowState) {
  const ODComboBoxCell standard;
  const ODGrayComboBoxCell gray;
  const ODZoomComboBoxCell zoom;
  using Names = std::array<std::string, 3>;
  const ODComboBoxState background{true, false, false, false};
  EXPECT_EQ(standard.pieceNames(background), (Names{"H_SC_Inactive_left", "H_SC_Inactive_Center", "H_SC_Inactive_Right"}));
  EXPECT_EQ(gray.pieceNames(background),  // crosswise middle
            (Names{"GrayCombo_Small_Left_Normal", "GrayCombo_Small_Middle_Pressed", "GrayCombo_Small_Right_Normal"}));
  EXPECT_EQ(gray.pieceNames({true, true, true, false}),
            (Names{"GrayCombo_Small_Left_Pressed", "GrayCombo_Small_Middle_Normal", "GrayCombo_Small_Right_Pressed"}));
  EXPECT_EQ(zoom.pieceNames(background), (Names{"zoomtxtfield", "zoomtxtfield_center", "zoombttn"}));
  EXPECT_EQ(zoom.pieceNames({true, false, true, true}), (Names{"zoomtxtfield_act", "zoomtxtfield_act_center", "zoombttn"}));
  EXPECT_EQ(zoom.pieceNames({false, false, true, false}),
            (Names{"zoomtxtfield_inact", "zoomtxtfield_inact_center", "zoombttn_inact"}));
  // The button takes the rightmost 18 of the 100 units, leaving 82 for the text. The boundary
  // belongs to the button: x = 82 hits it and 81.5 does not.
  EXPECT_EQ(standard.textFieldRectFromRect(QRectF(0, 0, 100, 22)), QRectF(0, 0, 82, 22));
  EXPECT_TRUE(standard.mouseInButtonFrame({82, 5}, QRectF(0, 0, 100, 22)));
  EXPECT_FALSE(standard.mouseInButtonFrame({81.5, 5}, QRectF(0, 0, 100, 22)));

  // Not shown, so not in the active window: the standard look draws disabled without
  // being disabled.
  for (double ratio : {1.0, 2.0}) {
    ODComboBox combo;
    combo.resize(100, 22);
    ExpectedPicture expected(QSize(100, 22), ratio);
    // The three targets tile the width: 0 to 4, 4 to 82 and 82 to 100. Only the centre is
    // stretched, from 4 units to 78.
    expected.place("H_SC_Inactive_left", QRect(0, 0, 4, 22), QRect(0, 0, 4, 22));
    expected.place("H_SC_Inactive_Center", QRect(0, 0, 4, 22), QRect(4, 0, 78, 22));
    expected.place("H_SC_Inactive_Right", QRect(0, 0, 18, 22), QRect(82, 0, 18, 22));
    expectDrawnAs(kittest::renderWidget(&combo, ratio), expected);
    EXPECT_TRUE(combo.isEnabled());
  }
}

// Items tagged 1, 2 and 3. Tag 3: the list opens over the field with item 3 under it;
// tag -1: at the pointer, the button highlighted until the menu closes; the text area
// never opens it.
TEST_F(ODDrawnComboBoxes, MenuOpensByTag) {
  QWidget window;
  ODGrayComboBox combo(&window);
  combo.setGeometry(40, 40, 120, 19);
  QMenu menu;
  for (int tag : {1, 2, 3}) menu.addAction(QStringLiteral("%1 %").arg(tag * 100))->setData(tag);
  // An item is made active beforehand so that the check after setMenu() proves the selection was
  // cleared, not merely never set.
  menu.setActiveAction(menu.actions().front());
  combo.setMenu(&menu);
  EXPECT_EQ(menu.activeAction(), nullptr);  // a new menu has no item selected
  window.resize(300, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // x = 20 is in the text area of the 120-wide box; the presses below at 110 and 112 land on the
  // button.
  QTest::mouseClick(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(20, 9));
  EXPECT_FALSE(menu.isVisible());

  combo.setTag(3);
  QTest::mousePress(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(110, 9));
  ASSERT_TRUE(menu.isVisible());
  QAction* third = menu.actions().at(2);
  EXPECT_EQ(menu.activeAction(), third);
  // A menu's position is already global, so adding the item's offset gives a point comparable with
  // mapToGlobal(). The limit of 8 covers both axes' distances added together.
  const QPoint itemAt = menu.pos() + menu.actionGeometry(third).topLeft();
  EXPECT_LE((itemAt - combo.mapToGlobal(QPoint(0, 0))).manhattanLength(), 8);
  EXPECT_TRUE(combo.comboState().highlighted);
  menu.hide();
  EXPECT_FALSE(combo.comboState().highlighted);

  combo.setTag(-1);
  QTest::mousePress(&combo, Qt::LeftButton, Qt::NoModifier, QPoint(112, 5));
  ASSERT_TRUE(menu.isVisible());
  EXPECT_LE((menu.pos() - combo.mapToGlobal(QPoint(112, 5))).manhattanLength(), 8);
  EXPECT_TRUE(combo.comboState().highlighted);
  menu.hide();
  EXPECT_FALSE(combo.comboState().highlighted);
}

TEST_F(ODDrawnComboBoxes, ZoomLookDarkTextOnlyWhileEditing) {
  QWidget window;
  ODZoomComboBox zoom(&window);
  QLineEdit other(&window);
  other.move(0, 40);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Whichever child took the focus on activation, the zoom box now starts out not editing. In an
  // active window setFocus() delivers its events at once, so the checks need no event loop turn.
  other.setFocus();
  EXPECT_EQ(zoom.palette().color(QPalette::Text), ODZoomComboBoxCell::normalTextColor());
  zoom.setFocus();
  EXPECT_TRUE(zoom.comboState().editing);
  EXPECT_EQ(zoom.palette().color(QPalette::Text), ODZoomComboBoxCell::selectedTextColor());
  other.setFocus();
  EXPECT_FALSE(zoom.comboState().editing);
  EXPECT_EQ(zoom.palette().color(QPalette::Text), ODZoomComboBoxCell::normalTextColor());
}

}  // namespace
}  // namespace od
