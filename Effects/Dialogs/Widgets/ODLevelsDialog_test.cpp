#include "Effects/Dialogs/Widgets/ODLevelsDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <cmath>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

class LevelsDialogWindow : public testsupport::DataBridgeCommands {};

bool isBlack(QRgb c) { return qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40; }

// A grey ramp of even levels only: the histogram has bars at even levels, none at odd.
TEST_F(LevelsDialogWindow, GrabShowsBarsAndKnobsAtTheComputedX) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ensureTestApplication();
  pillow("row = (np.arange(256) // 2 * 2).astype(np.uint8)\n"
         "px = np.repeat(np.tile(row, (10, 1))[:, :, None], 3, axis=2)\n"
         "Image.fromarray(px, 'RGB').save(d + '/ramp.png')\n");
  auto doc = open("ramp.png");
  ASSERT_TRUE(doc);
  ODLevelsDialog dialog;
  dialog.setDocumentData(doc);
  ASSERT_TRUE(dialog.window());
  dialog.prepareToShow();
  ODLevelsView* view = dialog.levelsView();
  ASSERT_TRUE(view);
  EXPECT_EQ(dialog.lowTextField()->text(), "0");
  EXPECT_EQ(dialog.middleTextField()->text(), "1.00");

  QImage shot = view->grab().toImage();
  const double ratio = shot.devicePixelRatio();
  auto pixel = [&](double x, double y) { return shot.pixel(int(x * ratio), int(y * ratio)); };
  const QRgb background = pixel(view->xOfLevel(101), view->baseLineY() - 60);
  const QRgb bar = pixel(view->xOfLevel(100), view->baseLineY() - 60);
  EXPECT_NE(bar, background);  // level 100 holds 10 × 2 pixels' worth, 101 none
  EXPECT_NE(pixel(view->xOfLevel(254), view->baseLineY() - 100), pixel(view->xOfLevel(253), view->baseLineY() - 100));
  // The black knob under level 0, the white one under 255.
  EXPECT_TRUE(isBlack(pixel(0 + 5.5, view->height() - 2)));

  int changes = 0;
  dialog.onParametersDidChange = [&] { ++changes; };
  dialog.lowTextField()->setText("100");
  emit dialog.lowTextField()->editingFinished();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dialog.dialogState()->low(), 100);
  shot = view->grab().toImage();
  EXPECT_TRUE(isBlack(pixel(100 + 5.5, view->height() - 2)));
  EXPECT_FALSE(isBlack(pixel(5.5, view->height() - 2)));
  EXPECT_EQ(dialog.middleTextField()->text(), "1.00");  // the midtone kept its place
  // The after square is the levels of the before square (black point 100).
  ASSERT_TRUE(dialog.beforeBitmapData() && dialog.afterBitmapData());
  CGContextRef b = dialog.beforeBitmapData(), a = dialog.afterBitmapData();
  const auto* bp = static_cast<const std::uint8_t*>(CGBitmapContextGetData(b));
  const auto* ap = static_cast<const std::uint8_t*>(CGBitmapContextGetData(a));
  ASSERT_EQ(CGBitmapContextGetWidth(a), 10u);  // the square: the picture's 10 rows
  for (std::size_t x : {0u, 4u, 9u}) {
    const int before = bp[4 * x + 1];
    const int expected = before <= 100 ? 0 : int(std::lround((before - 100) * 255.0 / 155.0));
    EXPECT_NEAR(ap[4 * x + 1], expected, 1) << x << " before " << before;
  }
  dialog.prepareToClose();
}

}  // namespace
}  // namespace od
