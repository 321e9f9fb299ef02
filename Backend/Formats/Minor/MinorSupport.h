// Shared by the readers of this folder.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODGWorld;

/// Makes the record's world of width × height at bits per pixel (within the data's
/// budget), starts the load timing and sets the record's size and depth. Null (the
/// failure reported by codecCreateWorld) when the world cannot be had.
ODGWorld* startMinorWorld(const CodecReadArgs& args, SInt64 width, SInt64 height, SInt64 bits);

}  // namespace od
