// The marker segments of a JPEG file read from its open data fork, segment by segment,
// for the readers that look at a few header segments without loading the file.
#pragma once

#include <functional>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Reads count bytes from the fork's position; false on an error or a short read.
bool readForkExactly(FSIORefNum fork, void* buffer, UInt32 count);
/// Walks the markers of a JPEG fork from offset 2: visit(marker, segment length) is
/// called with the fork at the segment's data and answers whether to go on; the walk
/// then skips to the next marker. Ends on a read error, a byte other than 0xFF or a
/// length below 2.
void walkJPEGForkSegments(FSIORefNum fork, const std::function<bool(UInt8, UInt32)>& visit);

}  // namespace od
