// The scale function's view offscreen: typing stores at once, stored settings reload
// every control, and the enabling follows the reference dimension.
#include "Batch/Views/ODScaleBatchView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Makes the controller through the registry by its class name, as the program's views get theirs,
// and keeps the view on top of it for the length of one test.
class ScaleBatchView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    registerScaleBatchFunctions();
    std::unique_ptr<ODBatchController> made = ODBatchController::batchControllerNamed("ODScaleBatchController");
    // release() hands the object over to controller_. The cast is unchecked and relies on the name
    // above belonging to this class.
    controller_.reset(static_cast<ODScaleBatchController*>(made.release()));
    view_ = std::make_unique<ODScaleBatchView>(*controller_);
    view_->show();
  }
  void TearDown() override {
    // The view goes first because it works on a reference to the controller.
    view_.reset();
    controller_.reset();
  }
  std::unique_ptr<ODScaleBatchController> controller_;
  std::unique_ptr<ODScaleBatchView> view_;
};

TEST_F(ScaleBatchView, TypingStoresAtOnce) {
  QLineEdit* width = view_->widthField();
  width->clear();
  QTest::keyClicks(width, "5");
  // The value is stored after the first key, without Return or a loss of focus.
  EXPECT_EQ(controller_->valueForKeyPath("properties.width"), PropertyValue(5.0));
  QTest::keyClicks(width, "0");
  EXPECT_EQ(controller_->valueForKeyPath("properties.width"), PropertyValue(50.0));
  EXPECT_EQ(width->text(), "50");  // the field being typed in keeps its text
  // The coupled height follows, shown in the formatter's form.
  EXPECT_EQ(controller_->valueForKeyPath("properties.height"), PropertyValue(50.0));
  EXPECT_EQ(view_->heightField()->text().toStdString(),
            controller_->formatter().stringForObjectValue(PropertyValue(50.0)).value());
}

TEST_F(ScaleBatchView, StoredSettingsReloadEveryControl) {
  // Works on a copy of the current settings, so keys not set below keep their values when the
  // whole set is put back.
  ODOrderedDictionary stored = *controller_->batchProperties();
  stored.setObject(PropertyValue(1), "units");
  stored.setObject(PropertyValue(640), "width");
  stored.setObject(PropertyValue(480), "height");
  stored.setObject(PropertyValue(0), "scaleProportional");
  stored.setObject(PropertyValue(0), "useDither");
  stored.setObject(PropertyValue(10), "algorithm");
  // No control is touched: the view can learn of the new values only through the controller.
  controller_->setBatchProperties(stored);
  EXPECT_EQ(view_->unitsMenu()->currentData().toLongLong(), 1);
  EXPECT_EQ(view_->widthField()->text(), "640");
  EXPECT_EQ(view_->heightField()->text(), "480");
  EXPECT_FALSE(view_->proportionalBox()->isChecked());
  EXPECT_FALSE(view_->ditherBox()->isChecked());
  // Compares the item's data, since code 10 is in row 9.
  EXPECT_EQ(view_->algorithmMenu()->currentData().toLongLong(), 10);
  // With proportional off both dimensions are free, whatever the reference says.
  EXPECT_TRUE(view_->widthField()->isEnabled());
  EXPECT_TRUE(view_->heightField()->isEnabled());
}

TEST_F(ScaleBatchView, AProportionalScaleDisablesTheOtherDimension) {
  // Taken while the field is still enabled, for the comparison after the change.
  const QImage enabled = view_->widthField()->grab().toImage();
  // Code 0 is height, found in row 1. Setting the row from code does not emit activated, so the
  // next line does.
  view_->referenceMenu()->setCurrentIndex(view_->referenceMenu()->findData(QVariant::fromValue<qlonglong>(0)));
  emit view_->referenceMenu()->activated(view_->referenceMenu()->currentIndex());
  EXPECT_EQ(controller_->valueForKeyPath("properties.refHW"), PropertyValue(0));
  EXPECT_FALSE(view_->widthField()->isEnabled());
  EXPECT_TRUE(view_->heightField()->isEnabled());
  // The grab shows it: the disabled field is drawn differently.
  EXPECT_NE(view_->widthField()->grab().toImage(), enabled);
  // Proportional is on at the start, so one click switches it off; the width opens again although
  // the reference is still height.
  QTest::mouseClick(view_->proportionalBox(), Qt::LeftButton);
  EXPECT_EQ(controller_->valueForKeyPath("properties.scaleProportional"), PropertyValue(0));
  EXPECT_TRUE(view_->widthField()->isEnabled());
}

}  // namespace
}  // namespace od
