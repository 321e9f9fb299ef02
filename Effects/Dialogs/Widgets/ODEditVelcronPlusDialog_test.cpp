/*
 * Drives the Velcron dialog with simulated clicks on a generated image and checks the outcome in
 * three places: the preview's pixels, the two parameter records and the undo and redo buttons. The
 * fixture builds the document, the records and the dialog; each test then clicks controls at polar
 * positions. Pixel checks rerun the correction engine on the document with copies of the current
 * records and demand an identical image. The dialog edits the fixture's records in place, so the
 * tests read results straight from them, and a pending preview must be computed before its pixels
 * are compared.
 */
#include "Effects/Dialogs/Widgets/ODEditVelcronPlusDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Effects/Dialogs/Widgets/ODXRGBImages.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

class VelcronDialogWindow : public testsupport::DataBridgeCommands {
 protected:
  void SetUp() override {
    testsupport::DataBridgeCommands::SetUp();
    OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
    ensureTestApplication();
    // The fixed seed makes the noise the same in each run. The flat 10 x 10 corner gives the
    // eyedropper test a colour known in advance.
    pillow("rng = np.random.default_rng(7)\n"
           "px = rng.integers(0, 256, (120, 200, 3), dtype=np.uint8)\n"
           "px[:10, :10] = (230, 30, 20)\n"
           "Image.fromarray(px, 'RGB').save(d + '/noise.png')\n");
    doc = open("noise.png");
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
    // document or preview.
    ASSERT_TRUE(doc);
    dialog = ODEditVelcronPlusDialog::editVelcronPlusDialog(doc, parms.get(), parms2.get());
    ASSERT_TRUE(dialog->window());
    preview = dialog->previewView();
    ASSERT_TRUE(preview);
    preview->computeNow();
  }

  /// The engine run of both records over the document's own pixels, as RGB rows.
  QImage engineResult() {
    // The context is the caller's to release. Its rows are copied whole, padding included, because
    // the correction below works in place on the buffer.
    CGContextRef c = doc->newImageContext();
    const std::int64_t w = std::int64_t(CGBitmapContextGetWidth(c)), h = std::int64_t(CGBitmapContextGetHeight(c));
    const std::int64_t stride = std::int64_t(CGBitmapContextGetBytesPerRow(c));
    std::vector<std::uint8_t> px(std::size_t(stride * h));
    std::memcpy(px.data(), CGBitmapContextGetData(c), px.size());
    CGContextRelease(c);
    auto a = std::make_unique<VelcronParms>(*parms);
    auto b = std::make_unique<VelcronParms>(*parms2);
    // Order matters: the second record corrects the output of the first. Working on copies keeps
    // the engine run from touching the records the tests compare byte for byte.
    for (VelcronParms* p : {a.get(), b.get()}) {
      computeVelcronCorrection(p);
      applyVelcronCorrection(p, px.data(), stride, w, h, kVelcronLayoutXRGB8);
    }
    return rgbImageFromXRGBRows(px.data(), stride, int(w), int(h));
  }

  // Turns a polar position around a y-up centre into a widget pixel. Qt's y grows downwards, so
  // the height is subtracted: at 90 degrees the point lies above the centre, at height - (centre y
  // + radius).
  QPoint pointAt(QWidget* w, QPointF centreUp, double radius, double angleDegrees) {
    const double a = angleDegrees * 3.14159265358979323846 / 180;
    return QPoint(int(std::lround(centreUp.x() + radius * std::cos(a))),
                  int(std::lround(w->height() - (centreUp.y() + radius * std::sin(a)))));
  }

  // The dialog keeps raw pointers to both records. Members are destroyed in reverse order, so
  // declaring the records first lets them outlive it.
  std::unique_ptr<VelcronParms> parms = std::make_unique<VelcronParms>();
  std::unique_ptr<VelcronParms> parms2 = std::make_unique<VelcronParms>();
  std::shared_ptr<ODImageDocumentDataBridge> doc;
  std::unique_ptr<ODEditVelcronPlusDialog> dialog;
  ODVelcronPlusView* preview = nullptr;
};

TEST_F(VelcronDialogWindow, PreviewEqualsTheEngineOnBothRecords) {
  // An image smaller than the preview area is shown pixel for pixel, never enlarged.
  EXPECT_EQ(preview->previewPixels(), QSize(200, 120));
  // QImage equality also compares formats, hence the conversion before the check.
  EXPECT_EQ(preview->shownBitmap().convertToFormat(QImage::Format_RGB888), engineResult());

  // A tint and a warmer field point: still the engine's result of the new records.
  QTest::mouseClick(dialog->rightView(), Qt::LeftButton, {},
                    pointAt(dialog->rightView(), dialog->rightView()->hitCentre(), 27, 200.7));
  // The click is rounded to a whole pixel, so factor and angle are only near the requested
  // position.
  EXPECT_NEAR(parms->mTintFactor, 0.5, 0.02);
  EXPECT_NEAR(parms->mTintAngle, 200, 2);
  preview->computeNow();
  EXPECT_EQ(preview->shownBitmap().convertToFormat(QImage::Format_RGB888), engineResult());

  // At zoom 1 the image still fits: the same pixels.
  dialog->slider()->setFocus();
  // The knob's travel ends at x 112, so a click at 130 is held at exactly 1.
  QTest::mouseClick(dialog->slider(), Qt::LeftButton, {}, QPoint(130, 15));
  EXPECT_EQ(preview->zoom(), 1);
  preview->computeNow();
  EXPECT_EQ(preview->shownBitmap().convertToFormat(QImage::Format_RGB888), engineResult());
}

TEST_F(VelcronDialogWindow, ControlsEditTheRecordAndUndoRestoresIt) {
  const auto start = std::make_unique<VelcronParms>(*parms);
  // isVisibleTo tells whether the button would show if the window did, so the window need not be
  // on screen.
  EXPECT_FALSE(dialog->undoButton()->isVisibleTo(dialog->window()));
  EXPECT_FALSE(dialog->redoButton()->isVisibleTo(dialog->window()));

  ODVelcronSetTopView* top = dialog->topView();
  // Far right of the circle: the arrow at 45 degrees, correction 200.
  QTest::mouseClick(top, Qt::LeftButton, {}, pointAt(top, top->hitCentre(), 135, 0));
  EXPECT_EQ(preview->correction(), 200);
  EXPECT_DOUBLE_EQ(top->control().redAngle, 45);
  // The left control's top rim: brightness 100, contrast 200.
  ODVelcronSetLeftView* left = dialog->leftView();
  QTest::mouseClick(left, Qt::LeftButton, {}, pointAt(left, left->hitCentre(), kVelcronLeftRadius, 90));
  EXPECT_EQ(preview->brightness(), 100);
  EXPECT_EQ(preview->contrast(), 200);
  EXPECT_TRUE(dialog->undoButton()->isVisibleTo(dialog->window()));

  // One click is one undo step: this takes back the left control alone and leaves the correction
  // at 200. The second undo must bring back the starting record byte for byte.
  dialog->undoPressed();
  EXPECT_NE(preview->contrast(), 200);
  EXPECT_EQ(preview->correction(), 200);
  EXPECT_TRUE(dialog->redoButton()->isVisibleTo(dialog->window()));
  dialog->undoPressed();
  EXPECT_EQ(std::memcmp(parms.get(), start.get(), sizeof(VelcronParms)), 0);
  EXPECT_FALSE(dialog->undoButton()->isVisibleTo(dialog->window()));
  dialog->redoPressed();
  EXPECT_EQ(preview->correction(), 200);
  dialog->redoPressed();
  EXPECT_EQ(preview->contrast(), 200);
  EXPECT_FALSE(dialog->redoButton()->isVisibleTo(dialog->window()));

  // Default values restore the starting correction without an undo entry.
  dialog->defaultValues();
  EXPECT_EQ(preview->correction(), velcronvalues::correctionValue(start->mCorrectionAmount));
  EXPECT_EQ(preview->contrast(), velcronvalues::contrastValue(start->mContrastStrength));
  EXPECT_TRUE(dialog->undoButton()->isVisibleTo(dialog->window()));
  EXPECT_FALSE(dialog->redoButton()->isVisibleTo(dialog->window()));

  // With the preview off the circles are inert; the slider still zooms.
  dialog->setShowPreview(false);
  const auto off = std::make_unique<VelcronParms>(*parms);
  QTest::mouseClick(top, Qt::LeftButton, {}, pointAt(top, top->hitCentre(), 135, 180));
  QTest::mouseClick(left, Qt::LeftButton, {}, pointAt(left, left->hitCentre(), kVelcronLeftRadius, 0));
  EXPECT_EQ(std::memcmp(parms.get(), off.get(), sizeof(VelcronParms)), 0);
  // x 71 is (71 - 30) / 82 = 0.5 of the travel.
  QTest::mouseClick(dialog->slider(), Qt::LeftButton, {}, QPoint(71, 15));
  EXPECT_DOUBLE_EQ(preview->zoom(), 0.5);
}

TEST_F(VelcronDialogWindow, ColourShiftPicksShiftsAndUndoesWithItsMarker) {
  ODVelcronColorShiftView* shift = dialog->colorShiftView();
  dialog->switchToPane2();
  EXPECT_TRUE(dialog->pane2Showing());
  EXPECT_EQ(shift->selectiveStatus(), 0);
  // Before a pick the field ignores clicks.
  const auto before = std::make_unique<VelcronParms>(*parms2);
  QTest::mouseClick(shift, Qt::LeftButton, {}, QPoint(200, 115));
  EXPECT_EQ(std::memcmp(parms2.get(), before.get(), sizeof(VelcronParms)), 0);

  // The red patch at the corner: the 5 x 5 average with its edges repeated is pure patch.
  const VelcronRGB expected = velcronCorrectColor(*parms, parms2.get(), {230, 30, 20});
  // Around (1, 1) the window covers -1 to 3 on both axes; the repeated edge turns -1 into 0, so
  // all 25 samples lie in the patch.
  QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(shift->selectiveStatus(), 1);
  EXPECT_EQ(parms2->baseColor[0], expected.r);
  EXPECT_EQ(parms2->baseColor[1], expected.g);
  EXPECT_EQ(parms2->baseColor[2], expected.b);
  EXPECT_EQ(std::memcmp(parms2->destColor, parms2->baseCorrectedColor, 3), 0);
  EXPECT_EQ(parms2->mDelta, 0);

  // A click on the rim at angle 0: field pixel (255, 128).
  QTest::mouseClick(shift, Qt::LeftButton, {}, QPoint(shift->width() - 1, shift->height() / 2));
  // Rows are 256 pixels of 4 bytes, 1024 in all. The comparison starts at f + 1 because the first
  // byte of a pixel is not a colour channel.
  const std::uint8_t* f = shift->field().data() + 128 * 1024 + 255 * 4;
  EXPECT_EQ(std::memcmp(parms2->destColor, f + 1, 3), 0);
  // mDelta is the sum of the absolute channel differences: shifts of 10, -20 and 5 give 35.
  double delta = 0;
  for (int c = 0; c < 3; ++c) delta += std::abs(int(parms2->destColor[c]) - int(parms2->baseCorrectedColor[c]));
  EXPECT_EQ(parms2->mDelta, delta);
  const double markerRadius = shift->radius();
  std::uint8_t dest[3];
  std::memcpy(dest, parms2->destColor, 3);
  EXPECT_GT(markerRadius, 0.95);

  // Undo returns marker, status and record together; a further undo the pane.
  dialog->undoPressed();
  EXPECT_EQ(shift->selectiveStatus(), 1);
  EXPECT_EQ(shift->radius(), 0);
  dialog->redoPressed();
  EXPECT_DOUBLE_EQ(shift->radius(), markerRadius);
  EXPECT_EQ(std::memcmp(parms2->destColor, dest, 3), 0);
  // The redo put the shift back, so the first undo removes it again and the second leads back to
  // pane 1.
  dialog->undoPressed();
  dialog->undoPressed();
  EXPECT_FALSE(dialog->pane2Showing());
}

}  // namespace
}  // namespace od
