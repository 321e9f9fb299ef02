// Small services other readers, writers and the batch renaming call: the pixel size of
// a JPEG stream's baseline frame, the time code of a DPX file, and the rows of an
// inverted alpha mask a writer takes its alpha from.
#pragma once

#include <cstddef>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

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

/// An 8- or 16-bit inverted alpha mask (0 opaque) as rows: the value of pixel x of a
/// row is the byte at x × step + step − 1 (the high byte of a 16-bit value).
struct InvertedAlphaRows {
  const UInt8* data = nullptr;
  std::size_t rowBytes = 0;
  std::size_t step = 1;
};
/// The mask's rows when it is 8 or 16 bits deep and covers width × height; false (out
/// untouched) otherwise or without a mask.
bool viewInvertedAlphaRows(CGContextRef mask, SInt64 width, SInt64 height, InvertedAlphaRows* out);

}  // namespace od
