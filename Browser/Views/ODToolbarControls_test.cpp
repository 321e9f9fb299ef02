/*
 * Drives the toolbar controls as a user would, by clicks, timed mouse presses and triggered menu
 * entries, and checks which actions ran and what state was left. Each test builds its controls on
 * the stack and counts runs in captured variables, so one count shows both that the right action
 * ran and that no other did. The popup test depends on real time: the event loop has to run
 * between press and release for the hold timer to fire. In the toolbar item test the menu form is
 * built first and then validated, since validation is what the later checks of enabled state and
 * reasons rest on.
 */
#include "Browser/Views/ODToolbarControls.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Runs the same steps in both tracking modes. The selected segment and the actions come out the
// same; only the buttons' checked state differs, which is what checks stands for below.
TEST(ToolbarSegmentedControl, SelectsByTagAndRunsOnlyEnabledSegments) {
  ensureTestApplication();
  for (const auto tracking : {ODToolbarSegmentedControl::Tracking::selectOne, ODToolbarSegmentedControl::Tracking::momentary}) {
    ODToolbarSegmentedControl control(tracking);
    control.addSegment("I", "Icons", 10);
    control.addSegment("L", "List", 11);
    control.addSegment("F", "Flow", 12);
    std::vector<int> ran;
    control.setAction([&](ODToolbarSegmentedControl& c) { ran.push_back(c.selectedTag()); });
    EXPECT_EQ(control.selectedTag(), -1);
    EXPECT_EQ(control.toolTipForSegment(1), "List");
    EXPECT_EQ(control.segmentForTag(12), 2);
    EXPECT_EQ(control.segmentForTag(13), -1);

    // The action reads selectedTag() and gets 11, so the selection has to be in place before the
    // action runs.
    control.buttonForSegment(1)->click();
    control.setEnabled(false, 2);
    control.buttonForSegment(2)->click();  // a disabled segment does nothing
    // performClick obeys the enabled state too: ran stays {11} and the selection stays on segment
    // 1.
    control.performClick(2);
    EXPECT_EQ(ran, std::vector<int>{11});
    EXPECT_EQ(control.selectedTag(), 11);
    // Momentary segments remember the last one clicked, but their button does not stay pressed.
    const bool checks = tracking == ODToolbarSegmentedControl::Tracking::selectOne;
    EXPECT_EQ(control.buttonForSegment(1)->isChecked(), checks);

    // Selecting by tag runs nothing; a tag no segment has selects none.
    control.setSelectedTag(10);
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_EQ(control.buttonForSegment(0)->isChecked(), checks);
    EXPECT_FALSE(control.buttonForSegment(1)->isChecked());
    // The unknown tag clears the selection and unchecks segment 0, and ran still holds its single
    // entry from the click above.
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
  // The waits keep clear of the 500 ms hold time on both sides: 50 ms is a short click, 500 + 250
  // = 750 ms is a hold even on a slow machine. A hold must open the menu without also counting as
  // a click.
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
    // aboutToShow comes before the menu is visible, so the close is queued to run once it is open.
    // Without it the menu would stay open and keep the test from going on.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
      ++menus;
      QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
    });
    // With the cell 60 wide and the arrow 14, the arrow covers x from 46; 60 - 5 = 55 falls on it
    // and 20 on the picture.
    const QPoint at = c.onArrow ? QPoint(cell.width() - 5, 14) : QPoint(20, 14);
    QTest::mousePress(&cell, Qt::LeftButton, Qt::NoModifier, at);
    if (c.holdMs) QTest::qWait(c.holdMs);
    QTest::mouseRelease(&cell, Qt::LeftButton, Qt::NoModifier, at);
    // Lets the queued close and any late timer run before the counts are read.
    QTest::qWait(20);
    EXPECT_EQ(clicks, c.clicks) << c.what;
    EXPECT_EQ(menus, c.menus) << c.what;
    EXPECT_FALSE(cell.isDown()) << c.what;
  }
}

TEST(ToolbarItem, MenuFormsFollowTheirViews) {
  ensureTestApplication();
  // A text field keeps the entry it is given.
  QLineEdit field;
  ODToolbarItem fieldItem(&field, QIcon());
  QAction proposed("Search");
  fieldItem.setMenuFormRepresentation(&proposed);
  EXPECT_EQ(fieldItem.menuFormRepresentation(), &proposed);

  // A segmented control: one entry per segment, by tool tip and tag, enabled with it.
  ODToolbarSegmentedControl views(ODToolbarSegmentedControl::Tracking::selectOne);
  views.addSegment("I", "Icons", 0);
  views.addSegment("L", "List", 1);
  views.addSegment("F", "Flow", 2);
  std::vector<int> ran;
  views.setAction([&](ODToolbarSegmentedControl& c) { ran.push_back(c.selectedTag()); });
  // Disabled before the menu form exists, so the entry has to take its state and reason from the
  // segment when it is built or validated.
  views.setEnabled(false, 2, "Leave the mode first");
  ODToolbarItem viewsItem(&views, QIcon());
  QAction title("View");
  viewsItem.setMenuFormRepresentation(&title);
  viewsItem.validateMenuForm();
  QAction* form = viewsItem.menuFormRepresentation();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->text(), "View");
  // The tag -1 tells the parent entry from the segments' entries, whose tags here are 0 to 2.
  EXPECT_EQ(form->data().toInt(), ODToolbarItem::kOwnEntryTag);
  ASSERT_NE(form->menu(), nullptr);
  const QList<QAction*> entries = form->menu()->actions();
  ASSERT_EQ(entries.size(), 3);
  std::vector<std::pair<QString, bool>> shown;
  for (QAction* e : entries) shown.emplace_back(e->text(), e->isEnabled());
  EXPECT_EQ(shown, (std::vector<std::pair<QString, bool>>{{"Icons", true}, {"List", true}, {"Flow", false}}));
  EXPECT_EQ(entries[1]->data().toInt(), 1);
  // The disabled segment says why, and its entry says the same (its title stays the
  // segment's own tooltip).
  EXPECT_EQ(views.buttonForSegment(2)->accessibleDescription(), "Leave the mode first");
  EXPECT_EQ(views.buttonForSegment(2)->toolTip(), "Flow: Leave the mode first");
  EXPECT_EQ(entries[2]->toolTip(), "Leave the mode first");
  EXPECT_EQ(entries[2]->statusTip(), "Leave the mode first");
  entries[1]->trigger();
  entries[2]->trigger();  // a disabled segment's entry runs nothing
  viewsItem.dummySegmentedToolbarMenuAction(form);  // the item's own entry does nothing
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_EQ(views.selectedTag(), 1);
  // This disables the whole control, not one segment. Segment 0 is itself still enabled, yet its
  // entry must follow the control.
  views.setEnabled(false);
  viewsItem.validateMenuForm();
  EXPECT_FALSE(entries[0]->isEnabled());

  // A button: its entry clicks it, with the button's menu as submenu; disabled with it.
  QToolButton button;
  QMenu actions;
  actions.addAction("Move to");
  button.setMenu(&actions);
  int clicks = 0;
  QObject::connect(&button, &QToolButton::clicked, [&] { ++clicks; });
  ODToolbarItem buttonItem(&button, QIcon());
  QAction label("Action");
  buttonItem.setMenuFormRepresentation(&label);
  buttonItem.validateMenuForm();
  QAction* buttonForm = buttonItem.menuFormRepresentation();
  EXPECT_EQ(buttonForm->menu(), &actions);
  EXPECT_TRUE(buttonForm->isEnabled());
  QToolButton plain;
  QObject::connect(&plain, &QToolButton::clicked, [&] { ++clicks; });
  ODToolbarItem plainItem(&plain, QIcon());
  plainItem.setMenuFormRepresentation(&label);
  // Both buttons add to clicks, so a count of 1 also shows that the first button was not clicked,
  // although both items were built from the same label action.
  plainItem.menuFormRepresentation()->trigger();
  EXPECT_EQ(clicks, 1);
  validateWithReason(&plain, false, "Close the sheet first");
  plainItem.validateMenuForm();
  EXPECT_FALSE(plainItem.menuFormRepresentation()->isEnabled());
  EXPECT_EQ(plainItem.menuFormRepresentation()->toolTip(), "Close the sheet first");
  // Enabling again must clear the reason as well, or the entry would go on explaining a state that
  // has ended.
  validateWithReason(&plain, true, "Close the sheet first");
  plainItem.validateMenuForm();
  EXPECT_TRUE(plainItem.menuFormRepresentation()->isEnabled());
  EXPECT_EQ(plainItem.menuFormRepresentation()->statusTip(), "");
}

}  // namespace
}  // namespace od
