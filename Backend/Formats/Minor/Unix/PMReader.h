// PM pictures: a 28-byte header of seven 32-bit values in the byte order its magic
// "VIEW" shows, then grey bytes, three planes of red, green and blue bytes, or packed
// four-byte pixels. Read only.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a PM picture into the document; true when it was one and was read.
bool readPMImage(const CodecReadArgs& args);

}  // namespace od
