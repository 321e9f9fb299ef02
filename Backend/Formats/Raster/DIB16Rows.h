// 16-bit pixels of device-independent bitmaps: bottom-up rows padded to 4 bytes of
// little-endian 5-5-5 or 5-6-5 words, into top-down 32-bit rows (0, red, green, blue).
// Every 16-bit bitmap the program reads (BMP files, the bitmaps inside metafiles) and the
// handheld formats' RGB565 pictures go through this one decoder.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

enum class DIB16Layout {
  rgb555,  // x-5-5-5: red in bits 10 to 14
  rgb565,  // 5-6-5: red in bits 11 to 15, green in bits 5 to 10
};

/// One 16-bit value as 0, red, green, blue: each 5-bit component c widened to
/// (c << 3) | (c >> 2), a 6-bit green to (c << 2) | (c >> 4).
void expandDIB16Pixel(UInt32 value, DIB16Layout layout, UInt8* out);

/// Rows of width little-endian 16-bit pixels, sourceStride bytes apart from source
/// (the first row stored becoming destination row 0 when topDown, else the last), into
/// 32-bit rows destinationRowBytes apart. Pixels whose bytes lie at or beyond length (from
/// the start of source's data, which begins at data) are 0.
void decodeDIB16Rows(const UInt8* data, SInt64 length, SInt64 firstRow, SInt64 sourceStride, bool topDown,
                     DIB16Layout layout, UInt8* destination, SInt64 width, SInt64 height, SInt64 destinationRowBytes);

/// The layout of a bitmap header's 16-bit pixels: the preference "BMP1516BitImport" 1
/// (5-5-5) or 2 (5-6-5), else by the header: 5-6-5 for bit fields (compression 3) at 16
/// bits, 5-5-5 otherwise.
DIB16Layout dib16LayoutFor(ODBContextManager* context, SInt64 bitCount, SInt64 compression);

/// A bitmap's 16-bit pixels at dataOffset (bottom-up rows padded to 4 bytes) into
/// top-down 32-bit rows, in the layout dib16LayoutFor gives; nothing is read at or
/// beyond length.
void decode16BitDIBRows(ODBContextManager* context, const UInt8* bytes, SInt64 length, UInt8* destination,
                        SInt64 width, SInt64 height, SInt64 dataOffset, SInt64 destinationRowBytes, SInt64 bitCount,
                        SInt64 compression);

}  // namespace od
