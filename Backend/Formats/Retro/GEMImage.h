// GEM bit-image files: monochrome and planar pictures of 1 to 8 planes, XIMG pictures
// with their RGB palette, and 15- and 24-plane or chunky RGB true colour; read and
// written.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

bool readGEMImage(const CodecReadArgs& args);
/// The header checks of the reader (the data holds at least 16 bytes).
bool isGEMImageHeader(const UInt8* bytes, SInt64 length);
bool writeGEMImage(const CodecWriteArgs& args);

/// Decodes one line of count bytes with the opcodes from *at (a pattern run repeats
/// patternLength bytes); *replicate receives a vertical replication count met before
/// it. False when the data ended first, or when an opcode the line cannot hold (a run past
/// its end, "00 00" not followed by FF) met: then *damage (when given) says what.
bool decodeGEMLine(const UInt8* bytes, SInt64* at, SInt64 end, SInt64 patternLength, UInt8* line, SInt64 count,
                   SInt64* replicate, const char** damage = nullptr);
/// The monochrome and chunky RGB rows; planar rows are decoded in readGEMImage.
bool decodeGEMMonochrome(const CodecReadArgs& args, SInt64 at, SInt64 lineBytes, SInt64 height);
bool decodeGEMTrueColor(const CodecReadArgs& args, SInt64 at, SInt64 width, SInt64 height);
/// One plane line per plane from a row of the picture (values of 1 to 8 bits; 15 or 24
/// planes from 16- or 32-bit pixels).
void pixelsToGEMPlanes(const UInt8* values, UInt8* lines, SInt64 lineBytes, SInt64 planes, SInt64 width);
/// Appends a line's opcodes.
void encodeGEMLine(std::vector<UInt8>* out, const UInt8* line, SInt64 count, SInt64 patternLength);

}  // namespace od
