/*
 * Checks that the rotate dialog writes its values to the shared settings record, that typed
 * numbers are held within their ranges, and that options are enabled by method and bit depth. The
 * live options dialog is checked for its starting values and its distance limits. The core has to
 * be started before the record is requested.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Controllers/Dialogs/ODDialogStateSupport.h"
#include "Controllers/Dialogs/ODValueDialogs.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

TEST(RotateDialogs, StoreTheirValuesInTheRecordWithinTheirRanges) {
  ensureTestApplication();
  test::startCoreAsInstalled();
  ODUserDefaultsBridge* record = ODDialogState::recordDefaults();
  ASSERT_NE(record, nullptr);

  auto rotate = ODRotateDialog::rotateDialogForDocumentData(nullptr);
  rotate->setNumber("rotationAngle", 12.3456789);
  rotate->setNumber("rotationUseKeepProportions", 1);
  rotate->performOk();
  const PropertyValue stored = record->valueForKey("rotationAngle");
  // The value has a name of its own so that it outlives the pointer taken from it.
  const double* angle = stored.asReal();
  ASSERT_NE(angle, nullptr);
  // The record keeps 16.16 fixed point: the nearest 1/65,536 degree.
  EXPECT_DOUBLE_EQ(*angle, std::round(12.3456789 * 65536) / 65536);
  EXPECT_EQ(record->integerForKey("rotationUseKeepProportions"), 1);
  rotate = ODRotateDialog::rotateDialogForDocumentData(nullptr);
  rotate->setNumber("rotationAngle", 400);
  // The limit applies without performOk: 400 already reads back as 360.
  EXPECT_EQ(rotate->number("rotationAngle"), 360);

  // Smoothing and the added alpha need the pixel mapping; the alpha also 32 bits.
  struct Case {
    double method;
    std::int64_t bits;
    bool smooth, alpha;
  };
  // Method 0 turns both options off even at 32 bits. With method 1, 8 bits lose only the alpha,
  // while a depth of 0 still allows it.
  for (const Case& c : {Case{0, 32, false, false}, Case{1, 32, true, true}, Case{1, 8, true, false},
                        Case{1, 0, true, true}}) {
    ODRotateDialog dialog(c.bits);
    dialog.setNumber("rotationAlgorithm", c.method);
    EXPECT_EQ(dialog.isQuickTimeAlgorithm(), c.method == 0);
    EXPECT_EQ(dialog.isSmoothingEnabled(), c.smooth);
    EXPECT_EQ(dialog.isAddAlphaEnabled(), c.alpha) << c.bits;
  }

  auto live = ODRotationLiveOptionsDialog::rotationLiveOptionsDialog();
  EXPECT_EQ(live->number("liveGridDistance"), 20);
  EXPECT_TRUE(live->flag("isLiveGridDisplay"));
  const RGBColor grid = live->color("liveGridColor");
  // Multiplying by 257 spreads an 8-bit level over 16 bits: 128 becomes 32896, and 255 would
  // become 65535.
  EXPECT_EQ(grid.red, 128 * 257);
  EXPECT_EQ(grid.green, 128 * 257);
  EXPECT_EQ(grid.blue, 0);
  // One step outside each end of the range 4 to 200.
  for (double typed : {3.0, 201.0}) {
    live->setNumber("liveGridDistance", typed);
    EXPECT_EQ(live->number("liveGridDistance"), typed < 4 ? 4 : 200);
  }
}

}  // namespace
}  // namespace od
