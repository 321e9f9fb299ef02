/*
 * Checks the format table through both lookups: chosen indexes with their expected type and
 * answer, then a count of the indexes that have a type.
 */
#include "Backend/Utils/SaveFormatTypes.h"

#include <gtest/gtest.h>

namespace od {
namespace {

TEST(SaveFormatTypes, IndexGivesItsFileType) {
  // A marker that no table row uses, so a case expecting it proves that the output was not
  // written.
  constexpr OSType kUntouched = FOUR_CHAR_CODE("????");
  struct Case {
    SInt32 index;
    SInt16 bitsPerPixel;
    OSType expectedType;
    bool expectedResult;
  };
  const Case cases[] = {
      {11, 24, FOUR_CHAR_CODE("JPEG"), true},  {1, 8, FOUR_CHAR_CODE("PICT"), true},
      {9, 8, FOUR_CHAR_CODE("BMP "), true},    {79, 8, FOUR_CHAR_CODE(".h  "), true},
      {35, 8, FOUR_CHAR_CODE("TEXT"), true},   {70, 8, FOUR_CHAR_CODE("TEXT"), true},
      {89, 8, FOUR_CHAR_CODE(".PNS"), true},   {27, 24, FOUR_CHAR_CODE("PALl"), false},
      {27, 8, FOUR_CHAR_CODE("PALl"), true},   {58, 8, kUntouched, true},
      {0, 8, kUntouched, true},                {90, 8, kUntouched, true},
      {81, 8, kUntouched, true},               {-3, 8, kUntouched, true},
  };
  for (const Case& c : cases) {
    // Reset for every case, or a type left by the previous case could hide a missing store.
    OSType type = kUntouched;
    EXPECT_EQ(getFileTypeOfSaveFormat(c.bitsPerPixel, c.index, &type), c.expectedResult) << c.index;
    EXPECT_EQ(type, c.expectedType) << c.index;
  }
  int withType = 0;
  for (SInt32 i = 0; i <= 100; ++i) withType += fileTypeOfSaveFormat(i).has_value();
  EXPECT_EQ(withType, 89 - 6);  // 1-89 without 58, 78 and 81-84
}

}  // namespace
}  // namespace od
