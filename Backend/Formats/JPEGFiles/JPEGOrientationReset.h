// The EXIF orientation of a JPEG stream set upright in memory after a lossless turn, with
// a new EXIF thumbnail: the EXIF segment is parsed and written again by libexiv2 (in
// place when its tags still fit, else laid out anew); every other segment and the
// compressed picture stay byte for byte.
#pragma once

#include <cstddef>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Sets Orientation 1 in the main picture's directory (IFD0) and, when the stream has a
/// thumbnail directory or a thumbnail is given, in the thumbnail's (IFD1); thumbnail
/// bytes (a JPEG stream) become the EXIF thumbnail. A stream without an EXIF segment
/// gets one (big-endian) right after its JFIF segment, or after SOI without one. False
/// with the stream unchanged when it is no JPEG stream, its EXIF cannot be parsed, or
/// the new segment would not fit the 16-bit segment length.
bool resetJPEGStreamOrientation(std::vector<UInt8>* stream, const UInt8* thumbnail, std::size_t thumbnailLength);

}  // namespace od
