/*
 * Drives palettes made on the stack, not the shared one, with operations whose items stay
 * unfinished until the test ends them. The stepped clock makes the 250 ms show delay exact, while
 * pumpUntil lets the main queue deliver what the operations report. The checks read windowFrame,
 * rowAt and the stop button's rectangle as a window would.
 */
#include "Browser/FileOperations/ODFileOperationsPalette.h"

#include <gtest/gtest.h>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"

namespace od {
namespace {

using test::HeldOperation;


TEST(OperationsPalette, WindowFitsItsRowsTopKeptShownLaterHiddenAtOnce) {
  test::SteppedMainQueueClock clock;
  ODFileOperationsPalette palette;
  palette.setRowHeight(64);
  // A height of 0 going in shows that the fitting alone makes it 1 × (64 + 2) = 66.
  palette.setWindowFrame({100, 200, 360, 0});
  auto first = HeldOperation::make({"a", "b"});
  auto second = HeldOperation::make({"c"});
  palette.addFileOperation(first);
  const ODPaletteRect one = palette.windowFrame();
  EXPECT_EQ(one, (ODPaletteRect{100, 200, 360, 66}));
  EXPECT_FALSE(palette.visible());
  clock.step(std::chrono::milliseconds(249));
  EXPECT_FALSE(palette.visible());
  clock.step(std::chrono::milliseconds(1));
  EXPECT_TRUE(palette.visible());

  palette.addFileOperation(second);
  EXPECT_EQ(palette.windowFrame().height - one.height, 64 + 2);
  EXPECT_EQ(palette.windowFrame().y, one.y);
  palette.removeFileOperation(first.get());
  palette.removeFileOperation(second.get());
  EXPECT_FALSE(palette.visible());  // at once, and the pending show never comes
  // Twice the delay, so a show left pending by either removal would have come by now.
  clock.step(std::chrono::milliseconds(500));
  EXPECT_FALSE(palette.visible());
  palette.removeFileOperation(nullptr);
}

TEST(OperationsPalette, RowsTextsStopButtonAndFinishNotice) {
  test::SteppedMainQueueClock clock;
  std::vector<std::pair<std::string, std::string>> notices;
  ODFileOperationsPalette::setUserNotificationHook(
      [&](const std::string& title, const std::string& text) { notices.emplace_back(title, text); });
  ODFileOperationsPalette palette;
  auto op = HeldOperation::make({"a", "b", "c", "d"});
  palette.addFileOperation(op);
  op->start();
  ASSERT_TRUE(test::pumpUntil([&] { return op->working; }));
  op->finishCurrent();
  ODFileOperationRow row = palette.rowAt(0);
  EXPECT_EQ(row.title, "Hold");
  EXPECT_DOUBLE_EQ(row.progress, 25);
  EXPECT_TRUE(row.cancelEnabled);

  const ODPaletteRect stop = ODFileOperationProgressCell::cancelIconRectForBounds(palette.cellFrame(0));
  // The bar starts at 2 and is 20 narrower than the cell; 4 further on puts the button at width −
  // 14, and 34 − 2 gives y 32.
  EXPECT_EQ(stop, (ODPaletteRect{palette.windowFrame().width - 18 + 4, 32, 14, 14}));
  EXPECT_EQ(palette.toolTipAt(0, stop.x + 1, stop.y + 1).value_or("-"), "Cancel");
  EXPECT_FALSE(palette.toolTipAt(0, 5, 5));
  palette.clickAt(0, 5, 5);  // anywhere but the stop button: nothing
  EXPECT_FALSE(op->canceled());
  palette.clickAt(0, stop.x + 2, stop.y + 2);
  EXPECT_TRUE(op->canceled());
  EXPECT_FALSE(palette.rowAt(0).cancelEnabled);  // cancelled, not yet finished
  // Cancelling does not end the item being held; the run finishes, and its row goes, once that
  // item is done.
  op->finishCurrent();
  ASSERT_TRUE(test::pumpUntil([&] { return palette.numberOfRows() == 0; }));
  EXPECT_TRUE(notices.empty());  // a cancelled run tells nobody

  auto done = HeldOperation::make({"x"});
  palette.addFileOperation(done);
  // The notice is sent only if the palette was visible at the finish, so the show must come first.
  clock.step(std::chrono::milliseconds(250));
  done->start();
  ASSERT_TRUE(test::pumpUntil([&] { return done->working; }));
  done->finishCurrent();
  ASSERT_TRUE(test::pumpUntil([&] { return palette.numberOfRows() == 0; }));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], (std::pair<std::string, std::string>{"Hold", "Operation finished"}));
  // The hook is static and refers to the local notices, so it must not outlive the test.
  ODFileOperationsPalette::setUserNotificationHook(nullptr);
}

}  // namespace
}  // namespace od
