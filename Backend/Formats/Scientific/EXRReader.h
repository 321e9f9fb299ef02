// OpenEXR pictures through the platform image reader: 16 bits a component, without
// alpha, tagged with the application's sRGB profile (what the platform reader gives).
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// Reads a file named *.exr; true when read. A damaged file is reported and declined.
bool readEXRImage(const CodecReadArgs& args);

}  // namespace od
