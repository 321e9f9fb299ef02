// DirectDraw Surface files of one DXT1, DXT3 or DXT5 surface (no mipmaps, no
// extended header), compressed by libsquish. The reader of DDS files is
// DDSACE.h's.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The 128 header bytes of a surface of width × height with the FourCC of the
/// option ODSaveOptionDDSFormat (0 and 1 "DXT1", 2 "DXT3", 3 "DXT5").
void makeDDSHeader(UInt8 header[128], SInt64 width, SInt64 height, int kind);

/// The compression kind of an option value: values outside 0 to 3 give DXT1.
int ddsKindOfOption(SInt64 option);

/// Writes the image as a DDS file of the option's kind: the document's alpha
/// (inverted, as the save road hands it) goes into the blocks, without one the
/// surface is opaque. An image of fewer than 32 bits a pixel is refused with a
/// message and no file; true when the file was written.
bool writeDDSImage(const CodecWriteArgs& args);

}  // namespace od
