// The bytes of one TIFF-structured block (EXIF block, Canon raw heap) with their length
// and byte order, for the parsers of this folder. Every position is 64-bit and checked
// with fits() before a number is read there.
#pragma once

#include "Backend/Utils/ByteStreams.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct BlockBounds {
  const UInt8* bytes;
  UInt64 length;
  int intel;  // nonzero: little-endian

  /// n bytes from pos lie inside the block (no sum that could wrap).
  bool fits(UInt64 pos, UInt64 n) const { return pos <= length && n <= length - pos; }
  UInt16 u16(UInt64 pos) const {
    SInt64 p = SInt64(pos);
    return readTiffShort(intel, bytes, &p);
  }
  UInt32 u32(UInt64 pos) const {
    SInt64 p = SInt64(pos);
    return UInt32(readTiffLong(intel, bytes, &p));
  }
};

}  // namespace od
