// Readers and tools that build on the TIFF structure without being the TIFF reader or
// writer: files that wrap TIFF pages (IXOS fax, AFP), intensity-mapping pages, and the
// batch tools that repair a TIFF or extract embedded JFIF streams.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Searches for an IXOS fax page start ("II", 42, first directory at 8) at or after
/// *cursor, below length - 512. True with *cursor on the page start when one is found.
bool findNextIXVPageHeader(const UInt8* data, SInt64* cursor, SInt64 length);

}  // namespace od
