// The tiled IFF variant of 3D renderers ("FOR4" forms of type "CIMG" with a "TBHD"
// header and raw or run-length "RGBA" tiles). CD-I "IMAG" pictures are read by
// readIFFImage, whose pixel data decoder lives beside this reader.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// True when the file was read.
bool readMayaIFFImage(const CodecReadArgs& args);

struct MayaTileHeader {
  SInt64 width = 0, height = 0;
  UInt32 flags = 0;
  SInt64 bytesCode = 0, tileCount = 0, compression = 0;
};
/// The TBHD fields from the chunk's data.
void readMayaTileHeader(const UInt8* data, SInt64 size, MayaTileHeader* header);

}  // namespace od
