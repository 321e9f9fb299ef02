/*
 * Runs the DICOM dialog through ask with a runner that plays the user, once ended by Cancel and
 * once by OK.
 */
#include "Controllers/Dialogs/SaveOptions/ODDICOMImportDialog.h"

#include <gtest/gtest.h>

#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

TEST(DICOMImportDialogTest, WidthStaysAboveZeroFlagsComeBackAndModeFiveHidesThem) {
  ensureTestApplication();
  test::startCoreAsInstalled();
  auto runner = std::make_shared<test::ActingModalRunner<ODDICOMImportDialog>>();
  ODWindowController::setModalRunner(runner);
  runner->action = [](ODDICOMImportDialog& d) {
    EXPECT_TRUE(d.flagsShown());
    EXPECT_DOUBLE_EQ(d.windowWidthOpen(), 1) << "a window of no width is offered as 1";
    // ask raised the width of 0 before the run; this call checks the clamp in setWindowOpen.
    d.setWindowOpen(40, 0);
    EXPECT_DOUBLE_EQ(d.windowWidthOpen(), 1);
    d.setWindowOpen(40, 400);
    EXPECT_DOUBLE_EQ(d.windowCenterOpen(), 40);
    d.setUseEntered(true);
  };
  runner->pressOk = false;
  // Both start opposite to what is expected back, so the checks below show that ask wrote them.
  bool useDefault = true, useEntered = false;
  // Without a record the values can still be entered; Cancel still returns the flags.
  EXPECT_EQ(ODDICOMImportDialog::ask(0, 40, 400, 35, 0, nullptr, &useDefault, &useEntered), 2);
  EXPECT_FALSE(useDefault);
  EXPECT_TRUE(useEntered);
  runner->action = [](ODDICOMImportDialog& d) { EXPECT_FALSE(d.flagsShown()); };
  runner->pressOk = true;
  EXPECT_EQ(ODDICOMImportDialog::ask(5, 40, 400, 40, 400, nullptr, &useDefault, &useEntered), 1);
  // The runner is set for the class and not for one dialog, so it is taken out again.
  ODWindowController::setModalRunner(nullptr);
}

}  // namespace
}  // namespace od
