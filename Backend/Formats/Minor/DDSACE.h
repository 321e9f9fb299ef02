// DirectDraw Surface textures (.dds, .tex): DXT1, DXT3 and DXT5 blocks through the DXT
// block decoder, the common uncompressed layouts decoded here; a cube map opens as its
// faces side by side.
#pragma once

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

struct ODGWorld;

/// Layouts a DDS header can name.
enum DDSLayout : int {
  kDDSNone = 0,
  kDDSDXT1 = 1,
  kDDSDXT3 = 3,
  kDDSDXT5 = 5,
  kDDSBGRA = 128,
  kDDSBGR = 129,
  kDDSGrey = 130,
  kDDSRGBA = 131,
  kDDS16 = 132,
};

/// The layout a header names (kDDSNone for a file not taken), and the number of faces.
int ddsLayoutOf(const UInt8* bytes, SInt64 length, int* faces);

/// Decodes every face of the file into *world (made here, 32 bits, width × faces by
/// height). 1 on success, 0 for a file not taken or whose faces the data cannot fill,
/// or the world's creation error.
int decodeDDSSurface(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height, ODGWorld** world,
                     int* layout);

/// Reads a DDS file named *.dds or *.tex; true when read.
bool readDDSImage(const CodecReadArgs& args);

}  // namespace od
