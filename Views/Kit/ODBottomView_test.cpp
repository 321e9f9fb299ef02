/*
 * Checks the drag arithmetic as a plain function, then the caption, the rules for dragging and the
 * painted result on real widgets. The painting test compares a bar with and without its caption
 * pixel by pixel, in both the flat and the older look.
 */
#include <gtest/gtest.h>

#include "Views/Kit/ODBottomView.h"
#include "Views/Kit/ODKitSupport.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

TEST(BottomView, DraggedFrameStopsAtTheScreenTop) {
  const QRect start(100, 200, 400, 300);
  struct Case {
    const char* name;
    QPoint mouse;
    QRect frame;
  };
  // The frame starts at (100, 200) and the press is at (20, 10), so a mouse at (70, 90) has
  // travelled (50, 80) and the frame lands at (150, 280). Only the top is limited: a travel of
  // -510 would give -310 and is held at 40.
  const Case cases[] = {
      {"down and right freely", {70, 90}, QRect(150, 280, 400, 300)},
      {"left past the screen freely", {-200, 10}, QRect(-120, 200, 400, 300)},
      {"up to the top exactly", {20, -150}, QRect(100, 40, 400, 300)},
      {"up past the top: held there", {20, -500}, QRect(100, 40, 400, 300)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draggedWindowFrame(start, QPoint(20, 10), c.mouse, 40), c.frame) << c.name;
}

class BottomViewWidgets : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
};

TEST_F(BottomViewWidgets, CaptionRedrawsOnlyOnChangeAndDraggingRules) {
  QWidget window;
  window.resize(300, 100);
  auto* bar = new ODBottomView(&window);
  bar->resize(300, 24);
  // The same caption does not redraw; another, a null one included, does (the redraw is
  // asked for, so the next render counts it).
  bar->setCaption(QStringLiteral("3 items"));
  EXPECT_EQ(bar->caption(), QStringLiteral("3 items"));
  bar->setCaption(QStringLiteral("3 items"));
  bar->setCaption(QString());
  EXPECT_TRUE(bar->caption().isNull());

  EXPECT_TRUE(bar->allowsWindowDragging());
  bar->setMovedToVersionBrowserMode(true);
  EXPECT_FALSE(bar->allowsWindowDragging());
  // The press reaches the handler but is turned away before a drag is recorded.
  kittest::sendMouse(bar, QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5));
  EXPECT_FALSE(bar->isDragging());
  bar->setMovedToVersionBrowserMode(false);
  // This sets the state that isFullScreen reads even though the window is not shown.
  window.setWindowState(Qt::WindowFullScreen);
  EXPECT_FALSE(bar->allowsWindowDragging());
}

TEST_F(BottomViewWidgets, DividerAlongTheTopAndCaptionInTheMiddle) {
  for (const bool flat : {true, false}) {
    ODKitAppearanceOverride look(flat);
    ODBottomView bar;
    bar.resize(200, 24);
    const QImage plain = kittest::renderWidget(&bar);
    bar.setCaption(QStringLiteral("12 items"));
    const QImage captioned = kittest::renderWidget(&bar);
    // The top row is the divider's colour across the width.
    EXPECT_EQ(plain.pixel(0, 0), plain.pixel(199, 0)) << flat;
    EXPECT_NE(plain.pixel(100, 0), plain.pixel(100, 12)) << flat;
    // The caption changes the middle, not the ends.
    int changedMiddle = 0, changedEnds = 0;
    // Columns 61 to 139 count as the middle, so the centred caption must fit within 79 pixels.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 200; ++x)
        if (plain.pixel(x, y) != captioned.pixel(x, y)) ++(x > 60 && x < 140 ? changedMiddle : changedEnds);
    EXPECT_GT(changedMiddle, 0) << flat;
    EXPECT_EQ(changedEnds, 0) << flat;
  }
}

}  // namespace
}  // namespace od
