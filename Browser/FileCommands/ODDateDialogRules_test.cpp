/*
 * Checks the dialog rules without opening a dialog: the follow modes and their enables, the
 * clamped ranges, the calendar shifts, the kept-tags list and the print-size texts. Tables of
 * input and expected output drive several of the tests. The settings test goes through the user
 * defaults and so runs on a fixture, where one state object is stored and a second one loaded.
 * Dates are built from wall-clock parts by one helper, for inputs and expected results alike.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "Browser/FileCommands/CommandPreferences.h"
#include "Browser/FileCommands/ODDateDialogRules.h"
#include "Browser/FileCommands/ODResolutionDialogRules.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

Date wallClock(int y, int mo, int d, int h = 10, int mi = 0, int s = 0) {
  DateComponents c;
  c.year = y;
  c.month = mo;
  c.day = d;
  c.hour = h;
  c.minute = mi;
  c.second = s;
  // Dereferenced unchecked, so the parts must name a date the calendar can place.
  return *gregorianDate(c);
}

TEST(SetFileDateDialog, FollowModesSwitchTheirPartnersOffAndGateOK) {
  ODSetFileDateDialogState state;
  // A new state has both set switches on, which is enough for OK.
  EXPECT_TRUE(state.enabledOK());
  state.setCreationDate(false);
  state.setModificationDate(false);
  EXPECT_FALSE(state.enabledOK());  // all four off

  state.setCreationDate(true);
  state.setAlwaysMod(true);
  EXPECT_FALSE(state.creationDate());
  EXPECT_FALSE(state.alwaysCreation());
  EXPECT_FALSE(state.enabledSetCreationDate());
  EXPECT_FALSE(state.enabledAlwaysCreation());
  EXPECT_TRUE(state.enabledAlwaysMod());
  EXPECT_TRUE(state.enabledOK());
  // Off again: the partners are enabled but stay off.
  state.setAlwaysMod(false);
  EXPECT_TRUE(state.enabledSetCreationDate());
  EXPECT_TRUE(state.enabledAlwaysCreation());
  EXPECT_FALSE(state.creationDate());

  // With the modification date following, a new creation date moves it too.
  state.setAlwaysCreation(true);
  EXPECT_FALSE(state.modificationDate());
  const Date may = wallClock(2024, 5, 1);
  state.setFileCreationDate(may);
  EXPECT_EQ(state.fileModDate(), std::optional<Date>(may));
}

TEST(SetFileDateDialog, OffsetRangeAndFolders) {
  ODSetFileDateDialogState state;
  // The first entry names its type, which lets the plain braces after it be read as pairs.
  for (const auto& [typed, stored] : {std::pair{5000L, 3600L}, {0L, 1L}, {-3L, 1L}, {60L, 60L}}) {
    state.setDateOffset(typed);
    EXPECT_EQ(state.dateOffset(), stored) << typed;
  }
  EXPECT_TRUE(state.enabledDateOffset());
  state.setFolder(false);
  EXPECT_FALSE(state.enabledDateOffset());
}

struct SetFileDateSettings : testsupport::CoreFixture {};

TEST_F(SetFileDateSettings, RegisteredDefaultsAndStoreRoundTrip) {
  ODSetFileDateDialogState fresh;
  fresh.load();
  EXPECT_TRUE(fresh.creationDate());
  EXPECT_TRUE(fresh.modificationDate());
  EXPECT_EQ(fresh.dateOffset(), 1);
  fresh.setAlwaysCreation(true);
  fresh.setDateOffset(90);
  fresh.store();
  // A second object shows that the values come from the store: unloaded, it would have the
  // modification switch on and an offset of 1.
  ODSetFileDateDialogState again;
  again.load();
  EXPECT_TRUE(again.alwaysCreation());
  EXPECT_FALSE(again.modificationDate());
  EXPECT_EQ(again.dateOffset(), 90);
  // Reads the key by its literal name, so renaming the key in the rules alone is caught here.
  EXPECT_TRUE(commands::defaultFlag("ODBrowserSetFileDateSetModificationDateFromCreationDate"));
}

TEST(DateShifts, CalendarArithmeticCarriesOverflow) {
  struct Case {
    Date from;
    std::array<long, 6> amounts;
    Date to;
  };
  // In the fifth row both amounts act before any carry: May 2020 becomes year 2019, month 0, which
  // is December 2018.
  const Case cases[] = {
      {wallClock(2020, 1, 15), {0, 13, 0, 0, 0, 0}, wallClock(2021, 2, 15)},
      {wallClock(2020, 3, 1), {0, 0, -1, 0, 0, 0}, wallClock(2020, 2, 29)},
      {wallClock(2021, 3, 1), {0, 0, -1, 0, 0, 0}, wallClock(2021, 2, 28)},
      {wallClock(2020, 12, 31, 23, 59, 30), {0, 0, 0, 0, 0, 45}, wallClock(2021, 1, 1, 0, 0, 15)},
      {wallClock(2020, 5, 10), {-1, -5, 0, 0, 0, 0}, wallClock(2018, 12, 10)},
      {wallClock(2024, 6, 1, 12), {0, 0, 0, 1, 0, 0}, wallClock(2024, 6, 1, 13)},
      // Over the spring changes of Europe and North America a day keeps the wall clock.
      {wallClock(2024, 3, 30, 12), {0, 0, 1, 0, 0, 0}, wallClock(2024, 3, 31, 12)},
      {wallClock(2024, 3, 9, 12), {0, 0, 1, 0, 0, 0}, wallClock(2024, 3, 10, 12)},
  };
  for (const Case& c : cases) {
    const auto shifted = shiftedDate(c.from, c.amounts);
    ASSERT_TRUE(shifted);
    // On failure the start date's seconds tell which row broke.
    EXPECT_EQ(secondsSince1970(*shifted), secondsSince1970(c.to)) << secondsSince1970(c.from);
  }
  // A fraction of a second stays.
  const Date fraction = dateFromSecondsSince1970(secondsSince1970(wallClock(2020, 1, 1)) + 0.25);
  // A quarter is exact in binary, so taking it off again leaves no rounding error of its own.
  EXPECT_DOUBLE_EQ(secondsSince1970(*shiftedDate(fraction, {0, 0, 1, 0, 0, 0})) - 0.25,
                   secondsSince1970(wallClock(2020, 1, 2)));
  for (const auto& [value, exif, clamped] :
       {std::tuple{20000L, false, 10000L}, {-20000L, false, -10000L}, {20000L, true, 20000L}, {-40000L, true, -32000L}})
    EXPECT_EQ(clampedShiftOffset(value, exif), clamped) << value;
}

TEST(EXIFDialogValues, OrientationAndKeptDateTags) {
  for (const auto& [value, clamped] : {std::pair{9L, 8L}, {0L, 1L}, {6L, 6L}})
    EXPECT_EQ(clampedOrientation(value), clamped) << value;
  EXPECT_EQ(tagsWithDateAndTime(""), "0132 9003 9004 9290 9291 9292");
  EXPECT_EQ(tagsWithDateAndTime("A002"), "A002 0132 9003 9004 9290 9291 9292");
}

TEST(ResolutionDialogValues, PrintSizesAndRanges) {
  // At 300 pixels per inch 2000 pixels are 6.67 inches, and 2.54 times the unrounded value is
  // 16.93 centimetres; from the rounded 6.67 it would be 16.94.
  const ODPrintSizeTexts one = printSizeTexts(3000, 2000, 300);
  EXPECT_EQ(one.pixels, "3000 x 2000");
  EXPECT_EQ(one.inches, "10.00 x 6.67");
  EXPECT_EQ(one.centimetres, "25.40 x 16.93");
  const ODPrintSizeTexts half = printSizeTexts(3000, 2000, 150);
  EXPECT_EQ(half.inches, "20.00 x 13.33");
  EXPECT_EQ(half.centimetres, "50.80 x 33.87");
  const ODPrintSizeTexts several = printSizeTexts(0, 0, 300);
  EXPECT_TRUE(several.pixels.empty() && several.inches.empty() && several.centimetres.empty());
  for (const auto& [typed, kept] : {std::pair{5.0, 10.0}, {9999.0, 4800.0}, {150.0, 150.0}})
    EXPECT_EQ(clampedJPEGResolution(typed), kept) << typed;
  // NaN has an answer of its own, 72, rather than one of the bounds 10 and 4800.
  EXPECT_EQ(clampedJPEGResolution(std::nan("")), 72.0);
}

}  // namespace
}  // namespace od
