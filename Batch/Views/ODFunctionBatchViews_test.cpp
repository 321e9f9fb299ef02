// The family functions' settings views offscreen: every function with settings gets
// one, colour wells store what the colour dialog gives, the format menu grows with
// "Show All", the creator field pads and cuts as typed, the custom-table button follows
// the table choice, and the despeckle threshold field shows levels.
#include "Batch/Views/ODFunctionBatchViews.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include <gtest/gtest.h>

#include "Batch/ODAlphaBatchControllers.h"
#include "Batch/ODBatchDescriptions.h"
#include "Batch/ODBatchesCollection.h"
#include "Batch/ODColorModeBatchControllers.h"
#include "Batch/ODColorTableBatchControllers.h"
#include "Batch/ODFilterBatchControllers.h"
#include "Batch/ODOutputBatchControllers.h"
#include "Batch/ODStereoBatchControllers.h"
#include "Batch/Views/ODConditionBatchViews.h"
#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// Holds one controller and the view on it. The view refers to the controller and unregisters its
// observers when it dies, so wherever the two are replaced or dropped the view goes first.
class FunctionBatchViews : public ::testing::Test {
 protected:
  // Every function the program registers: an earlier suite of the same process may have
  // registered more than this suite's own, and the sweep below counts them all.
  static void SetUpTestSuite() { installBatchFunctions(); }
  void SetUp() override { ensureTestApplication(); }
  // Can be called again within one test to switch to another function. The ASSERT macros leave
  // only this helper, so a test goes on after a failure here.
  void open(const char* className) {
    view_.reset();
    controller_ = ODBatchController::batchControllerNamed(className);
    ASSERT_TRUE(controller_) << className;
    // The cast is unchecked: className must name a function whose settings view is an
    // ODFunctionBatchView.
    view_.reset(static_cast<ODFunctionBatchView*>(newBatchSettingsView(*controller_)));
    ASSERT_TRUE(view_) << className;
    // The view must be shown, since isVisible() is false for the children of a hidden window
    // whatever the state of their row.
    view_->show();
  }
  // A missing control or one of another type is recorded as a failure, but the null pointer is
  // still returned to the caller.
  template <class T>
  T* control(const std::string& keyPath) {
    auto* c = qobject_cast<T*>(view_->control(keyPath));
    EXPECT_TRUE(c) << keyPath;
    return c;
  }
  void TearDown() override {
    view_.reset();
    controller_.reset();
  }
  std::unique_ptr<ODBatchController> controller_;
  std::unique_ptr<ODFunctionBatchView> view_;
};

TEST_F(FunctionBatchViews, EveryFunctionWithSettingsHasAViewAndTheOthersNone) {
  int withViews = 0;
  for (const std::string& name : ODBatchFunctionRegistry::classNames()) {
    // The controller is declared before the view and is thus destroyed after it at the end of each
    // pass.
    auto controller = ODBatchController::batchControllerNamed(name);
    std::unique_ptr<QWidget> view(newBatchSettingsView(*controller));
    // Automatic correction has settings in name only: the system filters it chains take none.
    const bool expected = controller->hasProperties() && name != ODAutomaticCorrectionBatchController::kClassName;
    EXPECT_EQ(view != nullptr, expected) << name;
    withViews += view != nullptr;
  }
  // The total catches a view that is lost together with its settings, which the comparison inside
  // the loop would accept. It has to be adjusted when a function with settings is added or
  // removed.
  EXPECT_EQ(withViews, 71);
}

TEST_F(FunctionBatchViews, AColourWellStoresTheChosenColourAndShowsIt) {
  open(ODFlattenOpacifierBatchController::kClassName);
  auto* well = control<QPushButton>("properties.color");
  EXPECT_EQ(well->text(), "#FFFFFF");
  // The chooser is shared by the whole process, so the real one is put back right after the click
  // and before the checks; otherwise later tests would get the fixed red.
  auto kept = ODFunctionBatchView::colorChooser();
  ODFunctionBatchView::colorChooser() = [](const QColor&, QWidget*) { return QColor(255, 0, 0); };
  QTest::mouseClick(well, Qt::LeftButton);
  ODFunctionBatchView::colorChooser() = kept;
  // The colour is stored as three 16-bit channels, so a red of 255 becomes the two bytes FF FF,
  // followed by four zero bytes for green and blue.
  EXPECT_EQ(controller_->valueForKeyPath("properties.color"),
            PropertyValue(PropertyValue::Data{0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(well->text(), "#FF0000");
  EXPECT_EQ(controller_->batchDescription()->text(), "{\uFFED : #FF0000}");
}

TEST_F(FunctionBatchViews, TheFormatMenuShowsAllFormatsOnRequest) {
  open(ODChangeFormatBatchController::kClassName);
  auto* menu = control<QComboBox>("properties.format");
  EXPECT_EQ(menu->currentText(), "TIFF");
  const int shortList = menu->count();
  ASSERT_EQ(menu->itemData(shortList - 1).toLongLong(), ODChangeFormatBatchController::kShowAllFormatsTag);
  // Emits the signal directly, as a user's choice would. This does not move the current index,
  // hence the separate setCurrentIndex() call for PNG below.
  menu->activated(shortList - 1);
  EXPECT_GT(menu->count(), shortList - 2);
  EXPECT_EQ(menu->findData(QVariant::fromValue<qlonglong>(ODChangeFormatBatchController::kShowAllFormatsTag)), -1);
  EXPECT_EQ(menu->currentText(), "TIFF");
  const int png = menu->findText("PNG");
  ASSERT_GE(png, 0);
  menu->setCurrentIndex(png);
  menu->activated(png);
  EXPECT_EQ(controller_->batchDescription()->text(), "PNG");
}

TEST_F(FunctionBatchViews, TheCreatorFieldPadsAndCutsAsTyped) {
  open(ODSetCreatorForSavingBatchController::kClassName);
  auto* field = control<QLineEdit>("properties.creator");
  EXPECT_EQ(field->text(), "ODLT");
  // Clearing and typing both go through textChanged. The stored code is padded with spaces to four
  // characters, while the field shows it without the padding.
  field->clear();
  QTest::keyClicks(field, "AB");
  EXPECT_EQ(controller_->valueForKeyPath("properties.creator"), PropertyValue("AB  "));
  EXPECT_EQ(field->text(), "AB");
  // "CD" fills the code up to "ABCD"; "E" and "F" are then cut off again one at a time, and the
  // caret stays behind the fourth character.
  QTest::keyClicks(field, "CDEF");
  EXPECT_EQ(controller_->valueForKeyPath("properties.creator"), PropertyValue("ABCD"));
  EXPECT_EQ(field->text(), "ABCD");
  EXPECT_EQ(field->cursorPosition(), 4);
}

TEST_F(FunctionBatchViews, TheTableButtonShowsForACustomTableAndTheRatioMenuForAnOptimisedOne) {
  open(ODColorsBatchController::kClassName);
  auto* load = control<QPushButton>("properties.colorArray");
  QWidget* ratio = view_->control("properties.optimizeColorTable");
  EXPECT_FALSE(load->isVisible());
  EXPECT_FALSE(ratio->isVisible());
  auto* table = control<QComboBox>("properties.colorTable");
  // The index is set and the signal emitted by hand, so that the test works whichever of the two
  // the menu binding relies on.
  table->setCurrentIndex(2);
  table->activated(2);
  EXPECT_TRUE(load->isVisible());
  table->setCurrentIndex(0);
  table->activated(0);
  EXPECT_FALSE(load->isVisible());
  EXPECT_TRUE(ratio->isVisible());
}

TEST_F(FunctionBatchViews, TheColourTableGridLoadsAFileAndTheDespeckleFieldShowsLevels) {
  open(ODReplaceColorTableBatchController::kClassName);
  // The file holds a single entry of three bytes. The length is given because the last byte is
  // zero and would end a C string early. The temporary stream is closed at the end of the
  // statement, so the file is complete before it is loaded.
  std::ofstream("warm.act", std::ios::binary) << std::string("\xFF\x80\x00", 3);
  auto kept = ODFunctionBatchView::fileChooser();
  ODFunctionBatchView::fileChooser() = [](const QString&, QWidget*) { return QString("warm.act"); };
  QTest::mouseClick(control<QPushButton>("properties.colorArray"), Qt::LeftButton);
  ODFunctionBatchView::fileChooser() = kept;
  auto* table = static_cast<ODReplaceColorTableBatchController*>(controller_.get());
  // Each byte is spread over 16 bits by a factor of 257: 128 becomes 32896 and 255 becomes 65535.
  EXPECT_EQ(table->objectAtIndex(0), (RGBColor{65535, 32896, 0}));
  EXPECT_EQ(colorTableEntry(controller_->properties(), "colorArray")[0], (RGBColor{65535, 32896, 0}));
  // The grid draws the loaded colour in its first cell.
  QWidget* grid = view_->control("colorTableView");
  const QImage image = grid->grab().toImage();
  EXPECT_EQ(image.pixelColor(5, 5), QColor(255, 128, 0));

  open(ODDespeckleBatchController::kClassName);
  auto* threshold = control<QLineEdit>("thresholdLevel");
  // The field shows a level, whereas the property is a fraction of 255, so typing 51 must store
  // 0.2.
  EXPECT_EQ(threshold->text(), "128");
  threshold->clear();
  QTest::keyClicks(threshold, "51");
  EXPECT_DOUBLE_EQ(numberEntry(controller_->properties(), "threshold", -1), 0.2);
}

}  // namespace
}  // namespace od
