// Fixed-layout pictures of home computers and an early camera: the Minolta RD-175's
// three sensors (MDC), MSX2 screens 8 and 12, and the decoders that readers of
// Commodore 64 bitmaps and ZX Spectrum screens use.
#pragma once

#include <cstdint>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The bytes an RD-175 file's layout needs: a 512-byte header and three sensors.
inline constexpr SInt64 kRD175FileBytes = 1138688;

/// Files named *.mdc of at least kRD175FileBytes: 1,536 × 988 at 32 bits, each sensor
/// row giving two equal picture rows. "Minolta RD-175", '.MDC'.
bool readMinoltaRD175Image(const CodecReadArgs& args);

/// MSX picture files: 0xFE at 0, 54,279 or 54,287 bytes, 256 × 212. Screen 12 (YJK,
/// 16-bit pixels) for the extensions "SCC" and "S12" as written, screen 8 (GGGRRRBB,
/// 8-bit palette) for any other. "MSX", 'MSX '.
bool readMSXImage(const CodecReadArgs& args);

/// Four screen-12 bytes as four x-5-5-5 pixels (red << 10 | green << 5 | blue).
void decodeMSXYJKGroup(const UInt8 group[4], std::uint16_t out[4]);

/// A C64 bitmap picture in mode 1 (per-row screen banks and backgrounds), 2 (one
/// screen), 3 (400 rows) or 4 (high resolution, 320 wide) into 4-bit colour indices, two
/// pixels a byte (80 bytes a row, 160 in mode 4; 200 rows, 400 in mode 3). bitmap holds
/// 8,000 bytes (16,000 in mode 3), screen eight banks of 2,048 bytes, colour 1,024
/// bytes, background 206 entries; out is zero-filled by the caller.
void decodeC64Bitmap(int mode, const UInt8* bitmap, const UInt8* screen, const UInt8* colour, const UInt8* background,
                     UInt8* out);

/// The bitmap row in memory of display row 0..191 of a Spectrum screen.
int mapSpectrumRow(int displayRow);
/// 6,912 screen bytes into 256 × 192 pixels of 4 bytes (the first not written, then
/// red, green, blue), rows rowBytes apart.
void decodeSpectrumScreen(const UInt8* screen, UInt8* pixels, SInt64 rowBytes);

}  // namespace od
