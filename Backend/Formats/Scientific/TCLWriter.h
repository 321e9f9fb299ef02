// TCL image files: a 512-byte header, then 8-bit inverted grey pixels, padded to a
// multiple of 128 bytes.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Writes the image as a TCL file (type 'TCLl'); true when every write succeeded and no
/// cancel was asked. A failed or cancelled save leaves an existing file as it was.
bool writeTCLImage(const CodecWriteArgs& args);

}  // namespace od
