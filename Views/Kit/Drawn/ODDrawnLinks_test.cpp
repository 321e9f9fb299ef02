/*
 * Drives the link, filter pop-up, toolbar pop-up and multi-state button with synthetic mouse and
 * enter events and checks what they open, signal or draw. Outside effects are replaced: a
 * recording opener stands in for the desktop, and a clock moved by hand times most of the toolbar
 * presses. One press is left to the real timer, to show that the menu opens without a release.
 * Drawing is compared at pixel ratios 1 and 2 with pictures placed by hand.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "Views/Kit/Drawn/ODDrawnLinks.h"
#include "Views/Kit/Drawn/ODDrawnTestSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using drawntest::ExpectedPicture;
using drawntest::expectDrawnAs;

class ODDrawnLinks : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
  // The opener outlives a test, and the one set below refers to a local vector, so the default
  // must be back before another test presses a link.
  void TearDown() override { ODLinkButton::setAddressOpener(nullptr); }
};

// A full click at one point. The release carries Qt::NoButton because no button is still held once
// it happens.
void pressAndRelease(QWidget* w, QPointF at) {
  kittest::sendMouse(w, QEvent::MouseButtonPress, at, w->mapToGlobal(at));
  kittest::sendMouse(w, QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::NoButton);
}

TEST_F(ODDrawnLinks, LinkOpensOnlyWebAndMailAddressesAtThePress) {
  std::vector<QString> opened;
  ODLinkButton::setAddressOpener([&](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  });
  struct Case {
    const char* address;
    bool opens;
  } cases[] = {
      {"https://example.org/help", true}, {"http://example.org", true}, {"mailto:someone@example.org", true},
      {"file:///etc/passwd", false},      {"javascript:alert(1)", false}, {"ftp://example.org", false},
      {"http://", false},                 {"", false},
  };
  for (const Case& c : cases) {
    // Emptied for each address, so the count after the press belongs to this case alone.
    opened.clear();
    ODLinkButton link;
    link.setText(QStringLiteral("Help"));
    link.resize(60, 16);
    link.setAlternateTitle(QString::fromLatin1(c.address));
    QSignalSpy clicked(&link, &QAbstractButton::clicked);
    kittest::sendMouse(&link, QEvent::MouseButtonPress, {5, 5}, link.mapToGlobal(QPointF(5, 5)));
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.address;  // at the press, before the release
    kittest::sendMouse(&link, QEvent::MouseButtonRelease, {5, 5}, link.mapToGlobal(QPointF(5, 5)), Qt::NoButton);
    EXPECT_EQ(clicked.count(), 1) << c.address;  // the action goes out either way
  }
  ODLinkButton link;
  // The events are sent straight to the widget and handled before sendEvent returns, so the
  // highlight can be checked at once and the real pointer plays no part.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(&link, &enter);
  EXPECT_TRUE(link.isHighlighted());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&link, &leave);
  EXPECT_FALSE(link.isHighlighted());
}

TEST_F(ODDrawnLinks, FilterPopUpKeepsItsPicturesHeightOnWholePoints) {
  const ODFilterPopUpButtonCell cell;
  const ODPopUpState normal{true, false, false, ODControlSize::small};
  EXPECT_EQ(cell.barRect(QRectF(0, 0, 80, 30), normal), QRectF(0, 6, 80, 18));  // 6.5 to 23.5, widened
  // (29 - 17) / 2 is exactly 6, so nothing is widened. The rendering below uses this height to
  // compare the pictures without vertical stretching.
  EXPECT_EQ(cell.barRect(QRectF(0, 0, 80, 29), normal), QRectF(0, 6, 80, 17));
  for (double ratio : {1.0, 2.0}) {
    ODDrawnPopUpButton popUp(std::make_unique<ODFilterPopUpButtonCell>());
    popUp.resize(80, 29);
    ExpectedPicture expected(QSize(80, 29), ratio);
    expected.place("DigitalPopup_Small_Left_Normal", QRect(0, 0, 5, 17), QRect(0, 6, 5, 17));
    // Only the middle is stretched, from 4 to 70, between two caps of 5: 5 + 70 + 5 = 80.
    expected.place("DigitalPopup_Small_Middle_Normal", QRect(0, 0, 4, 17), QRect(5, 6, 70, 17));
    expected.place("DigitalPopup_Small_Right_Normal", QRect(0, 0, 5, 17), QRect(75, 6, 5, 17));
    expectDrawnAs(kittest::renderWidget(&popUp, ratio), expected);
  }
}

// The press timed on a clock the test moves: under half a second on the picture part
// is a click; half a second or more, or any press on the arrow part, opens the menu.
TEST_F(ODDrawnLinks, ToolbarPopUpClickOrLongPress) {
  // 499 and 500 stand on either side of the limit. At x = 70 the press is past the picture part,
  // which ends at 80 - 14 = 66, so the menu opens even with no holding time.
  struct Case {
    double x;
    qint64 held;
    bool action, menu;
  } cases[] = {{10, 300, true, false}, {10, 499, true, false}, {10, 500, false, true}, {70, 0, false, true}};
  for (const Case& c : cases) {
    ODImageToolbarItemPopup popUp;
    popUp.addItems({QStringLiteral("Slide show"), QStringLiteral("Full screen")});
    popUp.resize(80, 22);
    qint64 now = 1000;
    // The clock reads the variable by reference, so adding to it between press and release is all
    // it takes to simulate holding. The starting value of 1000 has no effect on the result.
    popUp.setClock([&] { return now; });
    int actions = 0;
    popUp.setImageClickAction([&] { ++actions; });
    kittest::sendMouse(&popUp, QEvent::MouseButtonPress, {c.x, 10}, popUp.mapToGlobal(QPointF(c.x, 10)));
    now += c.held;
    kittest::sendMouse(&popUp, QEvent::MouseButtonRelease, {c.x, 10}, popUp.mapToGlobal(QPointF(c.x, 10)),
                       Qt::NoButton);
    EXPECT_EQ(actions, c.action ? 1 : 0) << c.x << " held " << c.held;
    // The highlighted state serves as the sign that the menu is open.
    EXPECT_EQ(popUp.popUpState().highlighted, c.menu) << c.x << " held " << c.held;
    // Closes a menu that may be open before the pop-up is destroyed at the end of the round.
    popUp.hidePopup();
  }
  // Held on the real clock, the menu opens by itself after half a second.
  ODImageToolbarItemPopup held;
  held.addItems({QStringLiteral("Slide show")});
  held.resize(80, 22);
  int actions = 0;
  held.setImageClickAction([&] { ++actions; });
  kittest::sendMouse(&held, QEvent::MouseButtonPress, {10, 10}, held.mapToGlobal(QPointF(10, 10)));
  // Keeps the event loop running while it waits, without which the timer could not fire. The 3000
  // ms limit leaves ample room over the 500 ms needed.
  QTRY_VERIFY_WITH_TIMEOUT(held.popUpState().highlighted, 3000);
  kittest::sendMouse(&held, QEvent::MouseButtonRelease, {10, 10}, held.mapToGlobal(QPointF(10, 10)), Qt::NoButton);
  // The timeout has already settled the press, so the late release must not count as a click too.
  EXPECT_EQ(actions, 0);
  held.hidePopup();
  // Without an image-click action a press on the picture part opens the menu at once.
  ODImageToolbarItemPopup plain;
  plain.addItems({QStringLiteral("Slide show")});
  plain.resize(80, 22);
  kittest::sendMouse(&plain, QEvent::MouseButtonPress, {10, 10}, plain.mapToGlobal(QPointF(10, 10)));
  EXPECT_TRUE(plain.popUpState().highlighted);
  plain.hidePopup();
}

TEST_F(ODDrawnLinks, MultiStateButtonCyclesAndShowsTheNextPictureWhilePressed) {
  ODMultiStateButton button;
  button.resize(40, 22);
  button.multiStateCell()->setImages("switch_pos1", "switch_pos2");
  button.multiStateCell()->addImage("switch_pos3");
  button.multiStateCell()->addImage("");  // ignored
  QSignalSpy changed(&button, &ODMultiStateButton::multipleStateChanged);
  std::vector<int> states;
  for (int i = 0; i < 4; ++i) {
    pressAndRelease(&button, {20, 11});
    states.push_back(button.multipleState());
  }
  // With three pictures the fourth click has wrapped around: 0 to 1, 2, 0 and then 1. The button
  // is left in state 1, which the pressed picture below relies on.
  EXPECT_EQ(states, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(changed.count(), 4);
  EXPECT_FALSE(button.isChecked());  // the on/off state is not used

  for (double ratio : {1.0, 2.0}) {
    kittest::sendMouse(&button, QEvent::MouseButtonPress, {20, 11}, button.mapToGlobal(QPointF(20, 11)));
    ExpectedPicture pressed(QSize(40, 22), ratio);  // not in an active window: inactive pieces
    pressed.place("Ho_Button_Inactive_left", QRect(0, 0, 4, 22), QRect(0, 0, 4, 22));
    pressed.place("Ho_Button_Inactive_Center", QRect(0, 0, 4, 22), QRect(4, 0, 32, 22));
    pressed.place("Ho_Button_Inactive_Right", QRect(0, 0, 4, 22), QRect(36, 0, 4, 22));
    // The picture is centred over the pieces: (40 - 30) / 2 = 5 and (22 - 16) / 2 = 3.
    pressed.place("switch_pos3", QRect(0, 0, 30, 16), QRect(5, 3, 30, 16));  // state 1 pressed shows 2
    expectDrawnAs(kittest::renderWidget(&button, ratio), pressed);
    // x = 60 is outside the 40-point width, so the press ends without a click and the second ratio
    // starts from state 1 again.
    kittest::sendMouse(&button, QEvent::MouseButtonRelease, {60, 11}, button.mapToGlobal(QPointF(60, 11)),
                       Qt::NoButton);  // released outside: no change
  }
  EXPECT_EQ(button.multipleState(), 1);

  // Without pictures the state stays 0 and nothing is announced.
  ODMultiStateButton bare;
  bare.resize(40, 22);
  QSignalSpy bareChanged(&bare, &ODMultiStateButton::multipleStateChanged);
  // The click does reach the button, but the next state is again 0, and an unchanged index sends
  // no signal.
  pressAndRelease(&bare, {20, 11});
  EXPECT_EQ(bare.multipleState(), 0);
  EXPECT_EQ(bareChanged.count(), 0);
}

}  // namespace
}  // namespace od
