/*
 * Checks the scroll bar and scroll view looks at two levels. Placement, picture lists and picture
 * names are compared as plain values without painting, while window activation and the grip's
 * layout use real windows and wait for them. The expected positions depend on the sizes of the
 * stored gray pictures, so replacing those pictures can change the numbers.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "Views/Kit/Drawn/ODDrawnScrollers.h"
#include "Views/Kit/ODKitTestSupport.h"
#include "Views/Kit/ODSplitViews.h"

namespace od {
namespace {

class ODDrawnScrollers : public ::testing::Test {
 protected:
  // Runs before each test body, since a QWidget cannot be built without an application object.
  void SetUp() override { ensureTestApplication(); }
};

using Placement = ODBaseCustomScroller::Placement;
using Slot = ODBaseCustomScroller::Slot;

TEST_F(ODDrawnScrollers, ArrowPlacementFromTheRoomTheTrackLeaves) {
  struct Case {
    double length, start, end;
    Placement placement;
  } cases[] = {
      {100, 30, 70, Placement::togetherAtBothEnds},  // 60 points of arrows
      {100, 14, 86, Placement::atBothEnds},          // 28
      {100, 2, 72, Placement::togetherAtEnd},
      {100, 28, 98, Placement::togetherAtStart},
      {100, 2, 99, Placement::togetherAtEnd},  // touching both ends counts as at the end
      {100, 20, 70, Placement::none},
  };
  // The track's start and end are added to the failure message, to tell which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(ODBaseCustomScroller::arrowPlacement(c.length, c.start, c.end), c.placement) << c.start << "-" << c.end;
}

TEST_F(ODDrawnScrollers, ArrowPicturesOfTheGrayLook) {
  using Pictures = std::vector<std::pair<Slot, QPointF>>;
  // Built without a parent and never shown: arrowPictures needs the orientation, the names and the
  // picture sizes, not a visible bar.
  ODGrayScroller vertical(Qt::Vertical), horizontal(Qt::Horizontal);
  EXPECT_TRUE(vertical.shouldUseCustomKnobSlot());
  EXPECT_FALSE(vertical.shouldUseCustomKnob());  // the style's knob
  // Together at the start: the horizontal look has no inverted pair, so nothing at all.
  EXPECT_TRUE(horizontal.arrowPictures(Placement::togetherAtStart, 1, -1, QSizeF(100, 14)).empty());
  // The 14 comes from the height of the inverted down arrow, and 86 is 100 less the cap's 14.
  EXPECT_EQ(vertical.arrowPictures(Placement::togetherAtStart, 1, -1, QSizeF(14, 100)),
            (Pictures{{Slot::arrowDownInverted, {0, 0}}, {Slot::arrowUpInverted, {0, 14}},
                      {Slot::noArrowVInverted, {0, 86}}}));
  // Together at the end, the increment arrow pressed.
  EXPECT_EQ(vertical.arrowPictures(Placement::togetherAtEnd, 0, 0, QSizeF(14, 100)),
            (Pictures{{Slot::arrowDownSelected, {0, 86}}, {Slot::arrowUp, {0, 72}}}));
  // The near end has no arrow to highlight, so the pressed increment arrow leaves the cap
  // unchanged.
  EXPECT_EQ(vertical.arrowPictures(Placement::togetherAtEnd, 1, 0, QSizeF(14, 100)),
            (Pictures{{Slot::noArrowV, {0, 0}}}));
  EXPECT_EQ(horizontal.arrowPictures(Placement::atBothEnds, 1, 1, QSizeF(100, 14)),
            (Pictures{{Slot::leftHSelected, {0, 0}}}));
  // Here the decrement arrow is the pressed one, so the increment end keeps its normal picture.
  EXPECT_EQ(horizontal.arrowPictures(Placement::atBothEnds, 0, 1, QSizeF(100, 14)), (Pictures{{Slot::rightH, {86, 0}}}));
  EXPECT_EQ(vertical.imageName(Slot::arrowUpInvertedSelected), "GrayScrollerV_Bottom_UpB_PressedInverted");
}

TEST_F(ODDrawnScrollers, SilverInactiveOnlyOutsideAnActiveWindowUnlessAToolWindow) {
  // Not shown yet, so it cannot be the active window and the inactive names are expected first.
  QWidget window;
  ODSilverScroller inWindow(Qt::Vertical, &window);
  EXPECT_EQ(inWindow.imageName(Slot::arrowUp), "SilverScrollerV_Bottom_UpB_Inactive");
  EXPECT_EQ(inWindow.imageName(Slot::arrowUpInverted), "SilverScrollerV_Bottom_UpB_InactiveInverted");
  EXPECT_EQ(inWindow.imageName(Slot::arrowUpSelected), "SilverScrollerV_Bottom_UpB_Pressed");  // no inactive one
  // The panel is never shown either; its window type alone selects the active pictures.
  QWidget panel(nullptr, Qt::Tool);
  ODSilverScroller inPanel(Qt::Vertical, &panel);
  EXPECT_EQ(inPanel.imageName(Slot::arrowUp), "SilverScrollerV_Bottom_UpB");
  window.show();
  window.activateWindow();
  // Activation is asynchronous, so the name is read only after the window has really become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(inWindow.imageName(Slot::knobTopImage), "SilverScrollerV_Knob_Top");
}

TEST_F(ODDrawnScrollers, ResizerBelowTheVerticalBarAndGrayFrameLines) {
  ODSilverScrollView view;
  auto* contents = new QLabel(QStringLiteral("contents"));
  // Larger than the view in both directions, so that scroll bars are needed.
  contents->setFixedSize(800, 800);
  view.setWidget(contents);
  view.resize(200, 150);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QWidget* bar = view.verticalScrollBar()->parentWidget();
  // Taken before the grip exists, as the reference for the share that is cut off.
  const QRect full = bar->geometry();
  view.setHasResizer(true);
  // The repeated call must not add a second grip or shorten the bar twice.
  view.setHasResizer(true);
  EXPECT_EQ(view.findChildren<ODBaseCustomResizer*>().size(), 1);
  // One point more than the style's bar extent, the same amount tile() cuts off.
  const int side = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
  ASSERT_NE(view.resizer(), nullptr);
  EXPECT_EQ(bar->geometry(), QRect(full.x(), full.y(), full.width(), full.height() - side));
  EXPECT_EQ(view.resizer()->y(), full.y() + full.height() - side);
  view.resize(220, 170);  // a new layout keeps the grip's share
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->geometry().bottom() + 1, view.resizer()->y());
  view.setHasResizer(false);
  EXPECT_EQ(view.resizer(), nullptr);
  EXPECT_TRUE(view.findChildren<ODBaseCustomResizer*>().isEmpty());
  // Without the grip the bar is back to the full height beside the viewport.
  EXPECT_EQ(bar->geometry().height(), view.viewport()->height());

  ODGrayScrollView gray;
  gray.resize(50, 40);
  // A frame of another shape is not enough: the lines belong to QFrame::Box alone.
  for (QFrame::Shape shape : {QFrame::NoFrame, QFrame::StyledPanel}) {
    gray.setFrameShape(shape);
    EXPECT_TRUE(gray.frameLines().empty());
  }
  gray.setFrameShape(QFrame::Box);
  // For 50 by 40, the horizontal lines are 48 wide and start at 1, and the vertical ones run all
  // 40 points.
  EXPECT_EQ(gray.frameLines(), (std::vector<QRectF>{QRectF(1, 0, 48, 1), QRectF(1, 39, 48, 1), QRectF(0, 0, 1, 40),
                                                    QRectF(49, 0, 1, 40)}));
}

}  // namespace
}  // namespace od
