#include "Browser/Views/ODBrowserScrollers.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "Browser/Views/ODBrowserDisplayModeTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Views/Kit/ODKitTestSupport.h"

namespace od {
namespace {

using Slot = ODBaseCustomScroller::Slot;

class BrowserScrollers : public BrowserDisplayModeTest {
 protected:
};

// Every stored mode but 0 is the dark one: the gray bars, grip and corner; 0 the silver
// bars and grip and no corner.
TEST_F(BrowserScrollers, PicturesByMode) {
  struct Case {
    std::int64_t mode;
    const char *track, *grip, *corner;
    bool customSlot;
  } cases[] = {
      {0, "SilverScrollerV_Middle", "SilverScroller_Resizer_Lion", "", false},
      {1, "GrayScrollerV_Middle", "GrayScroller_Resizer_Lion", "GrayScroller_Corner", true},
      {2, "GrayScrollerV_Middle", "GrayScroller_Resizer_Lion", "GrayScroller_Corner", true},
      {-1, "GrayScrollerV_Middle", "GrayScroller_Resizer_Lion", "GrayScroller_Corner", true},
  };
  for (const Case& c : cases) {
    setMode(c.mode);
    ODBrowserScroller scroller(Qt::Vertical);
    EXPECT_EQ(scroller.imageName(Slot::scrollerTrackVertImage), c.track) << c.mode;
    EXPECT_EQ(scroller.shouldUseCustomKnobSlot(), c.customSlot) << c.mode;
    ODBrowserResizer grip;
    EXPECT_EQ(grip.resizerImage(), &kitImageNamed(c.grip)) << c.mode;
    EXPECT_EQ(grip.resizerInactiveImage(), grip.resizerImage()) << c.mode;  // key window or not
    ODBrowserScrollView view;
    EXPECT_EQ(view.scrollerCornerImage(), c.corner) << c.mode;
    EXPECT_EQ(view.isStandardDisplayMode(), c.mode == 0);
    EXPECT_EQ(ODBrowserScrollView::frameLinesForMode(c.mode, QRectF(0, 0, 50, 40)).size(), c.mode ? 4u : 0u);
  }
  EXPECT_EQ(ODBrowserScrollView::frameLinesForMode(1, QRectF(0, 0, 50, 40)),
            (std::vector<QRectF>{QRectF(0, 0, 50, 1), QRectF(0, 39, 50, 1), QRectF(0, 1, 1, 38), QRectF(49, 1, 1, 38)}));
}

// A change of the preference reaches every living instance: the scroller drops its look
// and makes the new one at the next question, the grip and the scroll view replace theirs.
TEST_F(BrowserScrollers, ModeChangeReplacesTheLooks) {
  ODBrowserScroller scroller(Qt::Horizontal);
  ODBrowserResizer grip;
  ODBrowserScrollView view;
  EXPECT_EQ(scroller.imageName(Slot::knobMidHorImage), "SilverScrollerH_Knob_Middle_Inactive");
  EXPECT_NE(dynamic_cast<const ODSilverScrollView*>(view.impl()), nullptr);
  setMode(1);
  EXPECT_FALSE(scroller.hasImpl());
  EXPECT_EQ(scroller.imageName(Slot::scrollerTrackHorImage), "GrayScrollerH_Middle");
  EXPECT_NE(dynamic_cast<const ODGrayResizer*>(grip.impl()), nullptr);
  EXPECT_NE(dynamic_cast<const ODGrayScrollView*>(view.impl()), nullptr);
  setMode(0);
  EXPECT_EQ(scroller.imageName(Slot::scrollerTrackHorImage), "SilverScrollerH_Middle");
  EXPECT_NE(dynamic_cast<const ODSilverResizer*>(grip.impl()), nullptr);
}

// The silver look answers by the window the scroller lay in when the look was made: a
// look made outside any window answers the inactive pictures, and one made in an
// inactive window keeps doing so after the scroller moved into the active window.
TEST_F(BrowserScrollers, LookKeepsTheWindowItWasMadeIn) {
  ODBrowserScroller loose(Qt::Vertical);
  EXPECT_EQ(loose.imageName(Slot::arrowUp), "SilverScrollerV_Bottom_UpB_Inactive");
  QWidget first, active;
  auto* scroller = new ODBrowserScroller(Qt::Vertical, &first);
  EXPECT_EQ(scroller->impl()->lookWindow(), &first);
  active.show();
  active.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
  scroller->setParent(&active);
  EXPECT_EQ(scroller->imageName(Slot::arrowUp), "SilverScrollerV_Bottom_UpB_Inactive");
  auto* fresh = new ODBrowserScroller(Qt::Vertical, &active);
  EXPECT_EQ(fresh->imageName(Slot::arrowUp), "SilverScrollerV_Bottom_UpB");
}

// Drawn offscreen: in the dark mode the corner picture between the two bars and the
// frame of white 0.15; in the standard mode neither.
TEST_F(BrowserScrollers, DarkCornerAndFrameDrawn) {
  const QImage corner = kitImageNamed("GrayScroller_Corner").scale1;
  ASSERT_FALSE(corner.isNull());
  for (std::int64_t mode : {1, 0}) {
    setMode(mode);
    ODBrowserScrollView view;
    view.setFrameShape(QFrame::NoFrame);
    auto* contents = new QLabel(QStringLiteral("contents"));
    contents->setFixedSize(600, 600);
    view.setWidget(contents);
    view.resize(160, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(view.isVerticalScrollerVisible() && view.isHorizontalScrollerVisible());
    const QImage drawn = kittest::renderWidget(&view);
    const int cx = view.width() - view.verticalScrollBar()->width() + 3;
    const int cy = view.height() - view.horizontalScrollBar()->height() + 3;
    const QColor frame = drawn.pixelColor(view.width() / 2, 0);
    if (mode) {
      EXPECT_EQ(drawn.pixelColor(cx, cy).rgb(), corner.pixelColor(3, 3).rgb());
      EXPECT_EQ(frame.rgb(), QColor::fromRgbF(0.15f, 0.15f, 0.15f).rgb());
      EXPECT_EQ(drawn.pixelColor(0, view.height() / 2).rgb(), frame.rgb());
    } else {
      EXPECT_NE(drawn.pixelColor(cx, cy).rgb(), corner.pixelColor(3, 3).rgb());
      EXPECT_NE(frame.rgb(), QColor::fromRgbF(0.15f, 0.15f, 0.15f).rgb());
    }
    // The grip the scroll view is given draws the mode's picture.
    view.setHasResizer(true);
    auto* grip = dynamic_cast<ODBrowserResizer*>(view.resizer());
    ASSERT_NE(grip, nullptr);
    const QImage gripImage = kitImageNamed(mode ? "GrayScroller_Resizer_Lion" : "SilverScroller_Resizer_Lion").scale1;
    grip->resize(15, 15);
    EXPECT_EQ(kittest::renderWidget(grip).pixelColor(8, 7).rgb(), gripImage.pixelColor(8, 7).rgb());
  }
}

}  // namespace
}  // namespace od
