/*
 * Runs the YUV size dialog through ask with a modal runner that acts as the user while the dialog
 * is up. The actions type into the real spin boxes, so the path from a field's signal to the
 * setters and back to the fields is covered. Then ask's answer and the two values it wrote are
 * compared.
 */
#include "Controllers/Dialogs/SaveOptions/ODYUVImportDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSpinBox>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class YUVImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    ODWindowController::setModalRunner(runner);
  }
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }
  // Finds a spin box by the accessible name buildWindow gives it; a missing one records a failure
  // and gives null.
  static QSpinBox* field(ODYUVImportDialog& d, const char* name) {
    for (QSpinBox* box : d.window()->findChildren<QSpinBox*>())
      if (box->accessibleName() == QLatin1String(name)) return box;
    ADD_FAILURE() << "no field " << name;
    return nullptr;
  }
  std::shared_ptr<test::ActingModalRunner<ODYUVImportDialog>> runner =
      std::make_shared<test::ActingModalRunner<ODYUVImportDialog>>();
};

// The width typed in the field sets the height the data gives it; the field admits only
// the widths the file's length allows; both values come back after OK.
TEST_F(YUVImportDialogTest, TypedWidthSetsTheHeightWithinTheFilesLimits) {
  struct Case {
    int kind;
    std::int64_t length, proposed, typed;
    int widthMaximum;
    std::int64_t width, height;
  };
  // Kind 3 rounds the rows down to an even number: at width 500 a row takes 750 bytes, 1000000 /
  // 750 is 1333, and 1332 is expected. At its widest here, 20000 pixels in 30000 bytes, one row
  // fits and becomes 0. Kind 2 takes 2 bytes a pixel, so width 15000 keeps its one row.
  for (const Case& c : {Case{3, 1000000, 176, 500, 32000, 500, 1332}, Case{1, 1000000, 176, 500, 32000, 500, 1000},
                        Case{3, 30000, 99999, 99999, 20000, 20000, 0}, Case{2, 30000, 100, 15000, 15000, 15000, 1},
                        Case{3, 3, 500, 500, 2, 2, 0}}) {
    runner->action = [&](ODYUVImportDialog& d) {
      QSpinBox* width = field(d, "Width");
      // ASSERT_TRUE returns from the lambda alone; ask and the checks after it still run.
      ASSERT_TRUE(width);
      EXPECT_EQ(width->maximum(), c.widthMaximum);
      EXPECT_EQ(width->minimum(), 1);
      width->setValue(int(c.typed));
      EXPECT_EQ(field(d, "Height")->value(), int(c.height));
    };
    // The dialog's values are not negative, so a -1 left over would show that ask did not write
    // one.
    std::int64_t width = -1, height = -1;
    EXPECT_EQ(ODYUVImportDialog::ask(c.proposed, c.kind, c.length, &width, &height), 1);
    EXPECT_EQ(width, c.width) << c.kind << " " << c.length;
    EXPECT_EQ(height, c.height) << c.kind << " " << c.length;
  }
}

// A typed height is held to the rows the data holds; Cancel still answers the values and
// tells the open it was cancelled.
TEST_F(YUVImportDialogTest, HeightIsHeldToTheDataAndCancelAnswersTheValues) {
  int notices = 0;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODImportDialogWasCanceledNotification", [&](const std::string&, const void*) { ++notices; });
  runner->pressOk = false;
  runner->action = [&](ODYUVImportDialog& d) {
    EXPECT_EQ(d.imageHeight(), 1000) << "the proposed width's height at once";
    d.setImageHeight(5000);
    EXPECT_EQ(field(d, "Height")->value(), 1000);
    field(d, "Height")->setValue(600);
  };
  std::int64_t width = -1, height = -1;
  EXPECT_EQ(ODYUVImportDialog::ask(500, 1, 1000000, &width, &height), 2);
  // The observer refers to the local notices, so it goes before the test ends.
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 600);
}

}  // namespace
}  // namespace od
