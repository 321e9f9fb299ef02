/*
 * Drives the Mordane dialog with simulated mouse clicks and checks the caller's record, the drawn
 * preview and the copied text against one another. The steps depend on their order, because later
 * checks use the values left by earlier clicks. The expected preview is computed outside the
 * dialog from a copy of the record, so both results must agree pixel for pixel.
 */
#include "Effects/Dialogs/Widgets/ODEditMordaneDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <cstring>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Effects/Dialogs/Widgets/ODXRGBImages.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

class MordaneDialogWindow : public testsupport::DataBridgeCommands {};

// Turns a polar position around the control's centre into a widget point. Angles run
// counter-clockwise with y upwards, so y is subtracted from the height at the end.
QPoint pointAt(ODMordaneCircleView* w, double radius, double angleDegrees) {
  const double a = angleDegrees * 3.14159265358979323846 / 180;
  const QPointF c = w->hitCentre();
  return QPoint(int(std::lround(c.x() + radius * std::cos(a))), int(std::lround(w->height() - (c.y() + radius * std::sin(a)))));
}

TEST_F(MordaneDialogWindow, ControlsEditTheRecordThePreviewShowsAndCopyReadsIt) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  ensureTestApplication();
  pillow("rng = np.random.default_rng(3)\n"
         "Image.fromarray(rng.integers(0, 256, (90, 160, 3), dtype=np.uint8), 'RGB').save(d + '/noise.png')\n");
  auto doc = open("noise.png");
  ASSERT_TRUE(doc);
  auto rec = std::make_unique<MordaneRec>();
  auto dialog = ODEditMordaneDialog::editMordaneDialog(doc, rec.get());
  ASSERT_TRUE(dialog->window());
  EXPECT_EQ(mordaneSettingsText(*rec), "0.00,80.00,0.00,0.00,0.00,0.00");

  // Left control, right rim: brightness 200 and contrast 100 in control units.
  QTest::mouseClick(dialog->leftView(), Qt::LeftButton, {}, pointAt(dialog->leftView(), kMordaneSideRadius, 0));
  EXPECT_EQ(rec->brightness, 50);
  EXPECT_EQ(rec->contrast, 80);
  // Top control beyond the rim: factor 1.
  QTest::mouseClick(dialog->topView(), Qt::LeftButton, {}, pointAt(dialog->topView(), 150, 120));
  EXPECT_EQ(rec->factor, 1);
  // Rounding to whole pixels moves the point by up to 0.7 pixel, about 0.3 degrees at distance
  // 150.
  EXPECT_NEAR(rec->alpha, 120, 1);
  QTest::mouseClick(dialog->rightView(), Qt::LeftButton, {}, pointAt(dialog->rightView(), 27, 60));
  // At distance 27 the same rounding changes the factor by about 0.013, within the tolerance.
  EXPECT_NEAR(rec->tintFactor, 0.5, 0.03);

  // The preview is the engine's conversion of the same record.
  CGContextRef c = doc->newImageContext();
  const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(c)), h = std::int64_t(CGBitmapContextGetHeight(c));
  const std::int64_t stride = std::int64_t(CGBitmapContextGetBytesPerRow(c));
  std::vector<std::uint8_t> px(std::size_t(stride * h));
  // The pixels are copied out before the release because the data pointer belongs to the context.
  std::memcpy(px.data(), CGBitmapContextGetData(c), px.size());
  CGContextRelease(c);
  // The tables are computed on a copy, so the record the dialog still edits stays as the clicks
  // left it.
  auto copy = std::make_unique<MordaneRec>(*rec);
  computeMordaneToneCurve(copy.get());
  computeMordaneTintTables(copy.get());
  applyMordaneToRows(copy.get(), px.data(), stride, w, h);
  EXPECT_EQ(dialog->previewView()->shownBitmap(), rgbImageFromXRGBRows(px.data(), stride, int(w), int(h)));

  dialog->copyToClipboard();
  const std::string copied = mordaneSettingsText(*rec);
  auto pasted = generalPasteboard()->dataForType(kODPasteboardTypeString);
  ASSERT_TRUE(pasted);
  EXPECT_EQ(std::string(pasted->begin(), pasted->end()), copied);

  dialog->defaultValues();
  dialog->copyToClipboard();
  pasted = generalPasteboard()->dataForType(kODPasteboardTypeString);
  ASSERT_TRUE(pasted);
  // The defaults must give the same text as the untouched record at the start.
  EXPECT_EQ(std::string(pasted->begin(), pasted->end()), "0.00,80.00,0.00,0.00,0.00,0.00");
  EXPECT_EQ(dialog->topView()->radius(), 0);
}

}  // namespace
}  // namespace od
