// Small services other readers and the batch renaming call: the pixel size of a JPEG
// stream's baseline frame, and the time code of a DPX file.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The size in the first baseline frame header (SOF0) of the stream, walking its
/// segments from offset 0; both 0 when a marker is missing, a length is below 2, the
/// data end, or the frame is of another kind only (progressive and the rest are
/// skipped like any segment).
void scanJPEGFrameSize(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height);

/// The eight BCD digits of four bytes (hours, minutes, seconds, frames) without
/// separators.
std::string readBCDTimecode(const UInt8* bytes);
/// The time code of a big-endian DPX file ("SDPX") at offset 1,920; empty for any other
/// file or one that cannot be read.
std::string readDPXTimeCode(const FSRef* file);

}  // namespace od
