/*
 * Builds a palette with a quarter-done and a half-done operation and moves time with a stepped
 * clock to see when the window appears and grows. The grabbed window and the palette's own bar
 * rectangles then go to a Python script, which prints one filled percentage per bar. Those figures
 * are compared with the operations' progress, so layout and drawing are checked against each
 * other.
 */
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"

#include <gtest/gtest.h>

#include <QImage>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::HeldOperation;


// Returns an operation with done objects finished and the next one in work: four objects and done
// 1 leave "a" finished and "b" held, which is 25 percent. Keep done below the number of objects,
// since each finish is followed by a wait for the next object.
std::shared_ptr<HeldOperation> runningOperation(std::vector<std::string> objects, int done) {
  auto op = HeldOperation::make(std::move(objects));
  op->start();
  EXPECT_TRUE(test::pumpUntil([&] { return op->working; }));
  for (int i = 0; i < done; ++i) {
    op->finishCurrent();
    EXPECT_TRUE(test::pumpUntil([&] { return op->working; }));
  }
  return op;
}

// The window shows 0.25 s after its first row, grows by a row and 2 points with the
// second keeping its top, draws each bar at (x + 2, y + 34, w - 20, 12) filled to its
// percentage (read back from the grabbed window by numpy), and hides at once.
TEST(OperationsPaletteWindow, FollowsItsRowsAndFillsEachBarToItsProgress) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::havePythonModule("numpy"), "Debian's python3-pil and python3-numpy");
  ensureTestApplication();
  test::SteppedMainQueueClock clock;
  ODFileOperationsPalette palette;
  palette.setWindowFrame({60, 80, 400, 0});
  ODFileOperationsPaletteWindow window(palette);
  auto quarter = runningOperation({"a", "b", "c", "d"}, 1);
  auto half = runningOperation({"e", "f"}, 1);
  palette.addFileOperation(quarter);
  EXPECT_FALSE(window.isVisible());
  clock.step(std::chrono::milliseconds(250));
  EXPECT_TRUE(window.isVisible());
  // Taken with one row showing, so that the later difference in height comes from the second row
  // alone.
  const QRect one = window.geometry();
  palette.addFileOperation(half);
  clock.step(std::chrono::milliseconds(250));
  EXPECT_EQ(window.geometry().height() - one.height(), int(palette.rowHeight()) + 2);
  EXPECT_EQ(window.geometry().top(), one.top());

  test::ScratchFolder folder;
  const QImage grabbed = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
  ASSERT_TRUE(grabbed.save(QString::fromStdString(folder.file("palette.png"))));
  std::string args = folder.file("palette.png");
  // Each bar adds four numbers, x, y, width and height, in the order in which the script unpacks
  // them.
  for (std::size_t row = 0; row < 2; ++row) {
    const ODPaletteRect bar = ODFileOperationProgressCell::progressRectForBounds(palette.cellFrame(row));
    args += " " + std::to_string(int(bar.x)) + " " + std::to_string(int(bar.y)) + " " + std::to_string(int(bar.width)) +
            " " + std::to_string(int(bar.height));
  }
  const QColor fill = ODFileOperationsPaletteWindow::progressFillColor();
  // A column counts as filled when all its pixels lie within 2 of the fill colour. Comparing that
  // count with the columns that have any such pixel rejects a ragged edge, and the pixel rows just
  // above and below the bar must have none.
  const std::string script =
      "import sys\nimport numpy as np\nfrom PIL import Image\n"
      "img = np.asarray(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
      "fill = np.array([" + std::to_string(fill.red()) + "," + std::to_string(fill.green()) + "," +
      std::to_string(fill.blue()) + "])\n"
      "a = [int(v) for v in sys.argv[2:]]\n"
      "for i in range(0, len(a), 4):\n"
      "    x, y, w, h = a[i:i + 4]\n"
      "    region = img[y:y + h, x:x + w]\n"
      "    filled = np.all(np.abs(region - fill) <= 2, axis=2)\n"
      "    assert filled.all(axis=0).sum() == filled.any(axis=0).sum(), 'ragged fill'\n"
      "    outside = np.all(np.abs(img[y - 1, x:x + w] - fill) <= 2, axis=1).any() or "
      "np.all(np.abs(img[y + h, x:x + w] - fill) <= 2, axis=1).any()\n"
      "    assert not outside, 'fill outside the bar'\n"
      "    print(round(100.0 * filled.all(axis=0).sum() / w, 1))\n";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(folder.file("bars.py")) << script;
  bool ok = false;
  const std::string out = test::captureCommand("/usr/bin/python3 " + folder.file("bars.py") + " " + args, &ok);
  ASSERT_TRUE(ok) << out;
  std::istringstream lines(out);
  // A number missing from the output leaves a value far from 25 and 50, so the checks below fail.
  double first = -1, second = -1;
  lines >> first >> second;
  // One pixel column of the 380 wide bar is about 0.26 percent; the extra 0.1 covers the script's
  // rounding to one decimal.
  EXPECT_NEAR(first, 25.0, 100.0 / 380 + 0.1);
  EXPECT_NEAR(second, 50.0, 100.0 / 380 + 0.1);

  palette.removeFileOperation(quarter.get());
  palette.removeFileOperation(half.get());
  EXPECT_FALSE(window.isVisible());
  // Both operations still hold an object in work, so each is cancelled and then released before
  // the wait for their end.
  for (auto& op : {quarter, half}) {
    op->cancel();
    op->finishCurrent();
  }
  test::pumpUntil([&] { return quarter->finished() && half->finished(); });
}

}  // namespace
}  // namespace od
