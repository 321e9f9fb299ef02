// Sun raster files: a 32-byte big-endian header, a colour map of planes (reds, greens,
// blues), then rows padded to 16 bits, top row first, at 1, 8, 16, 24 or 32 bits a pixel,
// stored as they are or byte-encoded (0x80 n v: n + 1 bytes v; 0x80 0: one 0x80).
// Written uncompressed at 8 bits with a colour map (palette and grey pictures) or 24.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Decodes byte-encoded data into out until it holds `count` bytes or the data ends;
/// the bytes of a run beyond `count` are dropped. Answers the bytes of data consumed.
SInt64 decodeSunByteEncoding(const UInt8* data, SInt64 length, SInt64 count, std::vector<UInt8>* out);

/// Reads a Sun raster file into the document: true when it was one and was read.
bool readSunRasterImage(const CodecReadArgs& args);
/// Writes the image as an uncompressed Sun raster file; true when it was written.
bool writeSunRasterImage(const CodecWriteArgs& args);

}  // namespace od
