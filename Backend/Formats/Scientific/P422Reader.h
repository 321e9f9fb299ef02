// Single video frames of a time-base-corrector capture card: "P422", width and field
// height, then two interlaced fields of 4:2:2 YCbCr samples woven into one RGB frame.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// One pixel's RGB from luma and the offset chroma of its pair (Cr − 128, Cb − 128).
void p422PixelToRGB(int y, int crOffset, int cbOffset, UInt8* rgb);

bool readP422Image(const CodecReadArgs& args);

}  // namespace od
