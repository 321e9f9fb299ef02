#include "Browser/Views/ODEditFindDuplicateFilesDialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QTimer>

#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class FindDuplicatesDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    ODFindDuplicateSettings{}.store();
  }
  void TearDown() override { ODFindDuplicateSettings{}.store(); }
  /// Runs the stored dialog; while it shows, the similar kind and a tolerance of 7.9 are
  /// set in it and it is closed with OK or Cancel.
  static bool runWith(bool ok) {
    QTimer::singleShot(0, [ok] {
      auto* dialog = qobject_cast<ODEditFindDuplicateFilesDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->kindGroup()->button(1)->click();
      dialog->toleranceField()->setValue(7.9);
      ok ? dialog->accept() : dialog->reject();
    });
    return ODEditFindDuplicateFilesDialog::runStored(nullptr);
  }
};

// Cancel stores nothing; OK stores the tolerance cut to 7, which the dialog shows next.
TEST_F(FindDuplicatesDialog, OkStoresAndCancelDoesNot) {
  EXPECT_FALSE(runWith(false));
  EXPECT_EQ(ODFindDuplicateSettings::stored().findKind, 0);
  EXPECT_EQ(ODFindDuplicateSettings::stored().duplicateTolerance, 0.0);
  EXPECT_TRUE(runWith(true));
  EXPECT_EQ(ODFindDuplicateSettings::stored().findKind, 1);
  EXPECT_EQ(ODFindDuplicateSettings::stored().duplicateTolerance, 7.0);
  ODEditFindDuplicateFilesDialog again;
  again.setSettings(ODFindDuplicateSettings::stored());
  EXPECT_EQ(again.toleranceField()->value(), 7.0);
  EXPECT_TRUE(again.toleranceField()->isEnabled());
}

}  // namespace
}  // namespace od
