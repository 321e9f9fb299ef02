#include "Backend/Utils/ODDateExtension.h"

#include <cmath>
#include <cstdio>

namespace od {
namespace {

// 1 January 1904 00:00 UTC in seconds since 1970.
constexpr double kUTC1904 = -2082844800.0;

DateFormatter dayFormatter(DateFormatter::Style style) {
  DateFormatter f;
  f.setDateStyle(style);
  f.setTimeStyle(DateFormatter::Style::none);
  return f;
}

}  // namespace

DateFormatter dateExifParser() {
  DateFormatter f;
  // Stored EXIF texts must stay ASCII whatever numbering system the locale uses.
  f.setASCIIDigits(true);
  f.setDateFormat("yyyy:MM:dd HH:mm:ss");
  return f;
}

std::optional<Date> dateFromEXIFString(std::string_view text) { return dateExifParser().dateFromString(text); }

std::string EXIFStringFromDate(Date d) { return dateExifParser().stringFromDate(d); }

std::string timeStringFromTimeInterval(double seconds) {
  // A non-number or a value beyond a long would make the integer cast undefined.
  if (std::isnan(seconds)) seconds = 0;
  seconds = std::fmax(std::fmin(seconds, 9.2e18), -9.2e18);
  long whole = long(seconds);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", whole / 3600, (whole / 60) % 60, whole % 60);
  return buf;
}

std::string fullDayString(Date d) { return dayFormatter(DateFormatter::Style::fullStyle).stringFromDate(d); }

std::string shortDayString(Date d) { return dayFormatter(DateFormatter::Style::shortStyle).stringFromDate(d); }

double timeIntervalSince1904(Date d) {
  // The 1904 start taken in a fixed zone with the offset the current zone has at d.
  return secondsSince1970(d) - (kUTC1904 - timeZoneOffsetAt(d));
}

double localTimeIntervalFromUTC(Date d) { return timeIntervalSince1904(d) + timeZoneOffsetAt(d); }

double UTCTimeIntervalFromLocal(Date d) { return timeIntervalSince1904(d) - timeZoneOffsetAt(d); }

Date dateWithTimeIntervalSince1904(double seconds) {
  DateComponents c;
  c.era = 1, c.year = 1904, c.month = 1, c.day = 1, c.hour = 0, c.minute = 0, c.second = 0;
  Date start = gregorianDate(c).value_or(
      dateFromSecondsSince1970(kUTC1904 - timeZoneOffsetAt(dateFromSecondsSince1970(kUTC1904))));
  Date d = start + std::chrono::duration<double>(seconds);
  double correction = timeZoneOffsetAt(d) - timeZoneOffsetAt(start);
  return d - std::chrono::duration<double>(correction);
}

}  // namespace od
