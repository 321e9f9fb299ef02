// Utah raster (RLE) files: a 15-byte little-endian header, a background colour, up to
// three colour maps and comments, then operations (skip lines and pixels, set the
// channel, byte and run data) filling 8-bit channels from the bottom row up. Read only.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a Utah RLE file of one or three 8-bit channels into the document; true when
/// it was one and was read.
bool readUtahRLEImage(const CodecReadArgs& args);

}  // namespace od
