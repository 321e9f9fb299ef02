#include <gtest/gtest.h>

#include <QImage>

#include "Effects/Dialogs/Widgets/ODLevelsView.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// The composer's levels views keep the dialogs' drawing with their own look: a dark
// histogram area 258 points wide in a black frame without grid, and an 8-point bar.
TEST(ImageAdjustmentLevelsViews, ComposerLookOverTheDialogsDrawing) {
  ensureTestApplication();
  ODImageAdjustmentLevelsView levels;
  levels.state().updateValues();
  QImage shot = levels.grab().toImage();
  const double ratio = shot.devicePixelRatio();
  auto pixel = [&](const QImage& image, double x, double y) {
    return image.pixel(int(x * ratio), int(y * ratio));
  };
  const double x0 = levels.xOfLevel(0), y0 = levels.baseLineY();
  // Inside the area: the background colour, also where the dialogs' grid runs (level 32).
  for (double level : {20.0, 32.0, 200.0}) {
    const QRgb c = pixel(shot, levels.xOfLevel(level) + 0.5, y0 - 64.5);
    EXPECT_NEAR(qRed(c), 46, 2) << level;
    EXPECT_EQ(qRed(c), qBlue(c)) << level;
  }
  // The frame: black just outside the 258-point area, on both sides.
  EXPECT_LT(qRed(pixel(shot, x0 - 1, y0 - 64)), 20);
  EXPECT_LT(qRed(pixel(shot, x0 + 257, y0 - 64)), 20);

  // The dialogs' view: light grey where it erases, a grid, no frame.
  ODLevelsViewStyle dialogs;
  dialogs.look.eraseHistogramBackground = true;
  ODLevelsView plain(nullptr, dialogs);
  QImage plainShot = plain.grab().toImage();
  EXPECT_NEAR(qRed(pixel(plainShot, plain.xOfLevel(20) + 0.5, plain.baseLineY() - 70.5)), 211, 2);

  ODImageAdjustmentOutLevelsView out;
  ODOutLevelsView standard;
  EXPECT_EQ(standard.height() - out.height(), 11);  // 19 - 8
  QImage bar = out.grab().toImage();
  const double barY = out.height() - 9 - 4;
  EXPECT_LT(qRed(pixel(bar, 8, barY)), 40);
  EXPECT_GT(qRed(pixel(bar, 255, barY)), 215);
  EXPECT_STREQ(out.style().rightKnob, "hndl_drop");
  EXPECT_STREQ(levels.style().middleKnob, "hndl_drop_grey");
}

}  // namespace
}  // namespace od
