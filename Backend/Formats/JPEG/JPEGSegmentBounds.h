// The one reader of JPEG marker segments (ISO/IEC 10918-1) in memory: every walker over
// a stream's segments reads a segment's length field through it, so that the check of
// that length against the data stands in one place.
#pragma once

#include <cstddef>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The payload start and the end of the segment whose marker (FF, code) is at marker:
/// false when its length field is missing, below 2 or reaches past size.
bool readJPEGSegmentBounds(const UInt8* data, std::size_t size, std::size_t marker, std::size_t* payload,
                           std::size_t* end);

/// Whether the marker code starts a frame header (SOF0-SOF15 but DHT, JPG and DAC).
inline bool isJPEGFrameMarker(int code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

}  // namespace od
