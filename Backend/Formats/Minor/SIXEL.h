// SIXEL graphics stored as a file: a device control string whose printable bytes each
// carry a column of six pixels. Two passes over the data: the first measures the picture
// and collects the colour registers, the second draws it at 1, 2, 4 or 8 bits a pixel.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// A number of the data at *at: CRs and form feeds skipped, then up to 8 digits or
/// points; the byte that ends it is left for the next read. 0 without a leading digit.
SInt64 readSIXELNumber(const UInt8* bytes, SInt64* at, SInt64 length);

/// Draws the set bits of the sixel character c in colour into rows band × 6 .. + 5 of
/// column x of an indexed buffer of the given depth, width, height and row bytes. Bits
/// outside the picture are not drawn; at 2 bits the colour is ORed in.
void drawSixel(UInt8* pixels, SInt64 rowBytes, int bits, SInt64 width, SInt64 height, SInt64 x, SInt64 band, int c,
               int color);

/// Reads a SIXEL file (ESC P ... q, or 0x90 ... q in a file named *.six); true when read.
bool readSIXELImage(const CodecReadArgs& args);

}  // namespace od
