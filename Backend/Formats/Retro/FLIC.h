// FLI, FLC and FLH animations: every frame of the file becomes a film frame with its own
// rendered picture; the document shows the frame buffer after the last frame.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODGWorld;

/// True when the file was read.
bool readFLIAnimation(const CodecReadArgs& args);

/// Every pixel of the 8-bit world as the palette colour's high bytes in bytes 1 to 3
/// of the 32-bit context of the same size (byte 0 untouched).
void renderIndexedWorldToContext(const ODGWorld* world, CGContextRef context, const RGBColor* palette);

}  // namespace od
