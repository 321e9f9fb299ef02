// The multi-bitmap files of the PSION 5 (MBM): four little-endian UIDs (0x10000037,
// 0x10000042, 0, a checksum), the offset of a trailer that lists the bitmaps, and per
// bitmap a paint-data section: a 40-byte header (size, depth, palette entries, coding),
// the palette (red, green, blue) and the pixels, raw or in one of four run-length codings.
// Sketch files of the same machine hold one such section at offset 38.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads the bitmap the sub-image state chooses; true when one was read.
bool readMBMFile(const CodecReadArgs& args);
/// Reads a Sketch file's bitmap; true when it was one and was read.
bool readPsionSketch(const CodecReadArgs& args);
/// Reads the paint-data section at sectionOffset into the document.
bool readMBMBitmap(const CodecReadArgs& args, SInt64 sectionOffset);

/// The byte run-length code: 0 to 127 repeat the next byte n + 1 times, 128 to 255 copy
/// the next 256 − n bytes.
std::vector<UInt8> encodeMBMRuns(const UInt8* bytes, SInt64 count);

/// Writes the image as an MBM file of one bitmap ("ODSaveOptionMBNCompressionRLE" 1 raw,
/// else byte run-length); true when it was written.
bool writeMBMFile(const CodecWriteArgs& args);

}  // namespace od
