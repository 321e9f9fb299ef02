/*
 * Checks that the options survive a round trip through the shared preferences, with the tolerance
 * cut to a whole number.
 */
#include "Browser/Duplicates/ODFindDuplicateSettings.h"

#include <gtest/gtest.h>

#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

// The users member is constructed with the fixture, so it is in place before SetUp() starts the
// core.
class FindDuplicateSettings : public ::testing::Test {
 protected:
  void SetUp() override { test::startCoreAsInstalled(); }
  test::OwnUserFolders users;
};

// The tolerance is kept as an integer, cut toward zero.
TEST_F(FindDuplicateSettings, SettingsKeepTheToleranceWhole) {
  ODFindDuplicateSettings s;
  s.findKind = 1;
  s.duplicateTolerance = 7.9;
  s.duplicateUseMoreMemory = 1;
  s.compareGrayscale = 1;
  s.store();
  const ODFindDuplicateSettings back = ODFindDuplicateSettings::stored();
  EXPECT_EQ(back.findKind, 1);
  EXPECT_EQ(back.duplicateTolerance, 7.0);
  EXPECT_EQ(back.duplicateUseMoreMemory, 1);
  EXPECT_EQ(back.compareGrayscale, 1);
  // Writes the default zeros back, so the values above don't linger in the preferences.
  ODFindDuplicateSettings{}.store();
}

}  // namespace
}  // namespace od
