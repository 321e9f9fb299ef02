#include "Browser/Views/ODToolbarControls.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

TEST(SegmentedControl, SelectsByTagAndRunsOnlyEnabledSegments) {
  ensureTestApplication();
  for (const auto tracking : {ODSegmentedControl::Tracking::selectOne, ODSegmentedControl::Tracking::momentary}) {
    ODSegmentedControl control(tracking);
    control.addSegment("I", "Icons", 10);
    control.addSegment("L", "List", 11);
    control.addSegment("F", "Flow", 12);
    std::vector<int> ran;
    control.setAction([&](ODSegmentedControl& c) { ran.push_back(c.selectedTag()); });
    EXPECT_EQ(control.selectedTag(), -1);
    EXPECT_EQ(control.toolTipForSegment(1), "List");
    EXPECT_EQ(control.segmentForTag(12), 2);
    EXPECT_EQ(control.segmentForTag(13), -1);

    control.buttonForSegment(1)->click();
    control.setEnabled(false, 2);
    control.buttonForSegment(2)->click();  // a disabled segment does nothing
    control.performClick(2);
    EXPECT_EQ(ran, std::vector<int>{11});
    EXPECT_EQ(control.selectedTag(), 11);
    const bool checks = tracking == ODSegmentedControl::Tracking::selectOne;
    EXPECT_EQ(control.buttonForSegment(1)->isChecked(), checks);

    // Selecting by tag runs nothing; a tag no segment has selects none.
    control.setSelectedTag(10);
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_EQ(control.buttonForSegment(0)->isChecked(), checks);
    EXPECT_FALSE(control.buttonForSegment(1)->isChecked());
    control.setSelectedTag(99);
    EXPECT_EQ(control.selectedTag(), -1);
    EXPECT_FALSE(control.buttonForSegment(0)->isChecked());
    EXPECT_EQ(ran.size(), 1u);
  }
}

TEST(ImageToolbarItemPopupCell, AShortClickOnThePictureActsAndAHoldOrTheArrowOpensTheMenu) {
  ensureTestApplication();
  struct Case {
    const char* what;
    bool onArrow;
    int holdMs;
    bool enabled;
    int clicks;
    int menus;
  };
  const Case cases[] = {
      {"short click on the picture", false, 50, true, 1, 0},
      {"held on the picture", false, ODImageToolbarItemPopupCell::kHoldMilliseconds + 250, true, 0, 1},
      {"press on the arrow", true, 0, true, 0, 1},
      {"disabled", false, 50, false, 0, 0},
  };
  for (const Case& c : cases) {
    ODImageToolbarItemPopupCell cell;
    cell.resize(60, 28);
    auto* menu = new QMenu(&cell);
    menu->addAction("Slide Show");
    cell.setMenu(menu);
    cell.setEnabled(c.enabled);
    int clicks = 0, menus = 0;
    cell.setImageClickAction([&](ODImageToolbarItemPopupCell& sender) {
      EXPECT_EQ(&sender, &cell);
      ++clicks;
    });
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
      ++menus;
      QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
    });
    const QPoint at = c.onArrow ? QPoint(cell.width() - 5, 14) : QPoint(20, 14);
    QTest::mousePress(&cell, Qt::LeftButton, Qt::NoModifier, at);
    if (c.holdMs) QTest::qWait(c.holdMs);
    QTest::mouseRelease(&cell, Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(20);
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(menus, c.menus) << c.what;
    EXPECT_FALSE(cell.isDown()) << c.what;
  }
}

}  // namespace
}  // namespace od
