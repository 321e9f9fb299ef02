// X Window dumps (version 7): a 100-byte big-endian header, the window's name, a colour
// map of 12-byte entries, then rows of indexed or grey pixels (1 to 8 bits) or of direct
// colour (16, 24 or 32 bits). Written indexed with the palette (up to 8 bits) or as
// 32-bit pixels.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads an XWD file into the document: true when it was one and was read.
bool readXWDImage(const CodecReadArgs& args);
/// Writes the image as an XWD file; true when it was written.
bool writeXWDImage(const CodecWriteArgs& args);

}  // namespace od
