// Classic Apple pictures: MacPaint (read and written), MacDraw drawings (read by
// drawing their objects), the Apple IIgs
// "Preferred" picture with its optional per-line palettes, and the 3200-colour
// Super Hires screen.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Whether the packed rows after the 512-byte header unpack to exactly one 576
/// × 720 picture and end exactly at the end of the data.
bool isMacPaintData(const UInt8* bytes, SInt64 length);
/// A MacPaint file: its Finder type 'PNTG', or data isMacPaintData accepts.
bool readMacPaintImage(const CodecReadArgs& args);
/// The image fitted onto the 576 × 720 page in black and white (note 2 says
/// so).
bool writeMacPaintImage(const CodecWriteArgs& args);

/// A MacDraw drawing: its Finder type 'DRWG' and the signature "DRWG", drawn at four
/// times its stored page size (288 dpi), black objects on white.
bool readMacDrawImage(const CodecReadArgs& args);

/// Looks for the block of the name in the chain of IIgs blocks; on success
/// *dataAt is the position just behind the block's name and *blockEnd the
/// block's end.
bool findIIgsBlock(const UInt8* bytes, SInt64 length, const char* name, SInt64* dataAt, SInt64* blockEnd);
/// Apple Preferred: 4-bit pixels with one palette, or 15-bit colour with
/// "MULTIPAL".
bool readIIgsPreferredImage(const CodecReadArgs& args);
/// Super Hires 3200: exactly 38,400 bytes, 320 × 200 with a palette of its own
/// a line.
bool readSuperHires3200Image(const CodecReadArgs& args);

}  // namespace od
