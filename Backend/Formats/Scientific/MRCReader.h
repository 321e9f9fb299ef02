// MRC density maps and image stacks of electron microscopy: the first section as an
// 8-bit grey image, every section a frame of an animation, the header's labels in the
// comment.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a file named *.mrc; true when read (false after a cancel).
bool readMRCImage(const CodecReadArgs& args);

}  // namespace od
