// The classic Mac OS scalar and record types the core's records and functions use.
// Widths and layouts are those of the original types, because records that hold
// them are stored in files and preferences byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

using UInt8 = std::uint8_t;
using SInt8 = std::int8_t;
using UInt16 = std::uint16_t;
using SInt16 = std::int16_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using UInt64 = std::uint64_t;
using SInt64 = std::int64_t;
using Boolean = unsigned char;
using Byte = UInt8;
using SignedByte = SInt8;
using UniChar = UInt16;
using UniCharCount = unsigned long;

using OSErr = SInt16;
using OSStatus = SInt32;
/// Four-character code: the first character is the most significant byte.
using OSType = UInt32;
using FourCharCode = UInt32;
using ResType = UInt32;
using ResID = SInt16;

/// 16.16 fixed-point value.
using Fixed = SInt32;
using Fract = SInt32;

using Ptr = char*;
using Handle = char**;
/// Byte counts of the Memory Manager (signed, as in the original API).
using Size = long;

/// Pascal strings: byte 0 holds the length n, bytes 1..n the characters.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str32 = unsigned char[33];
using Str31 = unsigned char[32];
using Str27 = unsigned char[28];
using Str15 = unsigned char[16];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;

/// Builds a four-character code from its text, first character in the high byte.
constexpr OSType FOUR_CHAR_CODE(const char (&s)[5]) {
  return (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) | (OSType(UInt8(s[2])) << 8) |
         OSType(UInt8(s[3]));
}

/// The core's colour: three unsigned 16-bit components.
struct RGBColor {
  UInt16 red;
  UInt16 green;
  UInt16 blue;
  friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

/// QuickDraw point and rectangle (16-bit, vertical first as in QuickDraw).
struct Point {
  SInt16 v;
  SInt16 h;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  SInt16 top;
  SInt16 left;
  SInt16 bottom;
  SInt16 right;
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The File Manager's long name form: up to 255 UTF-16 units.
struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};

inline constexpr double Fix2X(Fixed f) { return double(f) / 65536.0; }
inline constexpr Fixed X2Fix(double x) { return Fixed(x * 65536.0 + (x < 0 ? -0.5 : 0.5)); }

}  // namespace od
