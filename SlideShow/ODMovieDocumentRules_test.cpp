/*
 * Checks how a movie's duration becomes text, and how the export settings are limited and turned
 * into a number of frames. The settings go through the shared user defaults, so the fixture clears
 * both keys after its test.
 */
#include "SlideShow/ODMovieDocumentRules.h"

#include <gtest/gtest.h>

#include "Platform/Foundation/UserDefaults.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

TEST(MovieDocumentRules, DurationStrings) {
  struct Case {
    MovieTime duration;
    const char* text;
  };
  // The rounding does not carry: 3,599.5 s is 59 min and 59.5 s, and the seconds alone become 60.
  // The largest value needs integer arithmetic, since as a double it would become 2^63, one second
  // more.
  const Case cases[] = {
      {{3599 * 600 + 300, 600, 0}, "0:59:60"},       // 3,599.5 s: the seconds rounded up
      {{(3600 + 120 + 3) * 600 + 120, 600, 0}, "1:02:04"},
      {{0, 600, 0}, "0:00:00"},
      {{90, 30, 0}, "0:00:03"},
      {{600, 0, 0}, ""},                             // no time scale
      {{600, 600, 1}, ""},                           // indefinite
      {{INT64_MAX, 1, 0}, "2562047788015215:30:07"},
  };
  for (const Case& c : cases) EXPECT_EQ(durationStringFormat(c.duration), c.text) << c.duration.timeValue;
}

class MovieExportSettings : public testsupport::CoreFixture {
 protected:
  UserDefaults& d = UserDefaults::standardUserDefaults();
  void TearDown() override {
    d.removeObjectForKey("ODQuickTimeExportKind");
    d.removeObjectForKey("ODQuickTimeExportInterval");
    testsupport::CoreFixture::TearDown();
  }
};

TEST_F(MovieExportSettings, ModesIntervalLimitsAndFrames) {
  ODMovieExportSettings s = ODMovieExportSettings::stored(true, 0);
  EXPECT_EQ(s.saveMode, 0);
  EXPECT_EQ(s.speedRatio, 250);
  for (long mode : {0L, 1L, 2L}) {
    s.saveMode = mode;
    EXPECT_EQ(s.canEditSpeedRatio(), mode == 1);
  }
  // Out of its limits the interval is brought back when stored; a still frame that is
  // not offered becomes every frame.
  s.saveMode = 0;
  s.speedRatio = 500000;
  s.store();
  s = ODMovieExportSettings::stored(false, 12);
  EXPECT_EQ(s.saveMode, 2);
  EXPECT_EQ(s.speedRatio, 100000);
  // Written past store, so the lower limit has to be applied on reading.
  d.setInteger(-4, "ODQuickTimeExportInterval");
  EXPECT_EQ(ODMovieExportSettings::stored(true, 0).speedRatio, 1);

  s.saveMode = 1;
  s.speedRatio = 250;
  // 10,000 ms at 250 ms apart give 40 frames; no length still gives 1, and a huge length stops at
  // 1,000,000,000.
  EXPECT_EQ(s.framesToTake(10000, 300), 40);
  EXPECT_EQ(s.framesToTake(0, 300), 1);
  EXPECT_EQ(s.framesToTake(1e300, 300), 1000000000);
  s.saveMode = 2;
  EXPECT_EQ(s.framesToTake(10000, 300), 300);
  s.saveMode = 0;
  EXPECT_EQ(s.framesToTake(10000, 300), 1);
}

}  // namespace
}  // namespace od
