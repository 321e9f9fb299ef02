// Compressed Spectrum 512 pictures: ST low-resolution screens of 320 × 199 pixels with
// three 16-colour palettes per line, chosen by each pixel's index and column.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

bool readSpectrum512Image(const CodecReadArgs& args);
/// The picture from the unpacked bitmap (31,840 bytes) and the 199 × 48 line palettes
/// (RGB555) into the record's world and the layer.
bool renderSpectrum512(const CodecReadArgs& args, const UInt8* bitmap, const UInt16* palettes);

}  // namespace od
