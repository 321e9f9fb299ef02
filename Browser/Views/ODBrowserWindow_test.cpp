#include "Browser/Views/ODBrowserWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStackedWidget>
#include <QTest>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/Views/ODListView.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using S = ODBrowserSplit;

class BrowserWindowView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
  }
  void TearDown() override {
    for (S split : {S::vertical, S::horizontal, S::folders})
      UserDefaults::standardUserDefaults().removeObjectForKey(ODBrowserWindow::dividerPositionsKey(split));
    for (const char* key : {"ODBrowserPreviewType", "ODBrowserHideDropArea", "ODBrowserCurrentTab",
                            "ODBrowserHorizontalSplitViewPosition"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    drainMainQueue();
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  test::OwnUserFolders users;
};

// A window with a 200-point side bar and a 250-point preview: the dividers moved by
// code stop at the split rules' limits (the item views keep 90 points on either side),
// the item views never close, and a preview of 192 points keeps its width on a resize.
TEST_F(BrowserWindowView, DividersKeepTheirLimitsAndThePreviewItsWidth) {
  ODBrowserWindow window;
  window.setFrame({0, 0, 800, 600});
  window.show();
  settle();
  const double width = window.splitLength(S::vertical);
  ASSERT_GT(width, 700);
  window.setDividerPosition(S::vertical, 0, 200);
  window.setDividerPosition(S::vertical, 1, width - 250);
  EXPECT_EQ(window.dividerPosition(S::vertical, 0), 200);
  EXPECT_EQ(window.dividerPosition(S::vertical, 1), width - 250);
  window.setDividerPosition(S::vertical, 0, width - 100);
  EXPECT_EQ(window.dividerPosition(S::vertical, 0), width - 250 - 90);
  window.setDividerPosition(S::vertical, 0, 200);
  window.setDividerPosition(S::vertical, 1, 100);
  EXPECT_EQ(window.dividerPosition(S::vertical, 1), 290);
  window.setDividerPosition(S::vertical, 0, 0);
  EXPECT_EQ(window.dividerPosition(S::vertical, 0), 0);
  window.setDividerPosition(S::vertical, 0, 200);

  for (auto [preview, keeps] : {std::pair{192.0, true}, {193.0, false}}) {
    window.setFrame({0, 0, 800, 600});
    settle();
    const double before = window.splitLength(S::vertical);
    window.setDividerPosition(S::vertical, 1, before - preview);
    window.setFrame({0, 0, 600, 600});
    settle();
    const double now = window.splitLength(S::vertical);
    const double after = now - window.dividerPosition(S::vertical, 1);
    if (keeps)
      EXPECT_NEAR(after, preview, 0.5);
    else
      EXPECT_NEAR(after, preview * now / before, 0.5);
  }
}

TEST_F(BrowserWindowView, TheConfigurationSegmentsOpenAndClosePanes) {
  ODBrowserWindow window;
  window.setFrame({0, 0, 800, 600});
  window.show();
  settle();
  ODBrowserContainer& container = *window.controller().browserContainer();
  EXPECT_TRUE(container.hideDropArea());
  EXPECT_FALSE(window.isConfigurationSegmentSelected(2));
  const double height = window.splitLength(S::horizontal);
  EXPECT_EQ(window.dividerPosition(S::horizontal, 0), height);
  UserDefaults::standardUserDefaults().setDouble(0.75, "ODBrowserHorizontalSplitViewPosition");
  container.toggleViewConfiguration(2);
  EXPECT_TRUE(window.isConfigurationSegmentSelected(2));
  EXPECT_DOUBLE_EQ(window.dividerPosition(S::horizontal, 0), height * 0.75);
  // The item views never get less than 192 points.
  container.toggleViewConfiguration(2);
  UserDefaults::standardUserDefaults().setDouble(0.01, "ODBrowserHorizontalSplitViewPosition");
  container.toggleViewConfiguration(2);
  EXPECT_EQ(window.dividerPosition(S::horizontal, 0), 192);
  container.toggleViewConfiguration(0);
  EXPECT_FALSE(window.isConfigurationSegmentSelected(0));
  EXPECT_EQ(window.dividerPosition(S::vertical, 0), 0);
  EXPECT_EQ(window.controller().currentTab(), 0);
}

// Alt+1, Alt+2 and Alt+3 in an item view show the icons, the list and the flow view;
// Ctrl with a digit is a move-folder key and leaves the view as it is.
TEST_F(BrowserWindowView, AltDigitsSwitchTheItemView) {
  ODBrowserWindow window;
  window.setFrame({0, 0, 800, 600});
  window.show();
  settle();
  // The window's item views: the shown stack whose pages are the icons, the list and
  // the flow view.
  QStackedWidget* stack = nullptr;
  for (QStackedWidget* candidate : window.findChildren<QStackedWidget*>())
    if (candidate->isVisible() && candidate->count() == 3 && dynamic_cast<ODListView*>(candidate->widget(1)))
      stack = candidate;
  ASSERT_TRUE(stack);
  auto* icons = dynamic_cast<ODIconView*>(stack->widget(0));
  auto* list = dynamic_cast<ODListView*>(stack->widget(1));
  ASSERT_TRUE(icons && list);
  EXPECT_TRUE(icons->isVisible());
  EXPECT_FALSE(list->isVisible());
  QTest::keyClick(icons, Qt::Key_2, Qt::AltModifier);
  settle();
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(icons->isVisible());
  EXPECT_EQ(window.controller().currentTab(), 1);
  QTest::keyClick(list, Qt::Key_1, Qt::AltModifier);
  settle();
  EXPECT_TRUE(icons->isVisible());
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(window.controller().currentTab(), 0);
  QTest::keyClick(icons, Qt::Key_2, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(icons->isVisible());
  EXPECT_EQ(window.controller().currentTab(), 0);
}

}  // namespace
}  // namespace od
