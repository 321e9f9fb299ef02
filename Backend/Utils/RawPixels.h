// Operations on raw pixel rows of the kind an ODGWorld holds: block copies between a
// row buffer and a packed block, the rectangle fill and the keyed rectangle copy at 1 to
// 32 bits per pixel, and the unpacking of one row into 32-bit 0, R, G, B pixels.
//
// Packed pixels (1, 2, 4 bits) put the leftmost pixel in the most significant bits.
// 16- and 32-bit pixel values are read and written most significant byte first, the
// byte order of 16-bit world pixels and the 0, R, G, B byte order of 32-bit ones; so a
// 32-bit value 0x00RRGGBB is the pixel (0, RR, GG, BB) on any host.
//
// The buffers' extents are the callers' promise: rows lie rowBytes apart and hold the
// pixels the arguments name.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Copies rowCount rows of blockRowBytes bytes from the rows buffer into consecutive
/// rows of the block. Source row i is row blockRow + i, starting at byte
/// blockColumn × blockRowBytes; so a buffer cut into tiles of equal byte width is
/// addressed by (tile column, first row). Overlap-safe; negative arguments copy nothing.
void copyBlockFromRows(const void* sourceRows, SInt64 sourceRowBytes, void* block, SInt64 blockColumn,
                       SInt64 blockRow, SInt64 rowCount, SInt64 blockRowBytes);

/// The reverse: writes the consecutive rows of the block into the rows buffer at the
/// same position.
void copyBlockToRows(void* destinationRows, SInt64 destinationRowBytes, const void* block, SInt64 blockColumn,
                     SInt64 blockRow, SInt64 rowCount, SInt64 blockRowBytes);

/// Fills the rectangle (x, y, rectWidth, rectHeight), clipped to bufferWidth ×
/// bufferHeight, with value at 1, 2, 4, 8, 16 or 32 bits per pixel (the value truncated
/// to the depth); other depths and empty rectangles change nothing.
void fillPixelRect(SInt64 bitsPerPixel, SInt64 x, SInt64 y, SInt64 rectWidth, SInt64 rectHeight,
                   SInt64 bufferWidth, SInt64 bufferHeight, void* buffer, SInt64 rowBytes, UInt32 value);

/// Copies a rectWidth × rectHeight block of pixels so that its top left pixel lands at
/// (x, y), clipped to the destination; with useKey set, source pixels equal to the key
/// (truncated to the depth) leave the destination as it was. Depths as for the fill.
void copyPixelRectKeyed(SInt64 bitsPerPixel, SInt64 x, SInt64 y, SInt64 rectWidth, SInt64 rectHeight,
                        const void* sourceBlock, SInt64 sourceRowBytes, SInt64 destinationWidth,
                        SInt64 destinationHeight, void* destination, SInt64 destinationRowBytes, bool useKey,
                        UInt32 key);

/// Writes the first pixelCount pixels of one row as 4 bytes each: 0, red, green, blue.
///  - 32 bits: the source bytes copied unchanged (at most pixelCount pixels of them).
///  - 16 bits: sourceBytes / 2 pixels of x-5-5-5 RGB, high byte first; each 5-bit
///    component c becomes c × 8 + c / 4.
///  - 1, 2, 4, 8 bits: sourceBytes × 8 / bits palette indices; each takes the high bytes
///    of its palette entry, or white when useTransparentIndex is set and it equals
///    transparentIndex. The palette needs 2^bits entries.
/// Other depths write nothing.
void unpackRowToXRGB(SInt64 bitsPerPixel, const RGBColor* palette, const void* sourceRow, void* destination,
                     SInt64 sourceBytes, bool useTransparentIndex, SInt64 transparentIndex, SInt64 pixelCount);

}  // namespace od
