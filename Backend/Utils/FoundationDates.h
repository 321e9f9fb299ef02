// Dates, the Gregorian calendar and date formatters of the core, over ICU.
//
// A date (`Date`) is a point in time as double seconds since 1970-01-01 00:00 UTC,
// a std::chrono time point on the system clock. Double seconds (rather than
// system_clock::time_point's 64-bit nanoseconds, which end in the years 1677 and
// 2262) keep sub-second precision near today and reach dates far before the common
// era, which the long date records can name.
//
// "The current time zone" is the zone the TZ environment variable names, else the
// system's; it is looked up again whenever TZ changes (setenv + tzset), so a program
// or a test can switch zones. "The current locale" is ICU's default locale.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace od {

using Date = std::chrono::sys_time<std::chrono::duration<double>>;

/// Seconds since 1970-01-01 00:00 UTC of a date, and back.
inline double secondsSince1970(Date d) { return d.time_since_epoch().count(); }
inline Date dateFromSecondsSince1970(double s) { return Date(std::chrono::duration<double>(s)); }
/// The current time.
Date currentDate();

/// The current time zone's offset from GMT at the date, in seconds east of Greenwich
/// (daylight saving included).
double timeZoneOffsetAt(Date d);

/// Fields of a date in the Gregorian calendar of the current time zone. month 1-12,
/// day 1-31, weekday 1 = Sunday ... 7 = Saturday, era 1 = the common era, 0 before it.
/// An empty field is not given (when building a date) or not asked for.
struct DateComponents {
  std::optional<int> era, year, month, day, hour, minute, second, weekday, weekOfYear;
};

/// All fields of the date.
DateComponents gregorianComponents(Date d);
/// The date of the given fields (missing ones take the calendar's defaults: the common
/// era, 1970, January, day 1, midnight). A full year-month-day takes precedence over
/// weekday and week, which only place a date that lacks its day. Out-of-range fields
/// roll over into the next larger one. Empty when the calendar cannot place the date.
std::optional<Date> gregorianDate(const DateComponents& c);

/// A date formatter: either a fixed pattern (ICU/Unicode date pattern syntax, such
/// as "yyyy:MM:dd HH:mm:ss") or a date style and a time style, in the current locale
/// and time zone. Parsing is strict: the whole text must match.
class DateFormatter {
 public:
  enum class Style { none, shortStyle, mediumStyle, longStyle, fullStyle };

  DateFormatter();
  virtual ~DateFormatter();
  DateFormatter(DateFormatter&&) noexcept;
  DateFormatter& operator=(DateFormatter&&) noexcept;

  void setDateFormat(std::string_view pattern);
  void setDateStyle(Style s);
  void setTimeStyle(Style s);
  /// Forces plain ASCII digits whatever the locale's numbering system (for texts that
  /// are stored, not shown).
  void setASCIIDigits(bool on);

  /// The text of a date; empty when the formatter cannot be made.
  std::string stringFromDate(Date d) const;
  /// The date of a text; empty when the text does not parse as a whole.
  std::optional<Date> dateFromString(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace od
