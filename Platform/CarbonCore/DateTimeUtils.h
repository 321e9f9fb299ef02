// The classic broken-down date records and the File Manager's UTC date. Field order
// and widths are those of the original records, which the core stores in files.
#pragma once

#include <time.h>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The system tick count: sixtieths of a second on the monotonic clock.
inline UInt32 TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return UInt32(ts.tv_sec * 60 + ts.tv_nsec / 16666667);
}

/// A date broken down into seven fields; dayOfWeek counts 1 = Sunday ... 7 = Saturday.
struct DateTimeRec {
  SInt16 year;
  SInt16 month;
  SInt16 day;
  SInt16 hour;
  SInt16 minute;
  SInt16 second;
  SInt16 dayOfWeek;
};

/// The long form: era 0 is the common era, -1 the era before it. The three reserved
/// fields belong to the caller.
struct LongDateRec {
  SInt16 era;
  SInt16 year;
  SInt16 month;
  SInt16 day;
  SInt16 hour;
  SInt16 minute;
  SInt16 second;
  SInt16 dayOfWeek;
  SInt16 dayOfYear;
  SInt16 weekOfYear;
  SInt16 pm;
  SInt16 res1;
  SInt16 res2;
  SInt16 res3;
};

#pragma pack(push, 2)
/// Seconds since 1 January 1904 UTC as 48 bits (high 16, low 32) and a 1/65536 fraction.
struct UTCDateTime {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
};
#pragma pack(pop)
static_assert(sizeof(UTCDateTime) == 8, "UTCDateTime is 8 packed bytes");
static_assert(sizeof(LongDateRec) == 28 && sizeof(DateTimeRec) == 14, "record layouts");

}  // namespace od
