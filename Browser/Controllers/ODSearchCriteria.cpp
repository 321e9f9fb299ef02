/*
 * Turns the settings of a date row into a range of instants, reads EXIF date text and splits
 * search text into terms. Date arithmetic follows one path: toLocal breaks an instant into
 * calendar fields, the fields are changed, and fromLocal makes an instant of them again. The
 * fields may leave their normal range on the way, since mktime and timegm carry a day 0 or a day
 * 40 into the neighbouring month. No state is kept between calls; the time zone comes in with the
 * calendar argument.
 */
#include "Browser/Controllers/ODSearchCriteria.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>

namespace od {

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month0) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month counts from 0 and indexes the table directly, so callers must pass 0 to 11.
  return month0 == 1 && isLeapYear(year) ? 29 : days[month0];
}

/// The instant shifted by whole units in the calendar; a day of month past the end of
/// the target month becomes its last day.
std::int64_t shiftedByUnits(std::int64_t t, long offset, int unit, const ODSearchCalendar& calendar) {
  std::tm local = calendar.toLocal(t);
  switch (ODDateUnit(unit)) {
    case ODDateUnit::kDays:
      local.tm_mday += int(offset);
      break;
    case ODDateUnit::kWeeks:
      local.tm_mday += int(offset * 7);
      break;
    case ODDateUnit::kMonths:
    case ODDateUnit::kYears: {
      // Months are counted from January 1900, so a step over a year's end needs no special case.
      // One month back from 31 March 2024 is 124 * 12 + 2 - 1 = 1489, which gives year 124 and
      // month 1, and the day is cut from 31 to 29.
      const long months = long(local.tm_year) * 12 + local.tm_mon + (unit == int(ODDateUnit::kMonths) ? offset : offset * 12);
      // Division truncates toward zero, so negative counts are rounded down by hand to keep the
      // month within 0 to 11: -1 gives year -1 and month 11, December 1899.
      local.tm_year = int(months >= 0 ? months / 12 : (months - 11) / 12);
      local.tm_mon = int(months - long(local.tm_year) * 12);
      local.tm_mday = std::min(local.tm_mday, daysInMonth(local.tm_year + 1900, local.tm_mon));
      break;
    }
    default:
      // An unknown unit leaves the instant alone, so a "within the last" row then runs from now to
      // now.
      return t;
  }
  return calendar.fromLocal(local);
}

std::int64_t startOfDay(std::tm local, const ODSearchCalendar& calendar) {
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  return calendar.fromLocal(local);
}

// Sorts the ends, because a negative count puts the shifted instant after now.
ODDateRange between(std::int64_t a, std::int64_t b) { return {std::min(a, b), std::max(a, b), false}; }

}  // namespace

ODSearchCalendar ODSearchCalendar::local() {
  return {[](std::int64_t seconds) {
            std::tm out{};
            const std::time_t t = std::time_t(seconds);
            localtime_r(&t, &out);
            return out;
          },
          [](const std::tm& local) {
            std::tm copy = local;
            // The fields may have been moved across a daylight saving change while still carrying
            // the old flag; -1 makes mktime work the flag out for the new date.
            copy.tm_isdst = -1;
            return std::int64_t(mktime(&copy));
          }};
}

ODSearchCalendar ODSearchCalendar::fixedOffset(std::int64_t secondsEast) {
  return {[secondsEast](std::int64_t seconds) {
            std::tm out{};
            // The offset is added before the UTC conversion and taken off after timegm, so the two
            // functions undo each other.
            const std::time_t t = std::time_t(seconds + secondsEast);
            gmtime_r(&t, &out);
            return out;
          },
          [secondsEast](const std::tm& local) {
            std::tm copy = local;
            return std::int64_t(timegm(&copy)) - secondsEast;
          }};
}

std::optional<ODDateRange> dateRowRange(int type, std::int64_t now, long count, int unit, std::int64_t picked,
                                        const ODSearchCalendar& calendar) {
  // The ends of a day are both included, so it stops at second 86399 and leaves out the next
  // midnight.
  constexpr std::int64_t kEndOfDay = 23 * 3600 + 59 * 60 + 59;
  const auto day = [&](std::int64_t t) {
    const std::int64_t start = startOfDay(calendar.toLocal(t), calendar);
    return ODDateRange{start, start + kEndOfDay, false};
  };
  // The end is the first midnight of the next period, and it belongs to the range.
  const auto forward = [&](std::int64_t from, int byUnit) { return between(shiftedByUnits(from, 1, byUnit, calendar), from); };
  switch (ODDateRowType(type)) {
    case ODDateRowType::kWithinLast:
      return between(shiftedByUnits(now, -count, unit, calendar), now);
    case ODDateRowType::kIsDay:
      return day(picked);
    case ODDateRowType::kBefore:
      return ODDateRange{std::numeric_limits<std::int64_t>::min(), picked, true};
    case ODDateRowType::kAfter:
      return ODDateRange{picked, std::numeric_limits<std::int64_t>::max(), true};
    case ODDateRowType::kToday:
      return day(now);
    case ODDateRowType::kYesterday:
      return day(shiftedByUnits(now, -1, int(ODDateUnit::kDays), calendar));
    case ODDateRowType::kThisWeek: {
      std::tm local = calendar.toLocal(now);
      local.tm_mday -= local.tm_wday;  // back to Sunday, into the previous month if need be
      return forward(startOfDay(local, calendar), int(ODDateUnit::kWeeks));
    }
    case ODDateRowType::kThisMonth: {
      std::tm local = calendar.toLocal(now);
      local.tm_mday = 1;
      return forward(startOfDay(local, calendar), int(ODDateUnit::kMonths));
    }
    case ODDateRowType::kThisYear: {
      std::tm local = calendar.toLocal(now);
      local.tm_mday = 1;
      local.tm_mon = 0;
      return forward(startOfDay(local, calendar), int(ODDateUnit::kYears));
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> instantOfExifDate(const std::string& text, const ODSearchCalendar& calendar) {
  int year = 0, month = 0, dayOfMonth = 0, hour = 0, minute = 0, second = 0;
  // Six numbers must be read; text after the seconds is ignored.
  if (std::sscanf(text.c_str(), "%4d:%2d:%2d %2d:%2d:%2d", &year, &month, &dayOfMonth, &hour, &minute, &second) != 6)
    return std::nullopt;
  // The month is checked before daysInMonth uses it as an index. Second 60 passes as a leap
  // second.
  if (year < 1 || month < 1 || month > 12 || dayOfMonth < 1 || dayOfMonth > daysInMonth(year, month - 1) || hour > 23 ||
      minute > 59 || second > 60 || hour < 0 || minute < 0 || second < 0)
    return std::nullopt;
  return localInstant(year, month, dayOfMonth, hour, minute, second, calendar);
}

std::int64_t localInstant(int year, int month, int day, int hour, int minute, int second,
                          const ODSearchCalendar& calendar) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  return calendar.fromLocal(local);
}

std::vector<std::string> searchTextTerms(const std::string& text) {
  // Bytes from 0x80 up count as word characters, which keeps UTF-8 letters inside their term.
  const auto isWord = [](unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c); };
  std::vector<std::string> terms;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\'') {
      const std::size_t close = text.find(char(c), i + 1);
      // A quote that is never closed is skipped like punctuation: don't gives "don" and "t".
      if (close != std::string::npos) {
        terms.push_back(close == i + 1 ? text.substr(i, 2) : text.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
    }
    if (isWord(c)) {
      std::size_t end = i;
      while (end < text.size() && isWord(static_cast<unsigned char>(text[end]))) ++end;
      terms.push_back(text.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
  }
  return terms;
}

bool criterionIsActive(const ODSearchCriterion& row) {
  if (row.attribute == ODSearchCriterion::Attribute::kImage) return true;
  return row.isDateRow() ? row.dateType >= 0 && row.dateType <= int(ODDateRowType::kThisYear) : !row.text.empty();
}

}  // namespace od
