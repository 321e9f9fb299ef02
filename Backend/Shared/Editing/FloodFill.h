// Scanline seed fill (Heckbert's, Graphics Gems I) over a bitmap's rows, shared by the
// paint bucket, the magic pen and the despeckle filter. Row 0 is the first row in
// memory (the top of the picture); callers convert from image coordinates.
//
// Pixel layouts by bits per pixel: 8 grey; 16 one little-endian grey sample; 32 four
// bytes, alpha (or skip) first, then red, green, blue; 64 four little-endian 16-bit
// components red, green, blue, alpha (or skip). The alpha component is never read or
// written. Pixels connect through their four edge neighbours only.
//
// Visited masks hold one bit per pixel, the most significant bit of a byte for the
// leftmost pixel, rows of the caller's row bytes; the caller supplies them zeroed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// One pending run: the row it was found on, its first and last column (inclusive) and
/// the direction (+1 or -1) of the row still to be scanned (y + dy).
struct FillSegment {
  std::int64_t y;
  std::int64_t xl;
  std::int64_t xr;
  std::int64_t dy;
};

/// Recolours the connected area around (x, y) whose colour lies within the tolerance of
/// referenceColor and sets its bits in the visited mask. Colour values: 8 bits the grey
/// level; 32 bits (R << 16) + (G << 8) + B; 16 and 64 bits the 48-bit value
/// (R16 << 32) + (G16 << 16) + B16 (a 16-bit grey sample is compared by its high byte
/// with bits 8-15 and written from the low 16 bits). Tolerance is on the 8-bit scale: a
/// grey pixel matches within it, a colour pixel when the sum of its three differences is
/// at most three times it. Without force, a fill whose colour is what the seed already
/// answers does nothing; with force (pattern fills) the area is still marked and written.
/// With markOnly the area is marked and no pixel written: the area the same fill would
/// recolour (which pixels the fill takes depends only on the pixels before it and the
/// marks), found before anything changes.
void floodFillWithColor(std::uint8_t* pixels, std::size_t bytesPerRow, std::int64_t width, std::int64_t height,
                        int bitsPerPixel, std::uint64_t referenceColor, std::uint64_t fillColor, int tolerance,
                        std::int64_t x, std::int64_t y, std::uint8_t* visitedMask, std::size_t maskBytesPerRow,
                        bool force, bool markOnly = false);

/// Sets the visited bits of the connected matching area around (x, y); the pixels are
/// only read. referenceColor is the 24-bit value (R8 << 16) + (G8 << 8) + B8 (8 bits:
/// the grey level; 16 bits: the high byte of the sample is compared with its low byte;
/// 64 bits: the high bytes of the three colour components).
void floodFillSelectionMask(const std::uint8_t* pixels, std::size_t bytesPerRow, std::int64_t width,
                            std::int64_t height, int bitsPerPixel, std::uint32_t referenceColor, int tolerance,
                            std::int64_t x, std::int64_t y, std::uint8_t* visitedMask, std::size_t maskBytesPerRow);

/// In an 8-bit map, replaces the connected area of bytes equal to the seed byte by
/// newValue and widens the box [minX, maxX] x [minY, maxY] (initialised by the caller
/// from the seed) to every written pixel. Nothing when newValue equals the seed byte.
/// memFullErr when no room for the pending runs could be had (the area then not, or
/// not wholly, filled), else noErr.
OSErr floodFillByteMask(std::uint8_t* map, std::size_t bytesPerRow, std::int64_t width, std::int64_t height,
                        std::uint8_t newValue, std::int64_t x, std::int64_t y, std::int64_t* minX, std::int64_t* minY,
                        std::int64_t* maxX, std::int64_t* maxY);

}  // namespace od
