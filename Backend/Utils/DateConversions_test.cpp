/*
 * Checks the conversions between seconds since 1904, date records and date texts against day
 * counts made with std::chrono, which take no time zone into account. The zone is state of the
 * whole process, so the fixture saves TZ before a test and puts it back afterwards, and a test
 * picks its zone before it converts. Records go to seconds and back, which holds both directions
 * to the same fields.
 */
#include "Backend/Utils/DateConversions.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Backend/Utils/ODDateExtension.h"

namespace od {
namespace {

// Runs a test in a given time zone and the en_US locale, restoring TZ afterwards.
class DateConversions : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // An unset TZ selects the system's zone but an empty one selects UTC, so TearDown must know
    // which it was.
    hadTZ_ = tz != nullptr;
    if (tz) oldTZ_ = tz;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
  }
  void TearDown() override {
    if (hadTZ_)
      setenv("TZ", oldTZ_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  bool hadTZ_ = false;
  std::string oldTZ_;
};

// Wall-clock seconds from 1904-01-01 00:00 to a calendar date and time.
SInt64 wallSeconds(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  using namespace std::chrono;
  auto days = sys_days{year{y} / month{m} / day{d}} - sys_days{year{1904} / January / 1};
  // A day counts 86400 seconds here, daylight saving or not. 2040-02-06 06:28:15 gives 49710 *
  // 86400 + 23295 = 4294967295, the largest UInt32; widening to 64 bits first keeps the product
  // from overflowing an int.
  return SInt64(days.count()) * 86400 + hh * 3600 + mm * 60 + ss;
}

bool sameFields(const DateTimeRec& a, const DateTimeRec& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
         a.second == b.second && a.dayOfWeek == b.dayOfWeek;
}

// Zero is local midnight in the zone set, not one instant shared by all zones, so the fields must
// not move with the offset. Weekdays count from Sunday as 1, which makes Friday 6.
TEST_F(DateConversions, ZeroSecondsIsFridayFirstJanuary1904InEveryZone) {
  for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin", "Asia/Tokyo", "Australia/Sydney"}) {
    useZone(zone);
    DateTimeRec r{};
    ODQConvertSecondsToDateRec(0, &r);
    EXPECT_TRUE(sameFields(r, DateTimeRec{1904, 1, 1, 0, 0, 0, 6})) << zone << ": " << r.year << "-" << r.month << "-"
                                                                    << r.day << " " << r.hour << ":" << r.minute;
    LongDateRec l{};
    l.res1 = 77;
    SInt64 zero = 0;
    ODQConvertLongSecondsToLongDateRec(&zero, &l);
    EXPECT_EQ(l.era, 0) << zone;
    EXPECT_EQ(l.year, 1904) << zone;
    EXPECT_EQ(l.dayOfWeek, 6) << zone;
    EXPECT_EQ(l.weekOfYear, 1) << zone;
    EXPECT_EQ(l.res1, 77) << "reserved fields stay";
  }
}

TEST_F(DateConversions, SecondsCountLocalWallClockAcrossDaylightSaving) {
  struct Case {
    const char* zone;
    DateTimeRec rec;
  };
  // The first two cases are one real second apart but 3601 apart in the count, since the clock
  // skips from 2:00 to 3:00. A record cannot say which 1:30 of the autumn night it means; both
  // give the same count.
  const Case cases[] = {
      {"America/New_York", {2021, 3, 14, 1, 59, 59, 1}},  // just before the spring change
      {"America/New_York", {2021, 3, 14, 3, 0, 0, 1}},    // just after it
      {"America/New_York", {2021, 7, 4, 12, 0, 0, 1}},
      {"America/New_York", {2021, 11, 7, 1, 30, 0, 1}},  // the repeated autumn hour
      {"America/New_York", {2021, 12, 31, 23, 59, 59, 6}},
      {"Europe/Berlin", {2021, 3, 28, 3, 30, 0, 1}},
      {"Europe/Berlin", {2040, 2, 6, 6, 28, 15, 2}},  // near the end of the unsigned 32-bit count
      {"Australia/Sydney", {2021, 4, 4, 2, 30, 0, 1}},
  };
  for (const Case& c : cases) {
    useZone(c.zone);
    UInt64 secs = 0;
    ODQConvertDateRecToSeconds(&c.rec, &secs);
    EXPECT_EQ(SInt64(secs), wallSeconds(c.rec.year, unsigned(c.rec.month), unsigned(c.rec.day), c.rec.hour,
                                        c.rec.minute, c.rec.second))
        << c.zone << " " << c.rec.year << "-" << c.rec.month << "-" << c.rec.day;
    DateTimeRec back{};
    ODQConvertSecondsToDateRec(UInt32(secs), &back);
    EXPECT_TRUE(sameFields(back, c.rec)) << c.zone << " " << back.year << "-" << back.month << "-" << back.day << " "
                                         << back.hour << ":" << back.minute << ":" << back.second;
  }
}

TEST_F(DateConversions, DateRecToSecondsIgnoresAWrongWeekdayAndWrapsBefore1904) {
  useZone("Europe/Berlin");
  DateTimeRec right{2021, 7, 4, 12, 0, 0, 1}, wrong{2021, 7, 4, 12, 0, 0, 0};
  UInt64 a = 0, b = 0;
  ODQConvertDateRecToSeconds(&right, &a);
  ODQConvertDateRecToSeconds(&wrong, &b);
  EXPECT_EQ(a, b);

  // One second before the start of the count: -1 as a signed number, 2^64 - 1 once unsigned.
  DateTimeRec before{1903, 12, 31, 23, 59, 59, 5};
  UInt64 wrapped = 0;
  ODQConvertDateRecToSeconds(&before, &wrapped);
  EXPECT_EQ(wrapped, UInt64(0) - 1);
}

TEST_F(DateConversions, LongRecordsRoundTripIncludingTheEraBeforeTheCommonEra) {
  useZone("Europe/Berlin");
  struct Case {
    LongDateRec rec;
  };
  const Case cases[] = {
      {{0, 2021, 7, 4, 15, 45, 30, 1, 0, 0, 0, 0, 0, 0}},
      {{0, 1850, 2, 28, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0}},
      {{-1, 100, 3, 1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{-1, 4000, 12, 31, 23, 59, 59, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SInt64 secs = 0;
    ODQConvertLongDateRecToLongSeconds(&c.rec, &secs);
    if (c.rec.era < 0) {
      // A year before the common era ends at least 1903 years before 1904, and leap days only add
      // to that. If the era were lost, year 100 would lie only some 1804 years back and miss this
      // bound.
      EXPECT_LT(secs, -SInt64(1903) * 365 * 86400);
    }
    LongDateRec back{};
    ODQConvertLongSecondsToLongDateRec(&secs, &back);
    EXPECT_EQ(back.era, c.rec.era);
    EXPECT_EQ(back.year, c.rec.year);
    EXPECT_EQ(back.month, c.rec.month);
    EXPECT_EQ(back.day, c.rec.day);
    EXPECT_EQ(back.hour, c.rec.hour);
    EXPECT_EQ(back.minute, c.rec.minute);
    EXPECT_EQ(back.second, c.rec.second);
    EXPECT_EQ(back.dayOfYear, 1) << "dayOfYear is always 1";
    EXPECT_EQ(back.pm, 1) << "pm is always 1";
  }
}

TEST_F(DateConversions, LocalAndUTCCountsDifferByTheZoneOffset) {
  useZone("Europe/Berlin");
  const SInt64 summer = wallSeconds(2021, 7, 4, 12), winter = wallSeconds(2021, 1, 4, 12);
  Date s = dateWithTimeIntervalSince1904(double(summer)), w = dateWithTimeIntervalSince1904(double(winter));
  EXPECT_DOUBLE_EQ(timeIntervalSince1904(s), double(summer));
  // The offset is the one in force on the date itself: 7200 seconds in July and, for the winter
  // date below, 3600.
  EXPECT_DOUBLE_EQ(UTCTimeIntervalFromLocal(s), double(summer - 7200));
  EXPECT_DOUBLE_EQ(localTimeIntervalFromUTC(s), double(summer + 7200));
  EXPECT_DOUBLE_EQ(UTCTimeIntervalFromLocal(w), double(winter - 3600));
  // The true instants lie half a year minus one hour apart.
  EXPECT_DOUBLE_EQ(secondsSince1970(s) - secondsSince1970(w), double(summer - winter - 3600));

  UTCDateTime now{1, 2, 3};
  ODQGetCurrentUTCDateTime(&now);
  EXPECT_EQ(now.highSeconds, 0);
  EXPECT_EQ(now.fraction, 0);
  UInt32 expected = UInt32(UInt64(std::time(nullptr)) + 2082844800ull);
  // The clock is read after the conversion, so expected is equal or slightly later; the unsigned
  // difference stays small even if the 32-bit count wraps between the two.
  EXPECT_LE(UInt32(expected - now.lowSeconds), 5u);
}

TEST_F(DateConversions, EXIFTextsAndDayTexts) {
  useZone("America/New_York");
  std::optional<Date> d = dateFromEXIFString("2021:07:04 15:30:05");
  ASSERT_TRUE(d);
  EXPECT_DOUBLE_EQ(timeIntervalSince1904(*d), double(wallSeconds(2021, 7, 4, 15, 30, 5)));
  EXPECT_EQ(EXIFStringFromDate(*d), "2021:07:04 15:30:05");
  EXPECT_EQ(fullDayString(*d), "Sunday, July 4, 2021");
  EXPECT_EQ(shortDayString(*d), "7/4/21");
  for (const char* bad : {"", "0000:00:00 00:00:00", "2021:07:04", "2021:07:04 15:30:05 trailing", "2021-07-04 15:30:05"})
    EXPECT_FALSE(dateFromEXIFString(bad)) << bad;

  struct Case {
    double interval;
    const char* text;
  };
  // 3725.9 is 1 h, 2 min and 5.9 s, and the fraction is dropped, not rounded. 360000 is 100 h:
  // hours neither wrap at 24 nor stop at two digits.
  for (const Case& c : {Case{3725.9, "01:02:05"}, Case{0, "00:00:00"}, Case{360000, "100:00:00"}})
    EXPECT_EQ(timeStringFromTimeInterval(c.interval), c.text);
}

}  // namespace
}  // namespace od
