// The fixed-order integer fields of a scientific format's header, read in the byte order
// the file was found to have. The caller has checked that the fields lie within the data.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct HeaderWords {
  const UInt8* p;
  bool little;
  UInt32 u16(SInt64 at) const { return little ? UInt32(p[at] | p[at + 1] << 8) : UInt32(p[at] << 8 | p[at + 1]); }
  SInt64 s16(SInt64 at) const { return SInt64(SInt16(UInt16(u16(at)))); }
  UInt32 u32(SInt64 at) const { return little ? u16(at + 2) << 16 | u16(at) : u16(at) << 16 | u16(at + 2); }
  SInt64 s32(SInt64 at) const { return SInt64(SInt32(u32(at))); }
};

/// Single fields at p, little- or big-endian.
inline UInt16 loadLE16(const UInt8* p) { return UInt16(p[0] | p[1] << 8); }
inline UInt16 loadBE16(const UInt8* p) { return UInt16(p[0] << 8 | p[1]); }
inline UInt32 loadLE32(const UInt8* p) {
  return UInt32(p[0]) | UInt32(p[1]) << 8 | UInt32(p[2]) << 16 | UInt32(p[3]) << 24;
}
inline UInt32 loadBE32(const UInt8* p) {
  return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | UInt32(p[3]);
}

}  // namespace od
