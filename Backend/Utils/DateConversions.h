// Conversions between seconds since 1904 (local wall-clock), the broken-down date
// records and the File Manager's UTC date, through the Gregorian calendar of the
// current time zone. Null arguments are ignored.
#pragma once

#include "Platform/CarbonCore/DateTimeUtils.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Breaks seconds since 1904 down into year, month, day, hour, minute, second, weekday.
void ODQConvertSecondsToDateRec(UInt32 seconds, DateTimeRec* out);
/// The seconds since 1904 of a record (fraction dropped). Dates before 1904 wrap
/// modulo 2^64, as an unsigned count does.
void ODQConvertDateRecToSeconds(const DateTimeRec* rec, UInt64* seconds);
/// The long breakdown: the fields of the short one plus era (0 common era, -1 before)
/// and weekOfYear; dayOfYear and pm are set to 1; the reserved fields stay.
void ODQConvertLongSecondsToLongDateRec(const SInt64* seconds, LongDateRec* out);
/// The seconds since 1904 of a long record (fraction dropped).
void ODQConvertLongDateRecToLongSeconds(const LongDateRec* rec, SInt64* seconds);
/// The current time as seconds since 1904 in UTC, in the low 32 bits.
void ODQGetCurrentUTCDateTime(UTCDateTime* out);

}  // namespace od
