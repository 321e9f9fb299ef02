// Reading the four components of one pixel of a 32- or 64-bit bitmap.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Loads the pixel at `pixel` into components as alpha, red, green, blue. With
/// alphaFirst the pixel holds alpha (or the unused component) first, else last;
/// bitsPerComponent 16 reads little-endian 16-bit components, any other value bytes.
void loadPixelComponents(UInt16 components[4], const void* pixel, SInt32 bitsPerComponent, bool alphaFirst);

}  // namespace od
