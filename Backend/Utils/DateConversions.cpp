#include "Backend/Utils/DateConversions.h"

#include <cmath>
#include <cstdint>

#include "Backend/Utils/FoundationDates.h"
#include "Backend/Utils/ODDateExtension.h"

namespace od {
namespace {

// Truncates toward zero into the signed 64-bit range (a double outside it, or a
// non-number, would make the integer conversion undefined).
SInt64 truncatedSeconds(double s) {
  if (std::isnan(s)) return 0;
  if (s >= 9.2e18) return INT64_MAX;
  if (s <= -9.2e18) return INT64_MIN;
  return SInt64(s);
}

// The calendar and clock fields DateTimeRec and LongDateRec share, both ways.
template <class Rec>
void storeClockFields(const DateComponents& c, Rec* out) {
  out->year = SInt16(*c.year);
  out->month = SInt16(*c.month);
  out->day = SInt16(*c.day);
  out->hour = SInt16(*c.hour);
  out->minute = SInt16(*c.minute);
  out->second = SInt16(*c.second);
  out->dayOfWeek = SInt16(*c.weekday);
}

template <class Rec>
DateComponents clockFieldsOf(const Rec& rec) {
  DateComponents c;
  c.year = rec.year;
  c.month = rec.month;
  c.day = rec.day;
  c.hour = rec.hour;
  c.minute = rec.minute;
  c.second = rec.second;
  c.weekday = rec.dayOfWeek;
  return c;
}

}  // namespace

void ODQConvertSecondsToDateRec(UInt32 seconds, DateTimeRec* out) {
  if (!out) return;
  DateComponents c = gregorianComponents(dateWithTimeIntervalSince1904(double(seconds)));
  if (!c.year) return;
  storeClockFields(c, out);
}

void ODQConvertDateRecToSeconds(const DateTimeRec* rec, UInt64* seconds) {
  if (!rec || !seconds) return;
  DateComponents c = clockFieldsOf(*rec);
  std::optional<Date> d = gregorianDate(c);
  if (!d) return;
  // Via the signed count: a date before 1904 wraps instead of an undefined conversion.
  *seconds = UInt64(truncatedSeconds(timeIntervalSince1904(*d)));
}

void ODQConvertLongSecondsToLongDateRec(const SInt64* seconds, LongDateRec* out) {
  if (!seconds || !out) return;
  DateComponents c = gregorianComponents(dateWithTimeIntervalSince1904(double(*seconds)));
  if (!c.year) return;
  out->era = *c.era == 1 ? 0 : -1;
  storeClockFields(c, out);
  out->weekOfYear = SInt16(*c.weekOfYear);
  out->dayOfYear = 1;
  out->pm = 1;
}

void ODQConvertLongDateRecToLongSeconds(const LongDateRec* rec, SInt64* seconds) {
  if (!rec || !seconds) return;
  DateComponents c = clockFieldsOf(*rec);
  c.era = rec->era == 0 ? 1 : 0;
  c.weekOfYear = rec->weekOfYear;
  std::optional<Date> d = gregorianDate(c);
  if (!d) return;
  *seconds = truncatedSeconds(timeIntervalSince1904(*d));
}

void ODQGetCurrentUTCDateTime(UTCDateTime* out) {
  if (!out) return;
  out->highSeconds = 0;
  out->lowSeconds = UInt32(UInt64(truncatedSeconds(UTCTimeIntervalFromLocal(currentDate()))));
  out->fraction = 0;
}

}  // namespace od
