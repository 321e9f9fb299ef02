// The PIC pictures of the older PSION organisers: "PIC" 0xDC, a version, the plane count,
// 12 bytes a plane (CRC-16, width, height, byte size, offset; little-endian), then the
// planes: 1-bit rows padded to 16 bits, the least significant bit leftmost, 1 dark. One
// plane is a black-and-white picture; two planes of one size a black plane and a grey one.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a PIC file into the document: true when it was one and was read.
bool readPsionPIC(const CodecReadArgs& args);
/// Writes the image dithered to black and white as one plane; true when written.
bool writePsionPIC(const CodecWriteArgs& args);

/// The widest picture the writer takes.
inline constexpr SInt64 kPsionPICMaxWidth = 8192;

}  // namespace od
