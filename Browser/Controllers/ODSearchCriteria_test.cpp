/*
 * Checks the date ranges, the EXIF date reader and the term splitter against fixed expectations,
 * then the reporting order of ODFileGatherer with a walk run on another thread. The date tests
 * build both their input and their expected instants with at(), in the same fixed zone that they
 * hand to the code under test, so the results do not depend on the machine's time zone or its
 * daylight saving rules.
 */
#include "Browser/Controllers/ODSearchCriteria.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "Browser/Controllers/ODSearchController.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"

namespace od {
namespace {

// One hour east of UTC, so that a calendar computed in UTC by mistake shows.
const ODSearchCalendar kZone = ODSearchCalendar::fixedOffset(3600);

// Shorthand for an instant in kZone; without a time it is that day's midnight.
std::int64_t at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return localInstant(year, month, day, hour, minute, second, kZone);
}

TEST(SearchDateRows, RangesByType) {
  using T = ODDateRowType;
  using U = ODDateUnit;
  const std::int64_t march15 = at(2024, 3, 15, 10);  // a Friday
  // The time of day matters: the "is" row must drop 17:30 and cover the whole day, while the
  // before and after rows must keep it as their limit.
  const std::int64_t picked = at(2024, 2, 10, 17, 30);
  struct Case {
    const char* what;
    T type;
    std::int64_t now;
    long count;
    U unit;
    // Compared with the defaulted ==, so the flag for excluded ends has to match as well as the
    // two instants.
    ODDateRange expected;
  } cases[] = {
      {"2 weeks", T::kWithinLast, march15, 2, U::kWeeks, {at(2024, 3, 1, 10), march15, false}},
      {"a negative count runs into the future", T::kWithinLast, march15, -3, U::kDays, {march15, at(2024, 3, 18, 10), false}},
      {"a month back from the 31st ends on the last of February", T::kWithinLast, at(2024, 3, 31, 8), 1, U::kMonths,
       {at(2024, 2, 29, 8), at(2024, 3, 31, 8), false}},
      {"no number: from now to now", T::kWithinLast, march15, 0, U::kYears, {march15, march15, false}},
      {"the picked day, whatever its time", T::kIsDay, march15, 0, U::kDays, {at(2024, 2, 10), at(2024, 2, 10, 23, 59, 59), false}},
      {"before the picked instant", T::kBefore, march15, 0, U::kDays, {INT64_MIN, picked, true}},
      {"after the picked instant", T::kAfter, march15, 0, U::kDays, {picked, INT64_MAX, true}},
      {"today", T::kToday, march15, 0, U::kDays, {at(2024, 3, 15), at(2024, 3, 15, 23, 59, 59), false}},
      {"yesterday across a month", T::kYesterday, at(2024, 3, 1, 0, 30), 0, U::kDays,
       {at(2024, 2, 29), at(2024, 2, 29, 23, 59, 59), false}},
      {"this week on a Sunday", T::kThisWeek, at(2024, 3, 17, 9), 0, U::kDays, {at(2024, 3, 17), at(2024, 3, 24), false}},
      {"this week on Tuesday the 2nd", T::kThisWeek, at(2024, 4, 2, 9), 0, U::kDays, {at(2024, 3, 31), at(2024, 4, 7), false}},
      {"this month", T::kThisMonth, march15, 0, U::kDays, {at(2024, 3, 1), at(2024, 4, 1), false}},
      {"this year", T::kThisYear, march15, 0, U::kDays, {at(2024, 1, 1), at(2025, 1, 1), false}},
  };
  for (const Case& c : cases) {
    // The picked instant goes into each case, though only the "is", before and after rows read it;
    // the other expectations also show that it is ignored there.
    const auto range = dateRowRange(int(c.type), c.now, c.count, int(c.unit), picked, kZone);
    // Stops the test here if there is no range, because the next line dereferences it.
    ASSERT_TRUE(range) << c.what;
    EXPECT_EQ(*range, c.expected) << c.what;
  }
  // 9 and -1 lie just outside the known types, 0 to 8.
  EXPECT_FALSE(dateRowRange(9, march15, 0, 0, picked, kZone));
  EXPECT_FALSE(dateRowRange(-1, march15, 0, 0, picked, kZone));
  // Strict ends: the picked instant itself is neither before nor after it.
  EXPECT_FALSE(dateRowRange(int(T::kBefore), march15, 0, 0, picked, kZone)->contains(picked));
  EXPECT_TRUE(dateRowRange(int(T::kBefore), march15, 0, 0, picked, kZone)->contains(picked - 1));
}

TEST(SearchDateRows, ExifDateText) {
  EXPECT_EQ(instantOfExifDate("2024:01:31 23:59:59", kZone), at(2024, 1, 31, 23, 59, 59));
  // In turn: no text, a day past the end of February, a month 13, zeros in place of a date, and
  // the wrong separators with no time.
  for (const char* bad : {"", "2024:02:30 10:00:00", "2024:13:01 10:00:00", "0000:00:00 00:00:00", "2024-01-31"})
    EXPECT_FALSE(instantOfExifDate(bad, kZone)) << bad;
}

// Files with their keywords, capture dates and modification times, read through readers
// that count their reads: rows ask only for what they compare.
TEST(SearchText, Terms) {
  struct Case {
    const char* text;
    std::vector<std::string> terms;
  } cases[] = {
      {"", {}},
      {"  -- !! ", {}},
      {"IMG_01", {"IMG_01"}},
      {"'summer holiday' 2024", {"summer holiday", "2024"}},
      {"sea \"\" sun", {"sea", "\"\"", "sun"}},
      {"\"blue sky\" caf\u00e9", {"blue sky", "caf\u00e9"}},
      {"open \"quote", {"open", "quote"}},
  };
  // The accented letter is two bytes in UTF-8, so its case fails if the splitter treats only ASCII
  // letters as word characters.
  for (const Case& c : cases) EXPECT_EQ(searchTextTerms(c.text), c.terms) << c.text;
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// A walk's first whole list is reported at once, not after the interval; its end comes
// with the last list, and nothing of a stopped walk is heard.
TEST(FileGatherer, TheFirstListIsReportedAtOnceAndTheLastAtTheEnd) {
  ODFileGatherer gatherer;
  std::vector<std::vector<std::string>> progress, finished;
  // Atomic because the walk's thread polls it while the test's thread sets it.
  std::atomic<bool> release{false};
  gatherer.start(
      [&](std::stop_token stop, const ODGatherReport& report) {
        report.replace({});  // an empty list waits for the interval
        report.replace({"/a", "/b"});
        while (!release && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Comes long before the 60 second interval has passed, so this list must reach only the
        // finished callback, and the progress count below stays at 1.
        report.replace({"/a", "/b", "/c"});
      },
      std::chrono::seconds(60), {[&](const auto& found) { progress.push_back(found); },
                                 [&](const auto& found) { finished.push_back(found); }});
  ASSERT_TRUE(test::pumpUntil([&] { return !progress.empty(); }, std::chrono::seconds(10)));
  EXPECT_EQ(progress, (std::vector<std::vector<std::string>>{{"/a", "/b"}}));
  release = true;
  ASSERT_TRUE(test::pumpUntil([&] { return !gatherer.isRunning(); }, std::chrono::seconds(10)));
  EXPECT_EQ(finished, (std::vector<std::vector<std::string>>{{"/a", "/b", "/c"}}));
  EXPECT_EQ(progress.size(), 1u);

  // Both walks write into the same two vectors, so they are emptied for the checks after the stop.
  progress.clear();
  finished.clear();
  gatherer.start([](std::stop_token, const ODGatherReport& report) { report.replace({"/x"}); },
                 std::chrono::seconds(60), {[&](const auto& found) { progress.push_back(found); },
                                            [&](const auto& found) { finished.push_back(found); }});
  // The walk may already have reported its list by now; stop() must keep even that from being
  // delivered.
  gatherer.stop();
  // The condition never becomes true, so this waits the full 200 milliseconds and gives a late
  // callback time to show itself.
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(progress.empty());
  EXPECT_TRUE(finished.empty());
}

}  // namespace
}  // namespace od
