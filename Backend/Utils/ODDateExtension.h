// EXIF date texts, durations, day texts and the classic 1904-based seconds of a date.
//
// Dates are `od::Date` (FoundationDates.h): double seconds since 1970 UTC. The classic
// count of seconds since 1904 counts local wall-clock seconds, as the classic Mac
// clock did, so a count stored in winter and one stored in summer differ by whole
// days when their clock times agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Backend/Utils/FoundationDates.h"

namespace od {

/// A new formatter for EXIF date texts, "yyyy:MM:dd HH:mm:ss", in the current locale
/// and time zone, always with ASCII digits (EXIF texts are ASCII).
DateFormatter dateExifParser();
/// The date of an EXIF date text; empty when it does not parse.
std::optional<Date> dateFromEXIFString(std::string_view text);
/// The EXIF date text of a date.
std::string EXIFStringFromDate(Date d);

/// A duration as "hh:mm:ss" of its whole seconds (the fraction dropped; hours may
/// exceed 99).
std::string timeStringFromTimeInterval(double seconds);

/// The date in the full date style, without the time.
std::string fullDayString(Date d);
/// The date in the short date style, without the time.
std::string shortDayString(Date d);

/// Local wall-clock seconds from 1 January 1904 00:00 to the date.
double timeIntervalSince1904(Date d);
/// timeIntervalSince1904 plus the time zone's offset from GMT at the date.
double localTimeIntervalFromUTC(Date d);
/// timeIntervalSince1904 minus that offset: seconds since 1904 in UTC.
double UTCTimeIntervalFromLocal(Date d);
/// The date whose local wall-clock time lies the given seconds after 1 January 1904
/// 00:00 (the same wall-clock time across daylight-saving changes).
Date dateWithTimeIntervalSince1904(double seconds);

}  // namespace od
