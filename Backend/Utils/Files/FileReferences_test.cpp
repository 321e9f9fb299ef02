#include "Backend/Utils/Files/FileReferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Backend/Utils/Files/TestFolder.h"

namespace od {
namespace {

struct ScopedTZ {
  std::string old;
  bool had;
  explicit ScopedTZ(const char* tz) : had(std::getenv("TZ") != nullptr) {
    if (had) old = std::getenv("TZ");
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTZ() {
    if (had)
      setenv("TZ", old.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

TEST(FileReferences, NamesParentsAndChildren) {
  test::TestFolder dir;
  dir.write("a/photo.png", "x");
  FSRef folder = dir.ref("a");
  FSRef child;
  ASSERT_EQ(makeFSRefForNamedChild(&folder, "photo.png", &child), noErr);
  EXPECT_EQ(getNameStringOfFSRef(&child), "photo.png");
  HFSUniStr255 name{};
  ASSERT_EQ(getFSRefHFSName(&child, &name), noErr);
  EXPECT_EQ(name.length, 9);
  FSRef parent;
  ASSERT_EQ(getParentFSRef(&child, &parent), noErr);
  EXPECT_TRUE(isSameFSRef(&parent, &folder));
  EXPECT_TRUE(isFSRefFolder(&folder));
  EXPECT_FALSE(isFSRefFolder(&child));
  FSRef missing;
  EXPECT_NE(makeFSRefForNamedChild(&folder, "nothing.png", &missing), noErr);
}

TEST(FileReferences, UTCAndLocalSecondsConvertInTheLocalZone) {
  ScopedTZ tz("Europe/Berlin");
  // 3 January 2000 12:00 UTC is 13:00 in Berlin (winter time).
  const UInt32 utc = 3029745600u;
  UTCDateTime d{};
  d.lowSeconds = utc;
  EXPECT_EQ(localSecondsFromUTCDateTime(d), utc + 3600);
  UTCDateTime back = utcDateTimeFromLocalSeconds(utc + 3600);
  // The record is packed: copy its fields before comparing by reference.
  const UInt16 high = back.highSeconds;
  const UInt32 low = back.lowSeconds;
  EXPECT_EQ(high, 0);
  EXPECT_EQ(low, utc);
  UTCDateTime zero{};
  EXPECT_EQ(localSecondsFromUTCDateTime(zero), 0u) << "an unset date stays unset";
}

TEST(FileReferences, ModificationDateRoundTrips) {
  test::TestFolder dir;
  dir.write("f.txt", "x");
  FSRef f = dir.ref("f.txt");
  const UInt32 when = 3029745600u;
  ASSERT_EQ(setFSRefDatesFromSeconds(&f, 0, when, true), noErr);
  UInt32 created = 0, modified = 0;
  ASSERT_EQ(getFSRefDatesInSeconds(&f, &created, &modified), noErr);
  EXPECT_EQ(modified, when);
}

}  // namespace
}  // namespace od
