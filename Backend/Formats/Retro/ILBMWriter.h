// IFF ILBM files of bit planes: a palette for 1 to 8 planes, 24 planes for 16- and
// 32-bit images, ByteRun1 unless the save options ask for raw planes.
#pragma once

#include <vector>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// True when the file was written.
bool writeILBMImage(const CodecWriteArgs& args);

/// Appends one row of n bytes packed with ByteRun1.
void packByteRun1(const UInt8* row, SInt64 n, std::vector<UInt8>* out);

}  // namespace od
