// The luminance-into-green channel kernel, until the channel kernels provide it.
#pragma once

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Writes (30 R + 59 G + 11 B) / 100 of each source pixel into the green component of
/// the destination, row by row from the top-left corners, over the overlap of both.
/// Both must be RGB of the same component size (32 or 64 bits per pixel).
void copyLuminanceIntoGreenChannelStandIn(CGContextRef source, CGContextRef destination);

}  // namespace od
