/*
 * Drives the size dialogs from end to end: each test hands the runner a script, runs a dialog
 * modally, and lets the script type and click in the window. An edit travels from the control into
 * the dialog's state, and the refreshed controls show the result. Texts, tooltips and enabled
 * flags are checked inside the script, the state after the run returns. The script and the OK
 * choice stay on the shared runner until replaced, so both must be set before the run they are
 * meant for.
 */
#include "Controllers/Dialogs/ODSizeDialogs.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "Controllers/Dialogs/DialogTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"

namespace od {
namespace {

// Types the text into the field the way a user does: replace, then leave the field.
void type(QLineEdit* field, const QString& text) {
  // A fatal assertion leaves only this helper; the script that called it carries on with its next
  // line.
  ASSERT_NE(field, nullptr);
  field->setText(text);
  // QLineEdit::setText does not emit editingFinished, so without this line the dialog would never
  // take the new text.
  emit field->editingFinished();
}

// Finds a field through its label's buddy, so the label text must match exactly, colon included.
// The result is null when no label matches or the buddy is not a line edit.
QLineEdit* fieldAfterLabel(QDialog& window, const QString& label) {
  for (QLabel* l : window.findChildren<QLabel*>())
    if (l->text() == label)
      return qobject_cast<QLineEdit*>(l->buddy());
  return nullptr;
}

class SizeDialogWindows : public ScriptedDialogTest {};

TEST_F(SizeDialogWindows, ScaleDialogTypedPercentAndCancelledFocus) {
  ODPictureSizeScaleDialog dialog(1001, 500, 72, 72, 32, ODPictureSizeScaleState::kNoFilm, false);
  runner_->script = [](ODWindowController&, QDialog& w) {
    // 50% of 1001 is 500.5: the pixel field shows 501 while the state keeps the fraction. The
    // height follows the width's percentage, 500 to 250.
    type(fieldAfterLabel(w, "Width (%):"), "50");
    EXPECT_EQ(fieldAfterLabel(w, "Width (pixels):")->text(), "501");
    EXPECT_EQ(fieldAfterLabel(w, "Height (pixels):")->text(), "250");
  };
  ASSERT_TRUE(dialog.runModalForHostWindow(nullptr));
  EXPECT_DOUBLE_EQ(dialog.state().dimensionWidthInPixel(), 500.5);

  ODPictureSizeScaleDialog edit(1000, 2000, 72, 72, 32, ODPictureSizeScaleState::kNoFilm, false);
  // Stays false for the third dialog below as well.
  runner_->pressOk = false;
  runner_->script = [](ODWindowController&, QDialog& w) {
    type(fieldAfterLabel(w, "Height (%):"), "25");
    // 250 x 500 pixels at 4 bytes each make 500,000 bytes, so a KB here is 1000 bytes.
    EXPECT_EQ(w.findChild<QLabel*>("dimensionMemory")->text(), "500.0 KB at 250x500 pixel, 25.0%");
  };
  EXPECT_FALSE(edit.runModalForHostWindow(nullptr));

  ODPictureSizeScaleDialog next(1000, 2000, 72, 72, 32, ODPictureSizeScaleState::kNoFilm, true);
  runner_->script = [&next](ODWindowController&, QDialog& w) {
    // The focus returns to the field edited last, even though that dialog was cancelled.
    EXPECT_EQ(next.focusField(), fieldAfterLabel(w, "Height (%):"));
    EXPECT_EQ(w.windowTitle(), "Scale with last values");
  };
  next.runModalForHostWindow(nullptr);
}

TEST_F(SizeDialogWindows, CanvasDialogEnablesOkOnlyForANewSize) {
  ODPictureCanvasSizeDialog dialog(600, 400, 300, 300, 32);
  runner_->pressOk = false;
  runner_->script = [&dialog](ODWindowController&, QDialog& w) {
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    test::MenuWalk walk;
    test::walkControls(&w, QStringLiteral("Canvas Size"), walk);
    test::expectEveryReason("the canvas at its own size", walk);
    type(fieldAfterLabel(w, "Width:"), "700");
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.okButton()->accessibleDescription(), "") << "the reason goes with the disable";
    // The anchors are numbered row by row, three to a row. With the anchor at 8, the bottom right,
    // cell 4 lies diagonally above it and gets the top left arrow; cell 0 is two steps away and
    // gets none.
    w.findChild<QToolButton*>("anchor8")->click();
    EXPECT_EQ(w.findChild<QToolButton*>("anchor4")->toolTip(), "CanvasArrow_Top_Left");
    EXPECT_EQ(w.findChild<QToolButton*>("anchor0")->toolTip(), "");
  };
  dialog.runModalForHostWindow(nullptr);
  // The run was cancelled, yet the state holds 700: edits reach it as they are made, not on OK.
  EXPECT_EQ(dialog.state().outputWidthInPixel(), 700);
}

// The steppers beside the fields step the shown number, held in the field's range and
// by the setters' rules: resolution 72 -> 73 and never below 20, canvas width 600 -> 601.
TEST_F(SizeDialogWindows, SteppersStepTheShownNumber) {
  const auto click = [](QDialog& w, const char* stepper, const char* arrow, int times = 1) {
    QWidget* s = w.findChild<QWidget*>(stepper);
    ASSERT_NE(s, nullptr) << stepper;
    // The arrows have the same names in each stepper, so the search starts from the stepper and
    // not from the window.
    auto* button = s->findChild<QToolButton*>(arrow);
    ASSERT_NE(button, nullptr) << arrow;
    for (int i = 0; i < times; ++i) button->click();
  };
  ODPictureResolutionDialog resolution(72, 96);
  runner_->script = [&](ODWindowController&, QDialog& w) {
    click(w, "xDpiStepper", "increment");
    EXPECT_EQ(fieldAfterLabel(w, "Horizontal (ppi):")->text(), "73.00");
    type(fieldAfterLabel(w, "Vertical (ppi):"), "21");
    // The first click goes from 21 to 20; the other two are held at the lower limit.
    click(w, "yDpiStepper", "decrement", 3);
    EXPECT_EQ(fieldAfterLabel(w, "Vertical (ppi):")->text(), "20.00");
    EXPECT_FALSE(w.findChild<QWidget*>("unifiedStepper")->isEnabled()) << "off while the axes are apart";
  };
  ASSERT_TRUE(resolution.runModalForHostWindow(nullptr));
  EXPECT_DOUBLE_EQ(resolution.state().xDpi(), 73);
  EXPECT_DOUBLE_EQ(resolution.state().yDpi(), 20);

  ODPictureCanvasSizeDialog canvas(600, 400, 300, 300, 32);
  runner_->script = [&](ODWindowController&, QDialog& w) {
    click(w, "outputWidthStepper", "increment");
    EXPECT_EQ(fieldAfterLabel(w, "Width:")->text(), "601");
    click(w, "outputHeightStepper", "decrement", 2);
  };
  ASSERT_TRUE(canvas.runModalForHostWindow(nullptr));
  EXPECT_EQ(canvas.state().outputWidthInPixel(), 601);
  EXPECT_EQ(canvas.state().outputHeightInPixel(), 398);
}

TEST_F(SizeDialogWindows, ResolutionMarginsDisplayAndSplitWindows) {
  ODPictureResolutionDialog resolution(72, 96);
  runner_->script = [](ODWindowController&, QDialog& w) {
    EXPECT_FALSE(fieldAfterLabel(w, "Resolution (ppi):")->isEnabled());
    // 10 is raised to the minimum of 20, and the vertical value keeps its 96.
    type(fieldAfterLabel(w, "Horizontal (ppi):"), "10");
    EXPECT_EQ(fieldAfterLabel(w, "Horizontal (ppi):")->text(), "20.00");
  };
  ASSERT_TRUE(resolution.runModalForHostWindow(nullptr));
  EXPECT_DOUBLE_EQ(resolution.state().xDpi(), 20);
  EXPECT_DOUBLE_EQ(resolution.state().yDpi(), 96);

  ODBordertrimizeDialog margins(1000, 500, 100, 100, ArchivedColor::colorWithCalibratedRed(1, 0, 0, 1));
  runner_->script = [&margins](ODWindowController&, QDialog& w) {
    bool wellShowsTheBackground = false;
    for (QPushButton* b : w.findChildren<QPushButton*>())
      wellShowsTheBackground |= b->styleSheet().contains("#ff0000");
    EXPECT_TRUE(wellShowsTheBackground);
    // 1000 - 1200 leaves a width of -200. The preview turns red, but OK still goes through with
    // the margin as typed.
    type(fieldAfterLabel(w, "Left:"), "-1200");
    EXPECT_EQ(margins.horizontalPreview()->text(), "-200");
    EXPECT_TRUE(margins.horizontalPreview()->styleSheet().contains("red"));
  };
  ASSERT_TRUE(margins.runModalForHostWindow(nullptr));
  EXPECT_EQ(margins.state().leftMarginSizeInPixel(), -1200);

  ODChangeSizeNonProportionalDialog display(640, 480, 1.5, 1.0);
  runner_->script = [](ODWindowController&, QDialog& w) {
    EXPECT_EQ(fieldAfterLabel(w, "Width (screen pixels):")->text(), "960");
    // The factor is the typed size over the image size: 640 / 640 gives 1.0. For the height, 99999
    // / 480 is about 208, which is held at 50.
    type(fieldAfterLabel(w, "Width (screen pixels):"), "640");
    type(fieldAfterLabel(w, "Height (screen pixels):"), "99999");
  };
  ASSERT_TRUE(display.runModalForHostWindow(nullptr));
  EXPECT_DOUBLE_EQ(display.state().displayFactorX(), 1.0);
  EXPECT_DOUBLE_EQ(display.state().displayFactorY(), 50.0);

  // This dialog's factor is a percentage, unlike the plain ratios above, and tops out at 5000.
  ODChangeSizeProportionalDialog zoom(150);
  runner_->script = [](ODWindowController&, QDialog& w) { type(fieldAfterLabel(w, "Display size (%):"), "10000"); };
  ASSERT_TRUE(zoom.runModalForHostWindow(nullptr));
  EXPECT_DOUBLE_EQ(zoom.state().displayFactor(), 5000);

  ODSplitDialog split;
  // Drops the zoom script, which would look for a label that belongs to the other window.
  runner_->script = {};
  // Starts from 0 so that the 1 read afterwards must come from this run.
  ODUserDefaultsBridge::sharedUserDefaults()->setSplit(0);
  ASSERT_TRUE(split.runModalForHostWindow(nullptr));
  EXPECT_EQ(ODUserDefaultsBridge::sharedUserDefaults()->split(), 1);
}

TEST_F(SizeDialogWindows, NewImageDialogShowsItsFieldsFilled) {
  auto dialog = ODNewDocumentDialog::imageNewDocumentDialog();
  QImage grab;
  runner_->script = [&grab](ODWindowController&, QDialog& w) {
    EXPECT_EQ(fieldAfterLabel(w, "Width:")->text(), "1024");
    EXPECT_EQ(fieldAfterLabel(w, "Height:")->text(), "768");
    EXPECT_EQ(fieldAfterLabel(w, "Resolution (ppi):")->text(), "72");
    // 1024 x 768 x 4 bytes is 3,145,728, shown as 3.1 MB in units of a million bytes.
    EXPECT_EQ(w.findChild<QLabel*>("memoryUsage")->text(), "3.1 MB (1024 x 768 pixels)");
    w.adjustSize();
    // Taken while the script has the window; the image is a copy that can be examined after the
    // dialog closes.
    grab = w.grab().toImage();
  };
  ASSERT_TRUE(dialog->runModalForHostWindow(nullptr));
  ASSERT_FALSE(grab.isNull());
  // The grab shows text: more than one colour in the field rows.
  int dark = 0;
  // Counts the dark pixels, with a gray value under 100; a blank light window would have none and
  // fail the check below.
  for (int y = 0; y < grab.height(); ++y)
    for (int x = 0; x < grab.width(); ++x)
      if (qGray(grab.pixel(x, y)) < 100)
        ++dark;
  EXPECT_GT(dark, 50);
  EXPECT_EQ(ODDialogState::standardDefaults()->integerForKey("ODDefaultBitsProPixel"), 32);
}

}  // namespace
}  // namespace od
