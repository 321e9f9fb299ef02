// The criteria rows of the browser's search panel. A row compares one attribute of an
// entry (its name, keywords, tags, capture date, modification date, any text of its EXIF,
// of its IPTC or of its metadata, or whether it is an image) with a value; the rows become
// the search's predicate (ODSearchPredicate.h), which an entry passes when it passes every
// row.
//
// The date rows keep their comparison as a range of instants: "within the last 2 weeks",
// "is" a picked day, before or after a picked instant, today, yesterday, this week (from
// Sunday), this month and this year. The calendar is local time unless a test gives one.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// Local calendar conversions; tests give a fixed offset from UTC.
struct ODSearchCalendar {
  std::function<std::tm(std::int64_t seconds)> toLocal;
  std::function<std::int64_t(const std::tm& local)> fromLocal;
  /// The process's local time zone.
  static ODSearchCalendar local();
  /// A zone a fixed number of seconds east of UTC.
  static ODSearchCalendar fixedOffset(std::int64_t secondsEast);
};

/// The kinds of date row.
enum class ODDateRowType : int {
  kWithinLast = 0,  // the last <count> <unit> up to now
  kIsDay = 1,       // the picked calendar day
  kBefore = 2,      // strictly before the picked instant
  kAfter = 3,       // strictly after the picked instant
  kToday = 4,
  kYesterday = 5,
  kThisWeek = 6,
  kThisMonth = 7,
  kThisYear = 8,
};

/// The units of a "within the last" row.
enum class ODDateUnit : int { kDays = 0, kWeeks = 1, kMonths = 2, kYears = 3 };

/// The instants a date row accepts: from `earliest` to `latest`, each end included unless
/// its flag says the end itself is excluded (before/after rows).
struct ODDateRange {
  std::int64_t earliest = 0;
  std::int64_t latest = 0;
  bool excludeEnds = false;
  bool contains(std::int64_t t) const {
    return excludeEnds ? (t > earliest && t < latest) : (t >= earliest && t <= latest);
  }
  bool operator==(const ODDateRange&) const = default;
};

/// The range of a date row read at `now`; none for a type outside the known ones.
std::optional<ODDateRange> dateRowRange(int type, std::int64_t now, long count, int unit, std::int64_t picked,
                                        const ODSearchCalendar& calendar);

/// One criteria row.
struct ODSearchCriterion {
  enum class Attribute { kName, kKeywords, kDateTaken, kModified, kAnyEXIF, kAnyIPTC, kAnyMetadata, kTags, kImage };
  enum class TextOperator { kContains, kIs, kBeginsWith, kEndsWith };
  Attribute attribute = Attribute::kKeywords;
  TextOperator textOperator = TextOperator::kContains;
  std::string text;
  int dateType = int(ODDateRowType::kWithinLast);
  long count = 0;
  int unit = int(ODDateUnit::kDays);
  std::int64_t picked = 0;

  bool isDateRow() const { return attribute == Attribute::kDateTaken || attribute == Attribute::kModified; }
  bool operator==(const ODSearchCriterion&) const = default;
};

/// The instant of a local date and time (month and day counted from 1) in the calendar.
std::int64_t localInstant(int year, int month, int day, int hour, int minute, int second,
                          const ODSearchCalendar& calendar);
/// The instant of an EXIF date text in the calendar; none for text that is no date.
std::optional<std::int64_t> instantOfExifDate(const std::string& text, const ODSearchCalendar& calendar);

/// The terms of a search text: runs of word characters, and text between double or single
/// quotes (a pair of quotes with nothing inside is a term of its own, the two quotes).
std::vector<std::string> searchTextTerms(const std::string& text);
/// Whether a row takes part in a search (a text row with no text does not).
bool criterionIsActive(const ODSearchCriterion& row);

}  // namespace od
